#include "Twl-PrintMon/io_manager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/printer_command_language.h"
#include "platform/core/format.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/core/tick.h"

namespace twl::pm {
namespace {

uint32_t ElapsedSince(uint32_t start) { return platform::TickCount() - start; }

// Every loop below also keeps to its limit in real time: it ends within its
// limit and one pause even when the tick counter stands still (a replaced
// clock), and never spins forever. A pause is slept, or (for a read) waited
// out on the port, which ends it as soon as bytes arrive.
struct PauseBudget {
  using RealClock = std::chrono::steady_clock;
  explicit PauseBudget(uint32_t limit_ms, uint32_t pause_ms)
      : end(RealClock::now() + std::chrono::milliseconds(uint64_t{limit_ms} + pause_ms)), pause(pause_ms) {}
  template <typename Wait>
  bool Pause(Wait wait) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - RealClock::now()).count();
    if (left <= 0) return false;
    wait(static_cast<uint32_t>(std::min<int64_t>(left, pause)));
    return true;
  }
  bool Pause() {
    return Pause([](uint32_t ms) { platform::Sleep(ms); });
  }
  RealClock::time_point end;
  uint32_t pause;
};

}  // namespace

uint32_t WritePieceSize(uint32_t left, uint32_t remaining_ms) {
  return remaining_ms == 0 ? left : std::min(left, kWritePieceSize);
}

platform::spooler::CommTimeouts PieceTimeouts(uint32_t piece, uint32_t remaining_ms) {
  platform::spooler::CommTimeouts timeouts = kPortTimeouts;
  // The port's write time-out grows with the bytes of a call (10 ms a byte):
  // a piece handed to a printer that takes nothing would hold the call far
  // beyond the caller's time-out.
  const uint64_t own = uint64_t{timeouts.write_total_multiplier} * piece + timeouts.write_total_constant;
  if (own > remaining_ms) {
    timeouts.write_total_multiplier = 0;
    timeouts.write_total_constant = remaining_ms;
  }
  return timeouts;
}

IoManager::IoManager(LogManager& log) : log_(log) {}

IoManager::~IoManager() {
  // Whoever held the port is gone by now (the record outlives every call).
  EndDocumentAndClose();
}

bool IoManager::Start(std::string_view printer_name, std::string_view port_name,
                      const platform::spooler::PortMonitorTable& functions) {
  platform::CriticalSectionLock lock(section_);
  functions_ = functions;
  printer_name_ = printer_name;
  port_name_ = port_name;
  com_port_ = port_name.starts_with("COM");
  if (functions_.OpenPort == nullptr || functions_.StartDocPort == nullptr) return false;
  mark_.emplace(platform::MachineFolderPath(platform::MachineFolder::kHoldMarks), port_name);
  if (mark_->Load()) {
    // An earlier process ended while a holder's data was under way: the
    // printer may hold part of a ticket or of a command of it. In-band, so
    // whatever of it is still on the link goes first (see the header).
    reset_due_.store(true);
    in_band_due_.store(true);
    log_.TrafficLine(kWriterIo, "HOLD UNFINISHED  => RESET DUE BEFORE THE NEXT BYTE");
  }
  started_ = true;
  if (!com_port_) return true;
  log_.SetIoEvent(kIoEventOpeningPort);
  const bool opened = OpenAndStartDocument(printer_name_, 0, 0, nullptr);
  log_.SetIoEvent(kIoEventNone);
  if (!opened) started_ = false;
  return opened;
}

bool IoManager::OpenAndStartDocument(std::string_view printer_name, uint32_t job_id, uint32_t level,
                                     const void* document_info) {
  if (port_ == nullptr) {
    platform::spooler::PortHandle port = nullptr;
    if (!functions_.OpenPort(port_name_.c_str(), &port) || port == nullptr) return false;
    port_ = port;
    log_.SetIoFlags(kIoFlagPortOpen, true);
  }
  const std::string printer(printer_name);
  if (!functions_.StartDocPort(port_, printer.c_str(), job_id, level, document_info)) {
    if (functions_.ClosePort != nullptr) functions_.ClosePort(port_);
    port_ = nullptr;
    log_.SetIoFlags(kIoFlagPortOpen, false);
    return false;
  }
  document_open_ = true;
  log_.SetIoFlags(kIoFlagDocumentOpen, true);
  SetTimeouts();
  return true;
}

void IoManager::EndDocumentAndClose() {
  if (port_ == nullptr) return;
  if (document_open_) {
    if (functions_.EndDocPort != nullptr) functions_.EndDocPort(port_);
    document_open_ = false;
    log_.SetIoFlags(kIoFlagDocumentOpen, false);
  }
  if (functions_.ClosePort != nullptr) functions_.ClosePort(port_);
  port_ = nullptr;
  log_.SetIoFlags(kIoFlagPortOpen, false);
}

void IoManager::SetTimeouts(const platform::spooler::CommTimeouts& timeouts) {
  if (functions_.SetPortTimeOuts != nullptr && port_ != nullptr) functions_.SetPortTimeOuts(port_, &timeouts, 0);
}

bool IoManager::Lock(LockOwner owner, std::string_view printer_name, uint32_t job_id, uint32_t level,
                     const void* document_info) {
  platform::CriticalSectionLock lock(section_);
  if (!started_ || owner == kLockOwnerNone || owner_.load() != kLockOwnerNone) return false;
  if (com_port_ && port_ == nullptr) return false;
  log_.SetIoEvent(kIoEventStartingDocument);
  read_ahead_count_ = 0;
  read_ahead_start_ = 0;
  owner_.store(owner);
  holder_wrote_.store(false);
  holder_cut_.store(false);
  mark_refused_ = false;
  log_.SetLockOwner(owner);
  log_.SetIoFlags(kIoFlagPortLocked, true);
  bool taken = true;
  if (com_port_) {
    SetTimeouts();
  } else {
    taken = OpenAndStartDocument(printer_name, job_id, level, document_info);
    if (!taken) {
      owner_.store(kLockOwnerNone);
      log_.SetLockOwner(kLockOwnerNone);
      log_.SetIoFlags(kIoFlagPortLocked, false);
    }
  }
  log_.SetIoEvent(kIoEventNone);
  return taken;
}

bool IoManager::Unlock(LockOwner owner) {
  platform::CriticalSectionLock lock(section_);
  if (owner == kLockOwnerNone || owner_.load() != owner) return false;
  log_.SetIoEvent(kIoEventEndingDocument);
  if (!com_port_) EndDocumentAndClose();
  owner_.store(kLockOwnerNone);
  log_.SetLockOwner(kLockOwnerNone);
  log_.SetIoFlags(kIoFlagPortLocked, false);
  log_.SetIoEvent(kIoEventNone);
  return true;
}

bool IoManager::Holds(LockOwner owner) const {
  return owner != kLockOwnerNone && owner_.load() == owner && port_ != nullptr;
}

bool IoManager::Write(LockOwner owner, std::span<const uint8_t> bytes, uint32_t* written, uint32_t timeout_ms,
                      const std::function<bool()>& keep_writing) {
  uint32_t done = 0;
  bool success = false;
  const bool holds = Holds(owner);
  if (holds && functions_.WritePort != nullptr && !holder_cut_.load()) {
    const auto count = static_cast<uint32_t>(bytes.size());
    if (count == 0) {
      success = true;
    } else {
      MarkBeforeWriting();
      const bool logging = log_.LogsTraffic();
      if (logging) log_.TrafficLine(kWriterIo, WriteStartText(count, timeout_ms));
      if (logging) log_.Dump(bytes, '>');
      log_.SetIoEvent(kIoEventWriting);
      const uint32_t limit = std::min(timeout_ms, kMaxTransferMs);
      const uint32_t start = platform::TickCount();
      PauseBudget pauses(limit, 1);
      bool timeouts_cut = false;
      for (;;) {
        if (keep_writing && !keep_writing()) break;
        uint32_t n = 0;
        const uint32_t remaining =
            timeout_ms == 0 ? 0 : std::max<uint32_t>(limit - std::min(limit, ElapsedSince(start)), 1);
        // After a lost link nothing goes out before the reset has; a printer
        // that cannot be reached yet is waited for as one that takes nothing.
        bool reachable = true;
        if (reset_due_.load()) {
          reachable = ResetPrinter(remaining);
          log_.SetIoEvent(kIoEventWriting);
          // An in-band reset sets time-outs of its own: the piece sets its own again.
          timeouts_cut = true;
        }
        const uint32_t piece = WritePieceSize(count - done, remaining);
        if (reachable && remaining != 0) {
          const platform::spooler::CommTimeouts timeouts = PieceTimeouts(piece, remaining);
          const bool cut = timeouts.write_total_multiplier != kPortTimeouts.write_total_multiplier;
          if (cut || timeouts_cut) SetTimeouts(timeouts);
          timeouts_cut = cut;
        }
        bool taken_whole = false;
        const bool wrote = reachable && functions_.WritePort(port_, bytes.data() + done, piece, &n);
        if (n > 0) holder_wrote_.store(true);
        if (wrote) {
          success = true;
          done += std::min(n, piece);
          taken_whole = n >= piece;
        } else if (reachable) {
          NoteFailedTransfer();
          if (holder_cut_.load()) break;
        }
        if (done == count) break;
        if (timeout_ms == 0 || ElapsedSince(start) >= limit) break;
        // The pause is for a port that took less than it was given; a piece
        // that went out whole is followed by the next one at once.
        if (!taken_whole && !pauses.Pause()) break;
      }
      if (timeouts_cut) SetTimeouts();
      if (logging) log_.TrafficLine(kWriterIo, WriteEndText(done, ElapsedSince(start)));
      log_.SetIoEvent(kIoEventNone);
    }
  }
  last_write_tick_.store(platform::TickCount());
  if (written != nullptr) *written = done;
  if (holds && holder_cut_.load()) {
    platform::SetLastError(platform::kErrorDeviceNotConnected);
    return false;
  }
  return success;
}

bool IoManager::Read(LockOwner owner, std::span<uint8_t> buffer, uint32_t* read, uint32_t timeout_ms) {
  if (read != nullptr) *read = 0;
  if (!Holds(owner) || functions_.ReadPort == nullptr) return false;
  const auto count = static_cast<uint32_t>(buffer.size());
  if (count == 0) return true;
  const bool logging = log_.LogsTraffic();
  if (logging) log_.TrafficLine(kWriterIo, ReadStartText(count, timeout_ms));
  log_.SetIoEvent(kIoEventReading);
  const uint32_t limit = std::min(timeout_ms, kMaxTransferMs);
  const uint32_t start = platform::TickCount();
  PauseBudget pauses(limit, 10);
  uint32_t collected = 0;
  bool success = false;
  for (bool first = true;; first = false) {
    const size_t take = std::min<size_t>(read_ahead_count_, count - collected);
    std::memcpy(buffer.data() + collected, read_ahead_ + read_ahead_start_, take);
    collected += static_cast<uint32_t>(take);
    read_ahead_start_ += take;
    read_ahead_count_ -= take;
    if (read_ahead_count_ == 0) read_ahead_start_ = 0;
    if (collected == count) {
      success = true;
      break;
    }
    if (!first && (timeout_ms == 0 || ElapsedSince(start) >= limit ||
                   !pauses.Pause([this](uint32_t ms) { AwaitInput(ms); }))) {
      break;
    }
    uint32_t ask = static_cast<uint32_t>(kReadAheadSize);
    if (com_port_) ask = collected == 0 ? 1 : std::min<uint32_t>(ask, count - collected);
    uint32_t n = 0;
    if (!functions_.ReadPort(port_, read_ahead_, ask, &n)) {
      NoteFailedTransfer();
    } else if (n > 0) {
      success = true;
      read_ahead_count_ = std::min<size_t>(n, ask);
      read_ahead_start_ = 0;
    }
  }
  if (logging) log_.TrafficLine(kWriterIo, ReadEndText(collected, ElapsedSince(start)));
  if (logging) log_.Dump(buffer.first(collected), '<');
  log_.SetIoEvent(kIoEventNone);
  if (read != nullptr) *read = collected;
  return success;
}

bool IoManager::Drain(LockOwner owner, uint32_t timeout_ms) {
  if (!Holds(owner) || functions_.ReadPort == nullptr) return false;
  log_.SetIoEvent(kIoEventReading);
  uint8_t scratch[512];
  const uint32_t ask = com_port_ ? 1 : static_cast<uint32_t>(sizeof(scratch));
  const uint32_t limit = std::min(timeout_ms, kMaxTransferMs);
  const uint32_t start = platform::TickCount();
  PauseBudget pauses(kMaxDrainMs, 2);
  uint32_t discarded = 0;
  for (;;) {
    uint32_t n = 0;
    bool got = false;
    if (InputWaiting()) {
      const bool answered = functions_.ReadPort(port_, scratch, ask, &n) != 0;
      if (!answered) NoteFailedTransfer();
      got = answered && n > 0;
    }
    const uint32_t elapsed = ElapsedSince(start);
    if (elapsed >= kMaxDrainMs) break;
    if (got) {
      discarded += n;
      if (discarded >= kMaxDrainBytes) break;
      continue;
    }
    const bool within_time_out = timeout_ms != 0 && elapsed < limit;
    const uint32_t since_write = platform::TickCount() - last_write_tick_.load();
    const bool just_written = since_write < kDrainQuietAfterWriteMs;
    // The last pause of the quiet time ends with it, not up to a pause later.
    const uint32_t quiet_left = just_written && !within_time_out ? kDrainQuietAfterWriteMs - since_write : UINT32_MAX;
    if (!(within_time_out || just_written) ||
        !pauses.Pause([this, quiet_left](uint32_t ms) { AwaitInput(std::min(ms, quiet_left)); })) {
      break;
    }
  }
  read_ahead_count_ = 0;
  read_ahead_start_ = 0;
  log_.SetIoEvent(kIoEventNone);
  return true;
}

namespace {

// The wait is an addition of this platform's port monitor: a table that ends
// before it, or leaves it out, does not offer it.
bool OffersWait(const platform::spooler::PortMonitorTable& functions) {
  constexpr size_t kNeeded =
      offsetof(platform::spooler::PortMonitorTable, WaitPortReadable) + sizeof(functions.WaitPortReadable);
  return functions.size >= kNeeded && functions.WaitPortReadable != nullptr;
}

}  // namespace

void IoManager::AwaitInput(uint32_t ms) {
  if (OffersWait(functions_)) {
    functions_.WaitPortReadable(port_, ms);
  } else {
    platform::Sleep(ms);
  }
}

bool IoManager::InputWaiting() { return !OffersWait(functions_) || functions_.WaitPortReadable(port_, 0) != 0; }

bool IoManager::Reset(LockOwner owner) {
  if (!Holds(owner) || functions_.GetPrinterDataFromPort == nullptr) return false;
  // Not the caller's concern whether it could be made now: an in-band reset
  // stays due, and a printer whose request fails is no worse off than before.
  ResetPrinter(kInBandResetTimeoutMs);
  return true;
}

bool IoManager::ResetInBand(LockOwner owner) {
  if (!Holds(owner)) return false;
  in_band_due_.store(true);
  ResetPrinter(kInBandResetTimeoutMs);
  return true;
}

bool IoManager::Cut(LockOwner owner) const { return Holds(owner) && holder_cut_.load(); }

bool IoManager::EndedWhole(LockOwner owner) {
  if (!Holds(owner) || holder_cut_.load() || reset_due_.load()) return false;
  if (mark_ && !mark_->Clear()) {
    log_.TrafficLine(kWriterIo, "HOLD MARK        => NOT REMOVED");
  }
  return true;
}

void IoManager::MarkBeforeWriting() {
  if (!mark_ || mark_->IsSet() || mark_refused_) return;
  if (mark_->Set()) return;
  // Printing goes on; only a process killed in this hold would go unnoticed.
  mark_refused_ = true;
  log_.TrafficLine(kWriterIo, platform::Format("HOLD MARK        => NOT STORED (ERRNO %d)", errno));
}

bool IoManager::ResetPrinter(uint32_t budget_ms) {
  log_.SetIoEvent(kIoEventResetting);
  read_ahead_count_ = 0;
  read_ahead_start_ = 0;
  bool made = false;
  bool in_band = in_band_due_.load() || functions_.GetPrinterDataFromPort == nullptr;
  if (!in_band) {
    const uint8_t init = platform::spooler::kParallelInit;
    uint32_t returned = 0;
    made = functions_.GetPrinterDataFromPort(port_, platform::spooler::kControlSetInformation, "", &init, 1, nullptr,
                                             0, &returned) != 0;
    // Any other failure is a printer that cannot be reached now.
    in_band = !made && platform::GetLastError() == platform::kErrorNotSupported;
    if (made && reset_due_.exchange(false)) log_.TrafficLine(kWriterIo, "PRINTER RESET    => AFTER LOST LINK");
  }
  if (in_band) made = WriteInBandReset(budget_ms);
  if (made) holder_cut_.store(false);
  log_.SetIoEvent(kIoEventNone);
  return made;
}

bool IoManager::WriteInBandReset(uint32_t budget_ms) {
  // Due until every byte has gone out, whoever asked for it.
  reset_due_.store(true);
  if (functions_.WritePort == nullptr) return false;
  // A reset cut in its middle is a cut command like any other.
  MarkBeforeWriting();
  const std::span<const uint8_t> rest = std::span(pcl::kInBandReset).subspan(in_band_reset_sent_);
  const auto size = static_cast<uint32_t>(rest.size());
  if (budget_ms != 0) SetTimeouts(PieceTimeouts(size, budget_ms));
  uint32_t n = 0;
  const bool wrote = functions_.WritePort(port_, rest.data(), size, &n) != 0;
  if (budget_ms != 0) SetTimeouts();
  last_write_tick_.store(platform::TickCount());
  if (!wrote) {
    NoteFailedTransfer();
    return false;
  }
  in_band_reset_sent_ += std::min(n, size);
  if (in_band_reset_sent_ < pcl::kInBandReset.size()) return false;
  in_band_reset_sent_ = 0;
  in_band_due_.store(false);
  reset_due_.store(false);
  log_.TrafficLine(kWriterIo, platform::Format("PRINTER RESET    => IN-BAND (%u BYTES)",
                                               static_cast<uint32_t>(pcl::kInBandReset.size())));
  return true;
}

void IoManager::NoteFailedTransfer() {
  const uint32_t error = platform::GetLastError();
  if (error == platform::kErrorTimeout || error == platform::kErrorSemTimeout) return;
  if (error == platform::kErrorBusReset) {
    // A reset asked beside the port (the spooler's, between jobs or before a
    // job's first byte): the link is whole and nothing the holder wrote was
    // lost with it, so the holder is not cut; the printer is reset in-band
    // before the next byte, as asked.
    in_band_reset_sent_ = 0;
    in_band_due_.store(true);
    if (!reset_due_.exchange(true)) log_.TrafficLine(kWriterIo, "RESET ASKED      => IN-BAND BEFORE THE NEXT BYTE");
    return;
  }
  // Whatever of an in-band reset went out may be lost with the link: the
  // next one goes out whole, and where the port has a reset request, that
  // reaches the printer beside whatever the link left half sent.
  in_band_reset_sent_ = 0;
  in_band_due_.store(false);
  if (!reset_due_.exchange(true)) log_.TrafficLine(kWriterIo, platform::Format("LINK LOST        => ERROR %8.8u", error));
  if (holder_wrote_.load()) holder_cut_.store(true);
}

void IoManager::Close() {
  platform::CriticalSectionLock lock(section_);
  if (!started_) return;
  started_ = false;
  log_.SetIoEvent(kIoEventClosingPort);
  if (owner_.load() == kLockOwnerNone) EndDocumentAndClose();
  log_.SetIoEvent(kIoEventNone);
}

}  // namespace twl::pm
