#include "Twl-PrintMon/pipe_server.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "common/monitor_pipe/monitor_pipe_protocol.h"
#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/ipc/pipe.h"

namespace twl::pm {

struct ApiManager::Shared {
  std::shared_ptr<IoManager> io;
  std::shared_ptr<LogManager> log;
  std::string printer_name;
  std::string pipe_name;
};

namespace {

using pipe::PipeCommand;
using pipe::RequestCheck;
using pipe::RequestHead;

constexpr LockOwner kOwner = kLockOwnerPipeClient;

// How long the answer may take to go into the pipe, and how long a
// disconnect waits for the client to take its answer before letting it go.
constexpr uint32_t kAnswerWriteTimeoutMs = 1000;
constexpr uint32_t kDisconnectFlushMs = 1000;
// Bytes already waiting are read with this time-out; they come at once.
constexpr uint32_t kWaitingBytesTimeoutMs = 100;
// After the last client activity the pipe is looked at quickly for a while;
// a pipe without a client is looked at four times a second. Each look waits
// for the pipe, so whatever arrives is served at once.
constexpr uint32_t kBusyPollWindowMs = 500;
constexpr uint32_t kIdlePollMs = 250;

// How many looks for the rest of a frame only yield before they sleep.
constexpr uint32_t kFrameRestYields = 200;

uint32_t AgeOf(uint32_t stamp) { return platform::TickCount() - stamp; }

// The time left until `age` reaches `limit`, at least 1 and at most
// kIdlePollMs: waits for the pipe are cut there so that the time-outs that
// the tick counter governs are seen as soon as they pass.
uint32_t WaitUntilAgeReaches(uint32_t age, uint32_t limit) {
  return age >= limit ? 1 : std::clamp<uint32_t>(limit - age, 1, kIdlePollMs);
}

// The server thread's state and its steps; lives on the thread's stack.
class ServerLoop {
 public:
  ServerLoop(ApiManager::Shared& shared, const platform::StopToken& stop)
      : s_(shared), stop_(stop), read_data_(pipe::kMaxReadCount) {}

  void Run() {
    LogManager& log = *s_.log;
    log.SetApiFlags(kApiFlagServiceRunning, true);
    log.SetApiFlags(kApiFlagPipeOpen | kApiFlagPipeConnected | kApiFlagPrinterOpen, false);
    last_creation_ = platform::TickCount();
    last_activity_ = 0;

    while (!stop_.StopRequested()) {
      if (pipe_ && connected_ && AgeOf(last_activity_) >= kPipeClientSilenceMs) DropSilentClient();
      if (!pipe_ && !CreatePipe()) {
        platform::Sleep(5);
        log.SetApiFlags(kApiFlagPipeOpen | kApiFlagPipeConnected, false);
        continue;
      }
      ServeOnePass();
    }

    // The session of a client still connected ends with the pipe: the port
    // goes back to the monitor, so the record's tear-down can close it.
    if (connected_) LetGoOfLostClient();
    log.SetApiFlags(kApiFlagServiceRunning | kApiFlagPipeOpen | kApiFlagPipeConnected, false);
    pipe_.reset();
  }

 private:
  // At most once per kPipeCreateIntervalMs, unless `at_once`.
  bool CreatePipe(bool at_once = false) {
    if (!at_once && AgeOf(last_creation_) < kPipeCreateIntervalMs) return false;
    last_creation_ = platform::TickCount();
    pipe_ = platform::ipc::PipeServer::Create(s_.pipe_name);
    if (!pipe_) return false;
    s_.log->SetApiFlags(kApiFlagPipeOpen | kApiFlagPipeConnected, true);
    return true;
  }

  void DropSilentClient() {
    pipe_.reset();
    LetGoOfLostClient();
    s_.log->SetApiFlags(kApiFlagPipeOpen, false);
    ResetFrameWait();
    CreatePipe(true);
  }

  void ForgetClient() {
    // The flag goes first: whoever finds the port free finds it cleared.
    s_.log->SetApiFlags(kApiFlagPrinterOpen, false);
    if (connected_) s_.io->Unlock(kOwner);
    connected_ = false;
    client_wrote_ = false;
    caller_id_ = 0;
  }

  // A client that held the port and went without disconnecting (it died,
  // closed its end, fell silent, or the server stops) may have left half a
  // command or half a ticket in the printer. The printer is reset in-band,
  // behind everything the client wrote: a ticket it sent whole still prints,
  // a cut one is completed by the reset's NUL fill and lost. (The reset
  // request would act at once, ahead of what is still on the link, and drop
  // whole tickets with the cut one.) A reset that cannot go out now stays due
  // before anyone's next byte, and the port's hold mark stays set: a service
  // that ends meanwhile makes the reset at its next start. A client that
  // never wrote left nothing of its own there.
  void LetGoOfLostClient() {
    if (connected_ && client_wrote_) s_.io->ResetInBand(kOwner);
    ForgetClient();
  }

  void ServeOnePass() {
    std::array<uint8_t, pipe::kLongRequestLength> head_bytes{};
    uint32_t copied = 0;
    uint32_t available = 0;
    if (!pipe_->Connect() || !pipe_->Peek(head_bytes, copied, available)) {
      HandlePeekFailure(platform::GetLastError());
      return;
    }
    if (available == 0) {
      // Nothing to read away: sleep until the client sends or leaves, or
      // until its silence runs out.
      ResetFrameWait();
      pipe_->WaitForInput(connected_ ? WaitUntilAgeReaches(AgeOf(last_activity_), kPipeClientSilenceMs) : kIdlePollMs,
                          &stop_);
      return;
    }
    if (copied < pipe::kShortRequestLength) {
      if (!KeepWaiting(kIncompleteFrameWaitMs)) Discard();
      return;
    }
    const std::optional<RequestHead> peeked = pipe::ParseRequestHead(std::span(head_bytes).first(copied));
    // Only what a head's first 28 bytes tell is judged here: whether it is a
    // frame at all, and whether its lengths can be trusted to wait for.
    const RequestCheck first_look = pipe::CheckRequest(*peeked, connected_);
    if (first_look == RequestCheck::kDiscard) {
      Discard();
      return;
    }
    if (first_look == RequestCheck::kRefuseAndDrain) {
      // Read away first: a client sends its next request only once it has
      // the answer, and that request must not be read away with this one.
      Discard();
      Finish(*peeked, pipe::kStatusFailed, 0, {});
      return;
    }
    if (available < pipe::RequestTotalLength(*peeked)) {
      const uint64_t limit = std::max<uint64_t>(kIncompleteFrameWaitMs, uint64_t{10} * peeked->payload_length);
      if (!KeepWaiting(static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX)))) Discard();
      return;
    }
    // A head peeked before its last bytes came is looked at again.
    if (copied < peeked->frame_length) {
      if (!pipe_->Peek(head_bytes, copied, available)) return;
      const std::optional<RequestHead> whole = pipe::ParseRequestHead(std::span(head_bytes).first(copied));
      if (!whole || copied < whole->frame_length) return;
      ServeFrame(*whole);
      return;
    }
    ServeFrame(*peeked);
  }

  // One pass of waiting for the rest of a frame. The wait is counted from
  // when the partial frame was first seen: a client that was quiet for a
  // while and then sends a head and its payload as two writes must not lose
  // the head because the quiet time already used up the wait.
  //
  // A client writes a request's head and payload back to back, so the rest
  // is normally there within microseconds: the first looks only yield the
  // processor; a rest that is late is looked for every millisecond.
  bool KeepWaiting(uint32_t limit_ms) {
    if (!frame_wait_start_) frame_wait_start_ = platform::TickCount();
    platform::Sleep(++frame_wait_passes_ <= kFrameRestYields ? 0 : 1);
    return AgeOf(*frame_wait_start_) <= limit_ms;
  }

  void ResetFrameWait() {
    frame_wait_start_.reset();
    frame_wait_passes_ = 0;
  }

  // The whole frame and its payload are waiting (its head as peeked): read
  // them, carry out the request and answer it.
  void ServeFrame(const RequestHead& head_peeked) {
    ResetFrameWait();
    std::array<uint8_t, pipe::kLongRequestLength> head_bytes{};
    const std::optional<RequestHead> head = head_peeked;
    if (head->frame_length > head_bytes.size()) return;
    const RequestCheck check = pipe::CheckRequest(*head, connected_);
    payload_.resize(head->payload_length);
    if (!ReadExactly(std::span(head_bytes).first(head->frame_length)) || !ReadExactly(payload_)) return;

    if (check != RequestCheck::kServe) {
      Finish(*head, pipe::kStatusFailed, 0, {});
      return;
    }
    switch (static_cast<PipeCommand>(head->command)) {
      case PipeCommand::kConnect:
        Connect(*head);
        return;
      case PipeCommand::kDisconnect:
        Disconnect(*head);
        return;
      case PipeCommand::kWrite: {
        // A client that is gone has nobody to print for: what it sent last
        // is not written, and a write under way stops at its next piece.
        const auto client_there = [this] { return !pipe_->ClientHungUp(); };
        uint32_t written = 0;
        client_wrote_ = client_wrote_ || head->count > 0;
        const bool ok = s_.io->Write(kOwner, std::span<const uint8_t>(payload_).first(head->count), &written,
                                     std::min(head->timeout_ms, pipe::kMaxWriteTimeoutMs), client_there);
        Finish(*head, ok ? pipe::kStatusDone : pipe::kStatusFailed, written, {});
        return;
      }
      case PipeCommand::kRead: {
        uint32_t read = 0;
        const std::span<uint8_t> wanted = std::span(read_data_).first(pipe::ClampReadCount(head->count));
        s_.io->Read(kOwner, wanted, &read, std::min(head->timeout_ms, pipe::kMaxReadTimeoutMs));
        Finish(*head, pipe::kStatusDone, read, wanted.first(read));
        return;
      }
      case PipeCommand::kReset:
        Finish(*head, s_.io->Reset(kOwner) ? pipe::kStatusDone : pipe::kStatusFailed, 0, {});
        return;
      case PipeCommand::kClearInput:
        s_.io->Drain(kOwner, 0);
        Finish(*head, pipe::kStatusDone, 0, {});
        return;
    }
  }

  void Connect(const RequestHead& head) {
    uint32_t status = pipe::kStatusDone;
    if (connected_) {
      caller_id_ = head.caller_id;
    } else if (s_.io->Lock(kOwner, s_.printer_name, 0, 0, nullptr)) {
      connected_ = true;
      client_wrote_ = false;
      caller_id_ = head.caller_id;
      s_.log->SetApiFlags(kApiFlagPrinterOpen, true);
    } else {
      status = pipe::kStatusFailed;
    }
    Finish(head, status, 0, {});
  }

  void Disconnect(const RequestHead& head) {
    s_.log->SetApiFlags(kApiFlagPrinterOpen, false);
    // The client ends its session itself: what it wrote is what it meant to.
    s_.io->EndedWhole(kOwner);
    s_.io->Unlock(kOwner);
    Finish(head, pipe::kStatusDone, 0, {});
    pipe_->Flush(kDisconnectFlushMs);
    pipe_->Disconnect();
    connected_ = false;
    client_wrote_ = false;
    caller_id_ = 0;
  }

  // Stamps the client's activity and answers. The stamp comes first: once
  // the client has its answer, its silence is counted from a time it has
  // seen pass, not from whenever this thread got round to the stamp.
  void Finish(const RequestHead& head, uint32_t status, uint32_t count, std::span<const uint8_t> data) {
    if (status == pipe::kStatusDone) last_activity_ = platform::TickCount();
    Answer(head, status, count, data);
  }

  // The answer head and the data go as one write, so a client never sees a
  // head whose data is still missing.
  void Answer(const RequestHead& head, uint32_t status, uint32_t count, std::span<const uint8_t> data) {
    const uint64_t id = head.command == static_cast<uint32_t>(PipeCommand::kConnect) ? head.caller_id : caller_id_;
    const pipe::PipeResponseFrame frame =
        pipe::BuildResponse(id, status, head.sequence, count, static_cast<uint32_t>(data.size()));
    answer_.resize(sizeof frame + data.size());
    std::memcpy(answer_.data(), &frame, sizeof frame);
    if (!data.empty()) std::memcpy(answer_.data() + sizeof frame, data.data(), data.size());
    uint32_t written = 0;
    // A client that is gone shows at the next peek.
    pipe_->Write(answer_, kAnswerWriteTimeoutMs, written);
  }

  bool ReadExactly(std::span<uint8_t> bytes) {
    size_t got = 0;
    while (got < bytes.size()) {
      uint32_t read = 0;
      if (!pipe_->Read(bytes.subspan(got), kWaitingBytesTimeoutMs, read)) return false;
      got += read;
    }
    return true;
  }

  // Reads away what is waiting now (not what a sender keeps adding), so the
  // next frame starts clean; the connection stays.
  void Discard() {
    ResetFrameWait();
    uint32_t copied = 0;
    uint32_t available = 0;
    if (pipe_->Peek({}, copied, available)) {
      uint8_t scrap[pipe::kMaxReadCount];
      while (available > 0) {
        uint32_t read = 0;
        const uint32_t piece = std::min<uint32_t>(available, sizeof scrap);
        if (!pipe_->Read(std::span(scrap, piece), kWaitingBytesTimeoutMs, read) || read == 0) break;
        available -= std::min(read, available);
      }
    }
    pipe_->Flush(kWaitingBytesTimeoutMs);
    platform::Sleep(5);
  }

  void HandlePeekFailure(uint32_t error) {
    ResetFrameWait();
    const bool no_client_yet = error == platform::kErrorPipeListening;
    if ((error != 0 && connected_) || error == platform::kErrorBadPipe) {
      pipe_->Disconnect();
      LetGoOfLostClient();
      last_activity_ = platform::TickCount();
    } else if (error != 0 && !no_client_yet) {
      // A client that came but never connected and is gone (or whose end
      // fails otherwise): make room for the next one.
      pipe_->Disconnect();
      s_.log->SetApiFlags(kApiFlagPrinterOpen, false);
    }
    // Without a client nothing here runs on the clock: the server sleeps
    // until one comes (the wait ends at once when one does, so a client is
    // served as quickly as by looking every few milliseconds).
    if (no_client_yet) {
      pipe_->WaitForInput(platform::kInfinite, &stop_);
    } else {
      pipe_->WaitForInput(AgeOf(last_activity_) < kBusyPollWindowMs ? 5 : kIdlePollMs, &stop_);
    }
  }

  ApiManager::Shared& s_;
  const platform::StopToken& stop_;
  std::unique_ptr<platform::ipc::PipeServer> pipe_;
  bool connected_ = false;
  bool client_wrote_ = false;  // the connected client has sent bytes for the printer
  uint64_t caller_id_ = 0;
  uint32_t last_creation_ = 0;
  uint32_t last_activity_ = 0;
  std::optional<uint32_t> frame_wait_start_;
  uint32_t frame_wait_passes_ = 0;
  std::vector<uint8_t> payload_;
  std::vector<uint8_t> read_data_;
  std::vector<uint8_t> answer_;
};

}  // namespace

ApiManager::ApiManager(std::shared_ptr<IoManager> io, std::shared_ptr<LogManager> log,
                       std::string_view printer_name, std::string_view port_name)
    : shared_(std::make_shared<Shared>()) {
  shared_->io = std::move(io);
  shared_->log = std::move(log);
  shared_->printer_name = printer_name;
  shared_->pipe_name = pipe::PipeNameForPort(port_name);
}

ApiManager::~ApiManager() { Stop(); }

bool ApiManager::Start() {
  if (thread_.Joinable()) return false;
  std::shared_ptr<Shared> shared = shared_;
  return thread_.Start([shared](const platform::StopToken& stop) { ServerLoop(*shared, stop).Run(); });
}

void ApiManager::Stop() {
  if (thread_.Joinable()) thread_.StopAndJoin(kPipeServerStopWaitMs);
}

const std::string& ApiManager::pipe_name() const { return shared_->pipe_name; }

std::unique_ptr<PortService> MakeApiManager(PortRecord& record) {
  return std::make_unique<ApiManager>(record.io, record.log, record.printer_name, record.port_name);
}

}  // namespace twl::pm
