/*
 * Turns pipe requests and answers into bytes and back, and decides what the server does with a
 * request head. The client sends the span from BuildRequest and then the payload; the server hands
 * the received bytes to ParseRequestHead and the result to CheckRequest before it acts. Answers go
 * the other way through BuildResponse and ParseResponseHead. No state is kept between calls, so
 * whether a client is connected comes in as an argument.
 */
#include "common/monitor_pipe/monitor_pipe_protocol.h"

#include <cstring>

namespace twl::pipe {
namespace {

constexpr std::string_view kPipeNamePrefix = "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-";

bool IsKnownCommand(uint32_t command) {
  switch (static_cast<PipeCommand>(command)) {
    case PipeCommand::kConnect:
    case PipeCommand::kDisconnect:
    case PipeCommand::kWrite:
    case PipeCommand::kRead:
    case PipeCommand::kReset:
    case PipeCommand::kClearInput:
      return true;
  }
  // Numbers without a case end up here, such as 6, the gap between reset and clear input.
  return false;
}

// Does no bounds check: the caller must have made sure that four bytes are there from `offset` on.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t offset) {
  LeU32 field;
  std::memcpy(field.bytes, bytes.data() + offset, sizeof(field.bytes));
  return field.value();
}

}  // namespace

std::string PipeNameForPort(std::string_view port_name) {
  const size_t colon = port_name.find(':');
  // The colon itself is kept: in "COM1:x" it is found at 4, so five characters are taken, "COM1:".
  const std::string_view suffix = colon == std::string_view::npos ? port_name : port_name.substr(0, colon + 1);
  std::string name(kPipeNamePrefix);
  name += suffix;
  return name;
}

uint32_t RequestLengthOf(uint32_t command) {
  const auto c = static_cast<PipeCommand>(command);
  return c == PipeCommand::kWrite || c == PipeCommand::kRead ? kLongRequestLength : kShortRequestLength;
}

std::span<const uint8_t> BuildRequest(PipeRequestFrame& frame, PipeCommand command, uint64_t caller_id,
                                      uint32_t sequence, uint32_t payload_length, uint32_t count,
                                      uint32_t timeout_ms) {
  frame = PipeRequestFrame{};
  const uint32_t length = RequestLengthOf(static_cast<uint32_t>(command));
  frame.magic.set(kFrameMagic);
  frame.frame_length.set(length);
  frame.caller_id.set(caller_id);
  frame.command.set(static_cast<uint32_t>(command));
  frame.payload_length.set(payload_length);
  frame.sequence.set(sequence);
  frame.count.set(count);
  frame.timeout_ms.set(timeout_ms);
  // The span points into the caller's frame, which must outlive it. For a 28-byte request it ends
  // before `count` and `timeout_ms`, whatever was set there.
  return {reinterpret_cast<const uint8_t*>(&frame), length};
}

std::optional<RequestHead> ParseRequestHead(std::span<const uint8_t> bytes) {
  if (bytes.size() < kShortRequestLength) return std::nullopt;
  RequestHead head;
  head.magic = ReadU32(bytes, 0);
  head.frame_length = ReadU32(bytes, 4);
  LeU64 id;
  std::memcpy(id.bytes, bytes.data() + 8, sizeof(id.bytes));
  head.caller_id = id.value();
  head.command = ReadU32(bytes, 16);
  head.payload_length = ReadU32(bytes, 20);
  head.sequence = ReadU32(bytes, 24);
  // With a frame length of 36 but only 28 to 35 bytes at hand, both fields stay 0, which looks the
  // same as a 0 that was sent.
  if (head.frame_length == kLongRequestLength && bytes.size() >= kLongRequestLength) {
    head.count = ReadU32(bytes, 28);
    head.timeout_ms = ReadU32(bytes, 32);
  }
  return head;
}

RequestCheck CheckRequest(const RequestHead& head, bool client_connected) {
  if (head.magic != kFrameMagic) return RequestCheck::kDiscard;
  // Both lengths are checked before any plain refusal, because kRefuse relies on them to find the
  // next frame.
  if (head.frame_length != kShortRequestLength && head.frame_length != kLongRequestLength) {
    return RequestCheck::kRefuseAndDrain;
  }
  if (head.payload_length > kMaxRequestPayload) return RequestCheck::kRefuseAndDrain;
  if (!IsKnownCommand(head.command)) return RequestCheck::kRefuse;
  if (head.frame_length != RequestLengthOf(head.command)) return RequestCheck::kRefuse;
  const bool is_write = static_cast<PipeCommand>(head.command) == PipeCommand::kWrite;
  if (!is_write && head.payload_length != 0) return RequestCheck::kRefuse;
  // The server writes `count` bytes of the payload: a count that is not the
  // payload's own length would write bytes that were never sent.
  if (is_write && head.count != head.payload_length) return RequestCheck::kRefuse;
  if (!client_connected && static_cast<PipeCommand>(head.command) != PipeCommand::kConnect) {
    return RequestCheck::kRefuse;
  }
  return RequestCheck::kServe;
}

// A count of 0 asks for the maximum: 0 and 5000 both give 4096, while 100 stays 100.
uint32_t ClampReadCount(uint32_t count) { return count >= 1 && count < kMaxReadCount ? count : kMaxReadCount; }

PipeResponseFrame BuildResponse(uint64_t caller_id, uint32_t status, uint32_t sequence, uint32_t count,
                                uint32_t data_length) {
  PipeResponseFrame frame{};
  frame.magic.set(kFrameMagic);
  frame.frame_length.set(kResponseLength);
  frame.caller_id.set(caller_id);
  frame.status.set(status);
  frame.data_length.set(data_length);
  frame.sequence.set(sequence);
  frame.count.set(count);
  return frame;
}

// Bytes after the first 32 are ignored; magic and frame length are left for the caller to check.
std::optional<PipeResponseFrame> ParseResponseHead(std::span<const uint8_t> bytes) {
  if (bytes.size() < kResponseLength) return std::nullopt;
  PipeResponseFrame frame;
  std::memcpy(&frame, bytes.data(), kResponseLength);
  return frame;
}

}  // namespace twl::pipe
