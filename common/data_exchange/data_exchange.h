// The data exchange: sends the block area of a binary upload file to the
// printer in packets between a start and an end request, each of which the
// printer answers with a DataExchangeStatus (data_exchange_commands.h). The
// printer checks what it receives against the size announced at the start
// and the CRC-16 sent at the end.
//
// Steps: the start request (head, then payload) and its answer; the data in
// packets of at most 255 bytes, either gathered into batches that are written
// once they hold more than 5120 bytes (and at the last packet), or written
// one packet at a time (head, then data, then a pause) for printers without
// flow control; the end request (head, then CRC-16) and its answer, which may
// take long while the printer writes its flash. Any short write, missing or
// wrong answer, refusal or stop request ends the exchange at once: not one
// byte more is sent. What the printer makes of an interrupted exchange is its
// own business.
//
// One exchange runs on the calling thread and uses the channel alone; the
// hooks are called on that thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "common/data_exchange/byte_channel.h"

namespace twl::dx {

enum class PacketMode {
  kBatched,           // packets gathered into writes of a little more than 5120 bytes
  kOnePacketPerWrite  // each packet written on its own, then a pause
};

// A batch is written as soon as it holds more than this many bytes.
inline constexpr size_t kBatchThreshold = 5120;

// The time-outs and pauses of one caller, in milliseconds.
struct DataExchangeSettings {
  PacketMode mode = PacketMode::kBatched;
  // Before the start: pause 100 ms, clear the channel's input, pause 100 ms.
  bool clear_input_first = false;
  uint32_t start_write_ms = 5000;         // each of the two pieces
  uint32_t start_answer_ms = 5000;        // the answer head, and then its status byte
  uint32_t batch_write_ms = 20000;
  uint32_t packet_write_ms = 5000;        // head and data of a packet written alone, each
  uint32_t packet_pause_ms = 5;           // after a packet written alone
  uint32_t end_write_ms = 5000;           // each of the two pieces
  uint32_t end_answer_head_ms = 120000;   // the printer answers once its flash is written
  uint32_t end_answer_status_ms = 5000;
};

// The upload tool's exchange: batches written with 20 s, or one packet per
// write with 5 ms pauses ("handshake-free"); 120 s for the end answer.
DataExchangeSettings UploadToolExchangeSettings(bool one_packet_per_write);
// The service tool's exchange: the input cleared first, batches written with
// 10 s, or one packet per write with 10 ms pauses ("secure"); 60 s for the
// end answer.
DataExchangeSettings ServiceToolExchangeSettings(bool one_packet_per_write);

enum class DataExchangeStep { kStart, kPackets, kEnd };

enum class DataExchangeFailure {
  kNone,
  kDataTooLarge,   // more bytes than the start request's 32-bit size carries; nothing sent
  kCancelled,      // the caller asked to stop
  kStartNotSent,   // short write of the start request
  kNoStartAnswer,  // no start answer in time, or a head other than 1B FF 21 01
  kStartRefused,   // the start answer's status was not 0
  kPacketsNotSent, // short write of a packet or batch
  kEndNotSent,     // short write of the end request
  kNoEndAnswer,    // no end answer in time, or a head other than 1B FF 25 01
  kEndRefused,     // the end answer's status was not 0
};

struct DataExchangeResult {
  DataExchangeFailure failure = DataExchangeFailure::kNone;
  uint8_t status = 0;  // the refusing status byte (kStartRefused, kEndRefused)
  uint64_t data_bytes_sent = 0;  // data bytes that went out in complete writes

  bool ok() const { return failure == DataExchangeFailure::kNone; }
};

// What the caller sees of a running exchange and how it steers it; every
// hook may be left empty.
struct DataExchangeHooks {
  // As each step begins.
  std::function<void(DataExchangeStep)> step_begins;
  // After each packet has been appended to a batch or written: the data
  // bytes handed over so far and the data length.
  std::function<void(uint64_t sent, uint64_t total)> progress;
  // Asked before each step and before each packet; true ends the exchange
  // there (kCancelled).
  std::function<bool()> stop_requested;
  // Pauses the thread; the platform's Sleep when empty.
  std::function<void(uint32_t milliseconds)> pause;
};

// Runs one data exchange of `data` (the block area of an upload file) with
// `content_mask` in the start request. Returns success, or the failure with
// the step it happened in told by the failure itself.
DataExchangeResult UploadDataExchange(ByteChannel& channel, uint16_t content_mask, std::span<const uint8_t> data,
                                      const DataExchangeSettings& settings, const DataExchangeHooks& hooks = {});

}  // namespace twl::dx
