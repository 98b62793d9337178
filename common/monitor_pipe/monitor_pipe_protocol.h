// The frames that an application and the print monitor exchange over the
// monitor's pipe of one port: the request head (28 bytes, or 36 for the write
// and read commands) with its payload, and the 32-byte answer with the data of
// a read. Both sides build and check frames only through this header, so the
// client and the server agree byte for byte, also on the pipe's name.
//
// Plain values and pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/little_endian.h"

namespace twl::pipe {

using LeU64 = LittleEndianUnsigned<uint64_t, 8>;

inline constexpr uint32_t kFrameMagic = 0xAA55;
inline constexpr uint32_t kShortRequestLength = 28;
inline constexpr uint32_t kLongRequestLength = 36;
inline constexpr uint32_t kResponseLength = 32;

// The caller id the access library's channel sends: the value of the
// system's current-thread pseudo handle, the same for every thread. The
// server only echoes it.
inline constexpr uint64_t kClientCallerId = 0xFFFFFFFFFFFFFFFEull;

inline constexpr uint32_t kStatusDone = 6;
inline constexpr uint32_t kStatusFailed = 15;

// The pipe's buffer each way; a request with its payload must fit in it whole,
// since the server serves a frame only once all of it is there.
inline constexpr uint32_t kPipeBufferSize = 0x20000;
inline constexpr uint32_t kMaxRequestPayload = kPipeBufferSize - kLongRequestLength;

// A read hands back at most this many bytes.
inline constexpr uint32_t kMaxReadCount = 4096;
inline constexpr uint32_t kMaxWriteTimeoutMs = 10000;
inline constexpr uint32_t kMaxReadTimeoutMs = 60000;

enum class PipeCommand : uint32_t {
  kConnect = 1,
  kDisconnect = 2,
  kWrite = 3,
  kRead = 4,
  kReset = 5,
  kClearInput = 7,
};

#pragma pack(push, 1)
struct PipeRequestFrame {
  LeU32 magic;
  LeU32 frame_length;
  LeU64 caller_id;
  LeU32 command;
  LeU32 payload_length;
  LeU32 sequence;
  // The 36-byte form only.
  LeU32 count;
  LeU32 timeout_ms;
};

struct PipeResponseFrame {
  LeU32 magic;
  LeU32 frame_length;
  LeU64 caller_id;
  LeU32 status;
  LeU32 data_length;
  LeU32 sequence;
  LeU32 count;
};
#pragma pack(pop)

static_assert(sizeof(PipeRequestFrame) == kLongRequestLength);
static_assert(offsetof(PipeRequestFrame, caller_id) == 8 && offsetof(PipeRequestFrame, command) == 16);
static_assert(offsetof(PipeRequestFrame, sequence) == 24 && offsetof(PipeRequestFrame, count) == 28);
static_assert(offsetof(PipeRequestFrame, timeout_ms) == 32);
static_assert(sizeof(PipeResponseFrame) == kResponseLength);
static_assert(offsetof(PipeResponseFrame, status) == 16 && offsetof(PipeResponseFrame, data_length) == 20);
static_assert(offsetof(PipeResponseFrame, sequence) == 24 && offsetof(PipeResponseFrame, count) == 28);

// The request head as read off the pipe, in host values.
struct RequestHead {
  uint32_t magic = 0;
  uint32_t frame_length = 0;
  uint64_t caller_id = 0;
  uint32_t command = 0;
  uint32_t payload_length = 0;
  uint32_t sequence = 0;
  uint32_t count = 0;       // 0 in the 28-byte form
  uint32_t timeout_ms = 0;  // 0 in the 28-byte form
};

// The pipe's name for a port: "\\.\pipe\TREVALO-PRINTMON-PORT-" and the port
// name up to and including its first colon, or the whole name without one.
std::string PipeNameForPort(std::string_view port_name);

// The frame length a command must carry: 36 for write and read, 28 for the
// others (also for unknown numbers, which are refused anyway).
uint32_t RequestLengthOf(uint32_t command);

// Builds a request: the 28- or 36-byte head as the command needs it. The
// payload length is `payload_length` (the bytes follow the head separately).
std::span<const uint8_t> BuildRequest(PipeRequestFrame& frame, PipeCommand command, uint64_t caller_id,
                                      uint32_t sequence, uint32_t payload_length = 0, uint32_t count = 0,
                                      uint32_t timeout_ms = 0);

// Reads the head from the first 28 bytes and, when the frame length says 36
// and the bytes are there, the count and time-out. Nullopt for fewer than 28
// bytes. Nothing is checked but the length.
std::optional<RequestHead> ParseRequestHead(std::span<const uint8_t> bytes);

// What the server makes of a head.
enum class RequestCheck {
  kServe,    // carry out the command
  kRefuse,   // answer status 15, change nothing; the frame's lengths are sane,
             // so the frame and its payload are read away and the next is served
  kRefuseAndDrain,  // answer status 15, then read away everything available:
                    // the lengths cannot be trusted to find the next frame
  kDiscard,  // not a frame: read everything away, no answer
};

// Checks a head before any payload is touched. Another magic: discard. A frame
// length other than 28 or 36, or a payload above kMaxRequestPayload: refuse and
// drain. A frame length not the command's own, an unknown command, a payload
// with a command other than write, a write whose count differs from its
// payload, or any command but connect while no client is connected: refuse.
RequestCheck CheckRequest(const RequestHead& head, bool client_connected);

// The bytes the whole request occupies on the pipe (frame and payload), 64-bit
// so that no length in a hostile head can wrap.
inline uint64_t RequestTotalLength(const RequestHead& head) {
  return uint64_t{head.frame_length} + head.payload_length;
}

// A read's byte count as the server takes it: 1..4095 as asked, else 4096.
uint32_t ClampReadCount(uint32_t count);

// Builds an answer head.
PipeResponseFrame BuildResponse(uint64_t caller_id, uint32_t status, uint32_t sequence, uint32_t count,
                                uint32_t data_length);

// The answer head read from 32 bytes; nullopt for fewer bytes.
std::optional<PipeResponseFrame> ParseResponseHead(std::span<const uint8_t> bytes);

}  // namespace twl::pipe
