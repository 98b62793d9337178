/*
 * Connects one port record to its plug-in library: a service thread lends the port out at
 * intervals, and the print job's document and page events are passed on as direct calls. Both
 * paths work on one Shared block, take its section around each plug-in call and note the running
 * call in the log. The same block is the context pointer the plug-in gets at start and hands back
 * when it reads or writes the port. Start loads, binds and starts the plug-in before the thread
 * exists; Stop ends the thread first, then the plug-in, then unloads the library.
 */
#include "Twl-PrintMon/plugin_manager.h"

#include <algorithm>
#include <string>

#include "Twl-PrintMon/plugin_library.h"
#include "common/print_mon_plugin.h"
#include "platform/core/critical_section.h"
#include "platform/core/tick.h"

namespace twl::pm {

// Zero stays zero and means no service calls; other values are clamped: 3 s becomes 5000 ms, 60 s
// becomes 60000 ms and 3600 s becomes 1800000 ms.
uint32_t ServiceIntervalFromSeconds(uint32_t seconds) {
  // Widened before the multiplication: in 32 bits, 4294968 s would wrap to 704 ms and come out as
  // the minimum instead of the maximum.
  const uint64_t ms = static_cast<uint64_t>(seconds) * 1000;
  if (ms == 0) return 0;
  if (ms <= kMinServiceIntervalSecondsForm) return kMinServiceIntervalSecondsForm;
  if (ms >= kMaxServiceInterval) return kMaxServiceInterval;
  return static_cast<uint32_t>(ms);
}

// Same rule as the seconds form with a lower floor: 0 stays 0, 120 becomes 500, 2000 is kept.
uint32_t ServiceIntervalFromMilliseconds(uint32_t milliseconds) {
  if (milliseconds == 0) return 0;
  if (milliseconds <= kMinServiceIntervalMillisecondsForm) return kMinServiceIntervalMillisecondsForm;
  if (milliseconds >= kMaxServiceInterval) return kMaxServiceInterval;
  return milliseconds;
}

// Everything the service thread and the plug-in's port functions touch. It is
// shared with the thread, so a thread that had to be abandoned still finds it.
struct PluginManager::Shared {
  std::shared_ptr<IoManager> io;
  std::shared_ptr<LogManager> log;
  platform::CriticalSection section;  // every plug-in call runs under it
  PluginLibrary library;
  // Start hands the plug-in pointers into these two strings, so assigning them again can
  // invalidate what it was given.
  std::string printer_name;
  std::string port_name;
  // What the start function returned; null before a start, after a failed one and after Forget.
  void* handle = nullptr;
  // Zero keeps the service routine from being called; otherwise the value lies between 500 and
  // 1800000.
  uint32_t interval_ms = 0;
  // Also set by the start, the cancel question and the end of a document, so it marks where the
  // current interval began, not just the last service.
  uint32_t last_service_tick = 0;
  // Makes the next turn due whatever the interval; StampService clears it.
  bool serve_at_once = true;
  bool last_service_failed = false;

  TwlPmpStartMonitorFunction start_monitor = nullptr;
  TwlPmpStartMonitorFunction start_monitor2 = nullptr;
  TwlPmpHandleFunction end_monitor = nullptr;
  TwlPmpStartDocumentFunction start_document = nullptr;
  TwlPmpStartDocument2Function start_document2 = nullptr;
  TwlPmpHandleFunction end_document = nullptr;
  TwlPmpCancelDocumentFunction cancel_document = nullptr;
  TwlPmpHandleFunction start_page = nullptr;
  TwlPmpHandleFunction end_page = nullptr;
  TwlPmpHandleFunction service_routine = nullptr;

  void Bind() {
    auto bind = [this](auto& entry, const char* name) {
      // The cast takes its type from the member passed in, so a name paired with the wrong member
      // would still compile and be called with the wrong arguments.
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(library.Resolve(name));
    };
    bind(start_monitor, pmp::kStartMonitorName);
    bind(start_monitor2, pmp::kStartMonitor2Name);
    bind(end_monitor, pmp::kEndMonitorName);
    bind(start_document, pmp::kStartDocumentName);
    bind(start_document2, pmp::kStartDocument2Name);
    bind(end_document, pmp::kEndDocumentName);
    bind(cancel_document, pmp::kCancelDocumentName);
    bind(start_page, pmp::kStartPageName);
    bind(end_page, pmp::kEndPageName);
    bind(service_routine, pmp::kServiceRoutineName);
  }

  // Call it with the section held and before the library is unloaded, since these pointers lead
  // into it. The library itself stays loaded here, as after a failed start, until Stop unloads it.
  void Forget() {
    start_monitor = start_monitor2 = nullptr;
    end_monitor = end_document = start_page = end_page = service_routine = nullptr;
    start_document = nullptr;
    start_document2 = nullptr;
    cancel_document = nullptr;
    handle = nullptr;
    interval_ms = 0;
  }

  bool HasAnyEntry() const {
    return start_monitor != nullptr || start_monitor2 != nullptr || end_monitor != nullptr ||
           start_document != nullptr || start_document2 != nullptr || end_document != nullptr ||
           cancel_document != nullptr || start_page != nullptr || end_page != nullptr || service_routine != nullptr;
  }

  // Starts a new interval from now. The caller holds the section.
  void StampService() {
    last_service_tick = platform::TickCount();
    serve_at_once = false;
  }
};

namespace {

// Returns 1 or 0 and reports the bytes written even on failure, so a partial write is visible to
// the plug-in. It does not enter the section, which the thread running a plug-in call already
// holds. Null bytes are accepted only with a count of 0.
extern "C" int PluginPortWrite(void* context, const uint8_t* bytes, uint32_t count, uint32_t* done,
                               uint32_t timeout_ms) {
  if (done != nullptr) *done = 0;
  if (context == nullptr || (bytes == nullptr && count != 0)) return 0;
  auto* shared = static_cast<PluginManager::Shared*>(context);
  uint32_t written = 0;
  const bool ok = shared->io->Write(kLockOwnerPlugin, std::span(bytes, count), &written, timeout_ms);
  if (done != nullptr) *done = written;
  return ok ? 1 : 0;
}

// Mirrors PluginPortWrite: the count is cleared before the arguments are checked, so a rejected
// call reports 0 bytes.
extern "C" int PluginPortRead(void* context, uint8_t* buffer, uint32_t count, uint32_t* done, uint32_t timeout_ms) {
  if (done != nullptr) *done = 0;
  if (context == nullptr || (buffer == nullptr && count != 0)) return 0;
  auto* shared = static_cast<PluginManager::Shared*>(context);
  uint32_t read = 0;
  const bool ok = shared->io->Read(kLockOwnerPlugin, std::span(buffer, count), &read, timeout_ms);
  if (done != nullptr) *done = read;
  return ok ? 1 : 0;
}

// Waits a bounded real time for the section; the wait counts pauses, so it
// ends even when the tick counter stands still.
bool EnterWithin(platform::CriticalSection& section, uint32_t wait_ms) {
  // The try comes before the limit check, so a wait of 0 still makes one attempt and the last
  // pause is followed by a final one.
  for (uint32_t waited = 0;; ++waited) {
    if (section.TryEnter()) return true;
    if (waited >= wait_ms) return false;
    platform::Sleep(1);
  }
}

// The thread's turns come every `pause_ms`; between service calls it sleeps
// through the turns that would find the interval not yet passed, and wakes
// at the first turn after it.
uint32_t PausesUntilDue(const PluginManager::Shared& shared, uint32_t pause_ms) {
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 gives
  // 512.
  const uint32_t since = platform::TickCount() - shared.last_service_tick;
  // A pause of 0 must leave here, as it is the divisor below.
  if (since >= shared.interval_ms || pause_ms == 0) return pause_ms;
  const uint64_t left = shared.interval_ms - since;
  // Rounds up to whole pauses: with an interval of 5000, 1200 passed and a pause of 500, 3800 are
  // left, which makes 8 pauses or 4000 ms.
  const uint64_t pauses = (left + pause_ms - 1) / pause_ms;
  // Capped just below kInfinite so that a long wait is not taken for an endless one.
  return static_cast<uint32_t>(std::min<uint64_t>(pauses * pause_ms, platform::kInfinite - 1));
}

void ServiceLoop(const std::shared_ptr<PluginManager::Shared>& shared, uint32_t pause_ms,
                 const platform::StopToken& stop) {
  LogManager& log = *shared->log;
  log.SetPmpFlags(kPmpFlagServiceRunning, true);
  log.SetPmpFlags(kPmpFlagServiceEnabled | kPmpFlagServiceCalled, false);
  {
    platform::CriticalSectionLock lock(shared->section);
    // Start has just stamped the service time; this makes the first turn due at once, unless a
    // cancel question or document end stamps it again before that turn.
    shared->serve_at_once = true;
  }
  while (!stop.StopRequested()) {
    // Without a service there is nothing to do until the stop.
    uint32_t wait_ms = platform::kInfinite;
    {
      // Held for the turn only and released before the pause; otherwise job calls and Stop would
      // be shut out while the thread sleeps.
      platform::CriticalSectionLock lock(shared->section);
      if (shared->interval_ms != 0 && shared->service_routine != nullptr) {
        log.SetPmpFlags(kPmpFlagServiceEnabled, true);
        const bool due =
            shared->serve_at_once || platform::TickCount() - shared->last_service_tick >= shared->interval_ms;
        // A port held by anyone else means this turn is skipped, not queued.
        const bool served = due && shared->io->Lock(kLockOwnerPlugin, shared->printer_name, 0, 0, nullptr);
        if (served) {
          log.SetPmpCall(kPmpCallService);
          log.SetPmpFlags(kPmpFlagServiceCalled, true);
          // The routine reports failure by returning 0.
          shared->last_service_failed = shared->service_routine(shared->handle) == 0;
          log.SetPmpCall(kPmpCallNone);
          log.SetPmpFlags(kPmpFlagServiceCalled, false);
          // The monitor cannot read the plug-in's exchange; the plug-in says
          // it did its work, as a channel client that disconnects does. One
          // that failed may have left a command half written.
          if (!shared->last_service_failed) shared->io->EndedWhole(kLockOwnerPlugin);
          shared->io->Unlock(kLockOwnerPlugin);
          // Stamped after the routine returns, so the interval runs from the end of a service. A
          // turn that did not get the port is not stamped and stays due.
          shared->StampService();
        }
        // A due turn that found the port taken tries again after one pause, 500 ms by default,
        // rather than after a whole interval.
        wait_ms = due && !served ? pause_ms : PausesUntilDue(*shared, pause_ms);
      }
    }
    // The wait may be infinite, so the stop request has to be able to end it.
    stop.PauseUnlessStopped(wait_ms);
  }
  log.SetPmpFlags(kPmpFlagServiceRunning | kPmpFlagServiceEnabled | kPmpFlagServiceCalled, false);
}

}  // namespace

PluginManager::PluginManager(std::shared_ptr<IoManager> io, std::shared_ptr<LogManager> log)
    : PluginManager(std::move(io), std::move(log), Options{}) {}

PluginManager::PluginManager(std::shared_ptr<IoManager> io, std::shared_ptr<LogManager> log, Options options)
    : shared_(std::make_shared<Shared>()), options_(options) {
  shared_->io = std::move(io);
  shared_->log = std::move(log);
}

PluginManager::~PluginManager() { Stop(); }

bool PluginManager::Start(std::string_view printer_name, std::string_view port_name,
                          const std::filesystem::path& library_path) {
  Shared& s = *shared_;
  {
    // Held from loading to the stamp, so no job call can meet a half-bound plug-in.
    platform::CriticalSectionLock lock(s.section);
    s.printer_name = printer_name;
    s.port_name = port_name;
    if (s.library.Load(library_path)) s.Bind();
    LogManager& log = *s.log;
    if (s.start_monitor != nullptr) {
      // Starts at 0, so a plug-in that leaves it untouched gets no service calls.
      uint32_t seconds = 0;
      log.SetPmpCall(kPmpCallStartMonitor);
      s.handle = s.start_monitor(s.port_name.c_str(), s.printer_name.c_str(), &s, &seconds, PluginPortWrite,
                                 PluginPortRead);
      log.SetPmpCall(kPmpCallNone);
      s.interval_ms = ServiceIntervalFromSeconds(seconds);
    }
    // When both start functions exist both run, and the handle and interval of this one replace
    // those of the first.
    if (s.start_monitor2 != nullptr) {
      uint32_t milliseconds = 0;
      log.SetPmpCall(kPmpCallStartMonitor);
      s.handle = s.start_monitor2(s.port_name.c_str(), s.printer_name.c_str(), &s, &milliseconds, PluginPortWrite,
                                  PluginPortRead);
      log.SetPmpCall(kPmpCallNone);
      s.interval_ms = ServiceIntervalFromMilliseconds(milliseconds);
    }
    if (s.handle == nullptr && (s.start_monitor != nullptr || s.start_monitor2 != nullptr)) {
      // A plug-in that could not start has no handle to take calls: without
      // it the monitor's own defaults (the 60-s cancel rule) apply, instead
      // of answers the plug-in gives to a handle it never made.
      s.Forget();
    }
    s.last_service_failed = false;
    s.StampService();
  }
  // Set before the thread is started, so that Stop still ends and unloads the plug-in when the
  // thread fails to start.
  started_ = true;
  // The thread gets copies of the pointer and the pause and does not capture this, so it never
  // reaches into the manager object.
  std::shared_ptr<Shared> shared = shared_;
  const uint32_t pause = options_.service_pause_ms;
  return thread_.Start([shared, pause](const platform::StopToken& stop) { ServiceLoop(shared, pause, stop); });
}

void PluginManager::Stop() {
  if (!started_) return;
  started_ = false;
  Shared& s = *shared_;
  // Joined before the section is entered, because the thread needs the section to finish its turn.
  // With the default 5000 ms, a thread that ends late and a job call still running can together
  // hold Stop for about twice that; a thread that does not end leaves one try for the section.
  const bool thread_ended = thread_.StopAndJoin(options_.stop_wait_ms);
  // A plug-in call still running holds the section; it is left alone then.
  if (!EnterWithin(s.section, thread_ended ? options_.stop_wait_ms : 0)) return;
  if (s.end_monitor != nullptr && s.handle != nullptr) {
    s.log->SetPmpCall(kPmpCallEndMonitor);
    s.end_monitor(s.handle);
    s.log->SetPmpCall(kPmpCallNone);
  }
  s.Forget();
  // No call can be inside the library now, and none can start: every entry
  // point is forgotten under the section that every call takes.
  s.library.Unload();
  // EnterWithin gave no guard object, so any new exit between there and here must leave the
  // section itself.
  s.section.Leave();
}

int PluginManager::StartDocument(std::string_view printer_name, uint32_t job_id, uint32_t level,
                                 const void* document_info, void* job_printer_handle) {
  Shared& s = *shared_;
  platform::CriticalSectionLock lock(s.section);
  // A string_view need not end in a NUL, which the plug-in's C string needs. The copy lives only
  // until this method returns.
  const std::string printer(printer_name);
  int result = kNoEntryPoint;
  if (s.start_document != nullptr) {
    s.log->SetPmpCall(kPmpCallStartDocument);
    result = s.start_document(s.handle, printer.c_str(), job_id, level, document_info);
    s.log->SetPmpCall(kPmpCallNone);
  }
  if (s.start_document2 != nullptr) {
    s.log->SetPmpCall(kPmpCallStartDocument2);
    result = s.start_document2(s.handle, printer.c_str(), job_id, level, document_info, job_printer_handle);
    s.log->SetPmpCall(kPmpCallNone);
  }
  return result;
}

namespace {

// The caller holds the section, which keeps the entry and the handle valid during the call.
int CallHandleEntry(PluginManager::Shared& s, TwlPmpHandleFunction entry, uint32_t code) {
  if (entry == nullptr) return kNoEntryPoint;
  s.log->SetPmpCall(code);
  const int result = entry(s.handle);
  s.log->SetPmpCall(kPmpCallNone);
  return result;
}

}  // namespace

// The page calls leave the service time alone, unlike CancelQuestion and EndDocument.
int PluginManager::StartPage() {
  Shared& s = *shared_;
  platform::CriticalSectionLock lock(s.section);
  return CallHandleEntry(s, s.start_page, kPmpCallStartPage);
}

int PluginManager::EndPage() {
  Shared& s = *shared_;
  platform::CriticalSectionLock lock(s.section);
  return CallHandleEntry(s, s.end_page, kPmpCallEndPage);
}

int PluginManager::CancelQuestion(uint32_t seconds) {
  Shared& s = *shared_;
  platform::CriticalSectionLock lock(s.section);
  int result = kNoEntryPoint;
  if (s.cancel_document != nullptr) {
    s.log->SetPmpCall(kPmpCallCancelDocument);
    result = s.cancel_document(s.handle, seconds);
    s.log->SetPmpCall(kPmpCallNone);
  }
  // Stamped even without an entry point: with an interval of 5000, a question at tick 20000 puts
  // the next service off to 25000 or later.
  s.StampService();
  return result;
}

int PluginManager::EndDocument() {
  Shared& s = *shared_;
  platform::CriticalSectionLock lock(s.section);
  const int result = CallHandleEntry(s, s.end_document, kPmpCallEndDocument);
  // The thread may wake before the new interval has passed; it then finds the service not due and
  // sleeps through the rest.
  s.StampService();
  return result;
}

// Waits while a plug-in call is running. It is false after a failed start too, since Forget has
// cleared the entries.
bool PluginManager::HasPlugin() const {
  platform::CriticalSectionLock lock(shared_->section);
  return shared_->HasAnyEntry();
}

// Gives the clamped value in use, not the one the plug-in asked for; 0 means no service calls.
uint32_t PluginManager::ServiceIntervalMs() const {
  platform::CriticalSectionLock lock(shared_->section);
  return shared_->interval_ms;
}

}  // namespace twl::pm
