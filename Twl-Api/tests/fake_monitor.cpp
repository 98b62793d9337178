/*
 * Serves one pipe from a thread of its own. The loop peeks at the waiting bytes, checks the
 * request head, waits for the whole frame, then reads and records it and sends a scripted reply or
 * the built-in answer. The mutex guards the scripts, the request log and the printer's bytes,
 * which the test and the serving thread share; the stop and connected flags are atomics outside
 * it.
 */
#include "Twl-Api/tests/fake_monitor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/core/last_error.h"
#include "platform/core/tick.h"

namespace twl::api::testing {
namespace {

using pipe::PipeCommand;
using pipe::RequestCheck;

constexpr uint32_t kIoTimeoutMs = 1000;

}  // namespace

std::vector<uint8_t> AnswerBytes(const Request& to, uint32_t status, uint32_t count, std::span<const uint8_t> data,
                                 std::optional<uint32_t> sequence) {
  // The count and the data length are separate fields: an answer to a 10-byte write says count 10
  // with no data behind it.
  const pipe::PipeResponseFrame frame =
      pipe::BuildResponse(to.head.caller_id, status, sequence.value_or(to.head.sequence), count,
                          static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> bytes(sizeof frame + data.size());
  std::memcpy(bytes.data(), &frame, sizeof frame);
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!data.empty()) std::memcpy(bytes.data() + sizeof frame, data.data(), data.size());
  return bytes;
}

FakeMonitor::FakeMonitor(std::string_view pipe_name) : server_(platform::ipc::PipeServer::Create(pipe_name)) {
  if (server_) thread_ = std::thread([this] { Serve(); });
}

FakeMonitor::~FakeMonitor() {
  // The flag must be set before the join, as Serve() leaves its loop only when it sees it.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void FakeMonitor::ScriptNext(PipeCommand command, Reply reply) {
  std::lock_guard guard(mutex_);
  scripts_[static_cast<uint32_t>(command)].push_back(std::move(reply));
}

void FakeMonitor::RefuseConnects(int times) {
  std::lock_guard guard(mutex_);
  refuse_connects_ = times;
}

void FakeMonitor::SetPrinterOutput(std::string_view bytes) {
  std::lock_guard guard(mutex_);
  printer_output_.assign(bytes.begin(), bytes.end());
}

std::vector<Request> FakeMonitor::Requests() const {
  // A copy is returned because the serving thread may append as soon as the lock is released.
  std::lock_guard guard(mutex_);
  return requests_;
}

std::vector<uint32_t> FakeMonitor::Commands() const {
  std::lock_guard guard(mutex_);
  std::vector<uint32_t> commands;
  for (const Request& request : requests_) commands.push_back(request.head.command);
  return commands;
}

std::vector<uint8_t> FakeMonitor::PrinterReceived() const {
  std::lock_guard guard(mutex_);
  return printer_received_;
}

// One pass per millisecond, as the monitor's own thread: a frame is served
// only once all of it (head and payload) has arrived.
void FakeMonitor::Serve() {
  while (!stop_) {
    // Peeking leaves the bytes in the pipe, so an incomplete head is simply looked at again on the
    // next pass, and HandleFrame() can still read the frame from its start.
    std::array<uint8_t, pipe::kLongRequestLength> bytes{};
    uint32_t copied = 0;
    uint32_t available = 0;
    if (!server_->Peek(bytes, copied, available)) {
      if (platform::GetLastError() != platform::kErrorBadPipe) {
        // The client is gone: the port goes back, the pipe listens again.
        server_->Disconnect();
        connected_ = false;
      }
      platform::Sleep(1);
      continue;
    }
    const auto head = pipe::ParseRequestHead(std::span(bytes).first(copied));
    if (!head) {
      platform::Sleep(1);
      continue;
    }
    const RequestCheck check = pipe::CheckRequest(*head, connected_);
    if (check == RequestCheck::kDiscard) {
      DropEverything();
      continue;
    }
    // A frame to be drained is not waited for, since its bytes are thrown away and not read as a
    // payload.
    if (check != RequestCheck::kRefuseAndDrain && available < pipe::RequestTotalLength(*head)) {
      platform::Sleep(1);
      continue;
    }
    HandleFrame(*head, check);
  }
}

void FakeMonitor::HandleFrame(const pipe::RequestHead& head, RequestCheck check) {
  Request request;
  request.head = head;
  if (check == RequestCheck::kRefuseAndDrain) {
    DropEverything();
  } else {
    request.head_bytes.resize(head.frame_length);
    request.payload.resize(head.payload_length);
    uint32_t read = 0;
    // A read may bring only part: of 10 bytes, 4 and then 6. A failed read ends that part and
    // leaves the rest zero.
    for (std::span<uint8_t> part : {std::span<uint8_t>(request.head_bytes), std::span<uint8_t>(request.payload)}) {
      while (!part.empty() && server_->Read(part, kIoTimeoutMs, read)) part = part.subspan(read);
    }
  }

  Reply script;
  {
    // The request is logged before the answer goes out, so a client that has its answer finds it
    // in Requests(). The lock ends before the reply runs, because HonestAnswer() takes the same
    // non-recursive mutex, and a script may call the public methods.
    std::lock_guard guard(mutex_);
    requests_.push_back(request);
    auto& queue = scripts_[head.command];
    // A refused request takes no script; it stays queued for the next one that is served.
    if (check == RequestCheck::kServe && !queue.empty()) {
      script = std::move(queue.front());
      queue.pop_front();
    }
  }
  // A script also replaces the effects of the built-in answer: a scripted connect does not set
  // connected_, and a scripted write records no printer bytes.
  Send(script ? script(request) : HonestAnswer(request, check));

  if (check == RequestCheck::kServe && head.command == static_cast<uint32_t>(PipeCommand::kDisconnect)) {
    // Flushing first gives the client time to take the answer before the pipe is closed under it.
    server_->Flush(kIoTimeoutMs);
    server_->Disconnect();
  }
}

std::vector<uint8_t> FakeMonitor::HonestAnswer(const Request& request, RequestCheck check) {
  if (check != RequestCheck::kServe) return AnswerBytes(request, pipe::kStatusFailed, 0);
  std::lock_guard guard(mutex_);
  switch (static_cast<PipeCommand>(request.head.command)) {
    case PipeCommand::kConnect:
      if (refuse_connects_ != 0) {
        // A count of 2 refuses two connects and accepts the third; a negative count is never
        // lowered, so it refuses until it is set anew.
        if (refuse_connects_ > 0) --refuse_connects_;
        return AnswerBytes(request, pipe::kStatusFailed, 0);
      }
      connected_ = true;
      return AnswerBytes(request, pipe::kStatusDone, 0);
    case PipeCommand::kWrite:
      printer_received_.insert(printer_received_.end(), request.payload.begin(), request.payload.end());
      return AnswerBytes(request, pipe::kStatusDone, request.head.count);
    case PipeCommand::kRead: {
      // With 3 bytes waiting, a read that allows more gets 3, and the next gets 0, still with
      // kStatusDone: no data is not a failure.
      const size_t n = std::min<size_t>(pipe::ClampReadCount(request.head.count), printer_output_.size());
      const std::vector<uint8_t> data(printer_output_.begin(), printer_output_.begin() + static_cast<long>(n));
      printer_output_.erase(printer_output_.begin(), printer_output_.begin() + static_cast<long>(n));
      return AnswerBytes(request, pipe::kStatusDone, static_cast<uint32_t>(n), data);
    }
    case PipeCommand::kClearInput:
      printer_output_.clear();
      return AnswerBytes(request, pipe::kStatusDone, 0);
    case PipeCommand::kDisconnect:
      connected_ = false;  // the port goes back before the client hears so
      return AnswerBytes(request, pipe::kStatusDone, 0);
    case PipeCommand::kReset:
      return AnswerBytes(request, pipe::kStatusDone, 0);
  }
  // Reached by a command number outside the enumeration.
  return AnswerBytes(request, pipe::kStatusFailed, 0);
}

void FakeMonitor::Send(std::span<const uint8_t> bytes) {
  uint32_t written = 0;
  // An empty reply sends nothing, so a script can leave the client without an answer.
  if (!bytes.empty()) server_->Write(bytes, kIoTimeoutMs, written);
}

void FakeMonitor::DropEverything() {
  std::array<uint8_t, 4096> scratch;
  uint32_t copied = 0;
  uint32_t available = 0;
  uint32_t read = 0;
  // The empty span asks only how much is waiting. Reading no more than that, with a timeout of 0,
  // keeps the drain from blocking; 10000 waiting bytes go as 4096, 4096 and 1808.
  while (server_->Peek({}, copied, available) && available > 0 &&
         server_->Read(std::span(scratch).first(std::min<size_t>(available, scratch.size())), 0, read)) {
  }
  platform::Sleep(5);
}

}  // namespace twl::api::testing
