// A pipe client's side of the monitor's pipe for tests: requests built as
// the client library writes them (and bad ones as it never would), answers
// read whole, and a pipe opened with a bounded wait. Every wait is bounded.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Twl-PrintMon/tests/wait_for.h"
#include "common/monitor_pipe/monitor_pipe_protocol.h"
#include "platform/ipc/pipe.h"

namespace twl::pm::testing {

using Bytes = std::vector<uint8_t>;
using platform::ipc::PipeClient;
using pipe::PipeCommand;

inline constexpr uint32_t kWaitMs = 5000;

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }


// A request head with any field values, bad ones included, and its payload.
inline Bytes RawRequest(uint32_t magic, uint32_t frame_length, uint64_t caller_id, uint32_t command,
                 uint32_t payload_length, uint32_t sequence, uint32_t count, uint32_t timeout_ms,
                 const Bytes& payload = {}) {
  pipe::PipeRequestFrame frame{};
  frame.magic.set(magic);
  frame.frame_length.set(frame_length);
  frame.caller_id.set(caller_id);
  frame.command.set(command);
  frame.payload_length.set(payload_length);
  frame.sequence.set(sequence);
  frame.count.set(count);
  frame.timeout_ms.set(timeout_ms);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&frame);
  Bytes out(bytes, bytes + std::min<uint32_t>(frame_length, sizeof frame));
  out.resize(std::max<size_t>(out.size(), frame_length), 0);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A request as the client library writes it.
inline Bytes Request(PipeCommand command, uint32_t sequence, const Bytes& payload = {}, uint32_t count = 0,
              uint32_t timeout_ms = 0, uint64_t caller_id = pipe::kClientCallerId) {
  pipe::PipeRequestFrame frame;
  const auto head = pipe::BuildRequest(frame, command, caller_id, sequence, static_cast<uint32_t>(payload.size()),
                                       command == PipeCommand::kWrite ? static_cast<uint32_t>(payload.size()) : count,
                                       timeout_ms);
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

struct Answer {
  uint64_t caller_id = 0;
  uint32_t status = 0;
  uint32_t sequence = 0;
  uint32_t count = 0;
  Bytes data;
};

inline bool Send(PipeClient& client, const Bytes& bytes) {
  uint32_t written = 0;
  return client.Write(bytes, kWaitMs, written) && written == bytes.size();
}

inline bool ReadExactly(PipeClient& client, uint8_t* out, size_t size, uint32_t timeout_ms) {
  size_t got = 0;
  while (got < size) {
    uint32_t read = 0;
    if (!client.Read(std::span(out + got, size - got), timeout_ms, read)) return false;
    got += read;
  }
  return true;
}

// The next answer on the pipe, head and data; nullopt when none came.
inline std::optional<Answer> NextAnswer(PipeClient& client, uint32_t timeout_ms = kWaitMs) {
  uint8_t head_bytes[pipe::kResponseLength];
  if (!ReadExactly(client, head_bytes, sizeof head_bytes, timeout_ms)) return std::nullopt;
  const auto head = pipe::ParseResponseHead(head_bytes);
  if (!head || head->magic.value() != pipe::kFrameMagic || head->frame_length.value() != pipe::kResponseLength) {
    return std::nullopt;
  }
  Answer answer{head->caller_id.value(), head->status.value(), head->sequence.value(), head->count.value(), {}};
  answer.data.resize(head->data_length.value());
  if (!ReadExactly(client, answer.data.data(), answer.data.size(), timeout_ms)) return std::nullopt;
  return answer;
}

inline std::optional<Answer> Ask(PipeClient& client, const Bytes& request) {
  if (!Send(client, request)) return std::nullopt;
  return NextAnswer(client);
}

inline uint32_t StatusOf(const std::optional<Answer>& answer) { return answer ? answer->status : 0; }

inline std::unique_ptr<PipeClient> OpenClient(const std::string& pipe_name) {
  std::unique_ptr<PipeClient> client;
  WaitFor([&] { return (client = PipeClient::Open(pipe_name)) != nullptr; }, std::chrono::milliseconds(kWaitMs));
  return client;
}

}  // namespace twl::pm::testing
