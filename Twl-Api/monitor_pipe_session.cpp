#include "Twl-Api/monitor_pipe_session.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Twl-Api/twl_api.h"
#include "Twl-ToolBox/twl_tb_prt.h"
#include "common/monitor_pipe/monitor_pipe_protocol.h"
#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/spooler/printers.h"

namespace twl::api {
namespace {

using pipe::PipeCommand;

constexpr uint32_t kConnectTimeoutMs = 1000;
constexpr uint32_t kDisconnectTimeoutMs = 1000;
constexpr uint32_t kClearInputTimeoutMs = 100;
constexpr uint32_t kPipeRetryMs = 50;
constexpr uint32_t kMinimumConnectWindowMs = 100;
constexpr uint32_t kMinimumWaitMs = 100;
// Bytes already waiting are read within this; it bounds a pipe that lies
// about what it holds.
constexpr uint32_t kWaitingBytesReadMs = 1000;
// The longest single sleep of a wait for an answer: the tick counter says
// when the wait is over, and it is looked at again after each sleep.
constexpr uint32_t kLongestAnswerSleepMs = 100;

// How long a wait for the answer to a request with `timeout_ms` lasts; a time-out
// near the top of the range waits as long as the 32-bit tick counter can tell.
uint32_t AnswerWaitMs(uint32_t timeout_ms) {
  const uint64_t wait = std::max<uint64_t>(uint64_t{timeout_ms} + kAnswerGraceMs, kMinimumWaitMs);
  return static_cast<uint32_t>(std::min<uint64_t>(wait, 0xFFFFFFFEu));
}

uint32_t ElapsedSince(uint32_t start) { return platform::TickCount() - start; }

}  // namespace

std::optional<std::string> MonitorPipeNameOf(const char* printer_name) {
  void* block = Twl_Tb_Prt_CreatePrinterInfo(printer_name, 2);
  if (block == nullptr) {
    platform::SetLastError(kApiErrorNoMemory);
    return std::nullopt;
  }
  const auto* info = static_cast<const platform::spooler::PrinterInfo2*>(block);
  // The monitor names its pipe by the same rule, so both ends meet also for a
  // port name with text after its colon.
  std::string name = pipe::PipeNameForPort(info->port_name ? info->port_name : "");
  Twl_Tb_Prt_DestroyPrinterInfo(block);
  return name;
}

MonitorPipeSession::~MonitorPipeSession() { Close(); }

bool MonitorPipeSession::Open(const char* printer_name, uint32_t timeout_ms,
                              const std::optional<std::string>& port_name) {
  auto name = port_name ? std::optional(pipe::PipeNameForPort(*port_name)) : MonitorPipeNameOf(printer_name);
  if (!name) return false;
  pipe_name_ = std::move(*name);

  // The monitor's pipe has one instance: while another channel holds it, or
  // while the monitor makes a new one, opening fails and is tried again, as
  // soon as the monitor lets the other channel go or makes the pipe.
  const uint32_t start = platform::TickCount();
  platform::ipc::PipeWatch watch(pipe_name_);
  for (;;) {
    pipe_ = platform::ipc::PipeClient::Open(pipe_name_);
    if (pipe_) break;
    if (ElapsedSince(start) >= timeout_ms) {
      Close();
      platform::SetLastError(kApiErrorOpenFailed);
      return false;
    }
    watch.Wait(kPipeRetryMs);
  }

  // The monitor refuses the connection while a print job or its own status
  // inquiry holds the port; asking again gets it once they let go.
  Drain();
  const uint32_t connect_window = std::max(timeout_ms, kMinimumConnectWindowMs);
  for (;;) {
    const auto answer = ShortRequest(static_cast<uint32_t>(PipeCommand::kConnect), kConnectTimeoutMs);
    if (answer && answer->positive) return true;
    // A request that could not even be sent means the pipe is gone: no later
    // request would get through either.
    if (send_failed_ || ElapsedSince(start) > connect_window) break;
  }
  Close();
  platform::SetLastError(kApiErrorOpenFailed);
  return false;
}

void MonitorPipeSession::Close() {
  if (pipe_) {
    // The answer's content does not matter: the pipe closes either way.
    ShortRequest(static_cast<uint32_t>(PipeCommand::kDisconnect), kDisconnectTimeoutMs);
    Drain();
    pipe_.reset();
  }
  pipe_name_.clear();
}

std::optional<MonitorPipeSession::Answer> MonitorPipeSession::Write(std::span<const uint8_t> bytes,
                                                                    uint32_t timeout_ms) {
  if (!pipe_ || bytes.size() > pipe::kMaxRequestPayload) return std::nullopt;
  const auto size = static_cast<uint32_t>(bytes.size());
  pipe::PipeRequestFrame frame;
  const uint32_t sequence = ++sequence_;
  const auto head = pipe::BuildRequest(frame, PipeCommand::kWrite, pipe::kClientCallerId, sequence, size, size, timeout_ms);
  if (!Send(head, AnswerWaitMs(timeout_ms)) || !Send(bytes, AnswerWaitMs(timeout_ms))) return std::nullopt;
  return AwaitAnswer(sequence, timeout_ms, {});
}

std::optional<MonitorPipeSession::Answer> MonitorPipeSession::Read(std::span<uint8_t> buffer, uint32_t timeout_ms,
                                                                   bool& request_sent) {
  request_sent = false;
  if (!pipe_) return std::nullopt;
  Drain();
  pipe::PipeRequestFrame frame;
  const uint32_t sequence = ++sequence_;
  const auto count = static_cast<uint32_t>(std::min<size_t>(buffer.size(), 0xFFFFFFFFu));
  const auto head = pipe::BuildRequest(frame, PipeCommand::kRead, pipe::kClientCallerId, sequence, 0, count, timeout_ms);
  request_sent = Send(head, AnswerWaitMs(timeout_ms));
  if (!request_sent) return std::nullopt;
  return AwaitAnswer(sequence, timeout_ms, buffer);
}

bool MonitorPipeSession::ClearInput() {
  if (!pipe_) return false;
  Drain();
  const auto answer = ShortRequest(static_cast<uint32_t>(PipeCommand::kClearInput), kClearInputTimeoutMs);
  return answer && answer->positive;
}

std::optional<MonitorPipeSession::Answer> MonitorPipeSession::ShortRequest(uint32_t command, uint32_t timeout_ms) {
  send_failed_ = false;
  if (!pipe_) return std::nullopt;
  pipe::PipeRequestFrame frame;
  const uint32_t sequence = ++sequence_;
  const auto head = pipe::BuildRequest(frame, static_cast<PipeCommand>(command), pipe::kClientCallerId, sequence);
  if (!Send(head, AnswerWaitMs(timeout_ms))) {
    send_failed_ = true;
    return std::nullopt;
  }
  return AwaitAnswer(sequence, timeout_ms, {});
}

bool MonitorPipeSession::Send(std::span<const uint8_t> bytes, uint32_t wait_ms) {
  uint32_t written = 0;
  return pipe_->Write(bytes, wait_ms, written) && written == bytes.size();
}

std::optional<MonitorPipeSession::Answer> MonitorPipeSession::AwaitAnswer(uint32_t sequence, uint32_t timeout_ms,
                                                                          std::span<uint8_t> buffer) {
  const uint32_t wait_ms = AnswerWaitMs(timeout_ms);
  const uint32_t start = platform::TickCount();
  std::optional<Answer> result;
  for (;;) {
    std::array<uint8_t, pipe::kResponseLength> bytes{};
    uint32_t copied = 0;
    uint32_t available = 0;
    if (!pipe_->Peek(bytes, copied, available)) break;
    if (copied >= bytes.size()) {
      const auto head = pipe::ParseResponseHead(bytes);
      // Anything but an answer head leaves no way to find the next answer.
      if (head->magic.value() != pipe::kFrameMagic || head->frame_length.value() != pipe::kResponseLength) break;
      const uint32_t data_length = head->data_length.value();
      if (available >= uint64_t{pipe::kResponseLength} + data_length) {
        if (!ReadWaiting(bytes)) break;
        if (head->sequence.value() != sequence) {
          // An answer to an earlier request that was given up on: it goes
          // whole, data and all, or its data would pass for the next head.
          if (!Discard(data_length)) break;
          continue;
        }
        Answer answer;
        answer.positive = head->status.value() == pipe::kStatusDone;
        answer.count = head->count.value();
        if (answer.positive && !buffer.empty()) {
          answer.copied = static_cast<uint32_t>(std::min<uint64_t>(data_length, buffer.size()));
          if (!ReadWaiting(buffer.first(answer.copied))) break;
        }
        if (!Discard(data_length - answer.copied)) break;
        result = answer;
        break;
      }
    }
    const uint32_t elapsed = ElapsedSince(start);
    if (elapsed > wait_ms) break;
    if (available == 0) {
      // Nothing yet: sleep until the monitor answers (or the wait is over).
      pipe_->WaitReadable(std::min(wait_ms - elapsed + 1, kLongestAnswerSleepMs));
    } else {
      // Part of an answer: the rest follows at once.
      platform::Sleep(1);
    }
  }
  Drain();
  return result;
}

bool MonitorPipeSession::ReadWaiting(std::span<uint8_t> buffer) {
  while (!buffer.empty()) {
    uint32_t read = 0;
    if (!pipe_->Read(buffer, kWaitingBytesReadMs, read) || read == 0) return false;
    buffer = buffer.subspan(read);
  }
  return true;
}

bool MonitorPipeSession::Discard(uint32_t count) {
  std::array<uint8_t, 4096> scratch;
  while (count > 0) {
    const uint32_t piece = std::min<uint32_t>(count, scratch.size());
    if (!ReadWaiting(std::span(scratch).first(piece))) return false;
    count -= piece;
  }
  return true;
}

void MonitorPipeSession::Drain() {
  if (!pipe_) return;
  uint32_t copied = 0;
  uint32_t available = 0;
  if (pipe_->Peek({}, copied, available) && available > 0) Discard(available);
}

}  // namespace twl::api
