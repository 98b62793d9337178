#include "platform/spoolsv/port_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/core/last_error.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spoolsv/service_log.h"

namespace platform::spoolsv {

using spooler::QueuedJob;

PortWorker::PortWorker(std::string port, WorkerHost& host, WorkerTimings timings)
    : port_(std::move(port)), host_(host), timings_(timings) {}

PortWorker::~PortWorker() {
  RequestStop();
  Join(kInfinite);
}

bool PortWorker::Start() {
  return thread_.Start([this](const StopToken&) { Run(); });
}

void PortWorker::Bind(std::vector<std::string> printers) {
  std::lock_guard lock(mutex_);
  bound_ = std::move(printers);
}

void PortWorker::Wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  changed_.notify_one();
}

void PortWorker::RequestStop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  changed_.notify_one();
}

bool PortWorker::Join(uint32_t timeout_ms) {
  if (!thread_.Joinable()) return true;
  if (thread_.Join(timeout_ms)) return true;
  Log("job thread of port %s did not end in time; left behind", port_.c_str());
  thread_.Abandon();
  return false;
}

bool PortWorker::Stopping() { return stop_.load(); }

void PortWorker::Pause(uint32_t ms) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void PortWorker::WaitForWork() {
  std::optional<std::chrono::steady_clock::time_point> retry;
  for (const auto& [printer, road] : roads_) {
    if (road.road && road.road->IsOpen()) continue;
    retry = retry ? std::min(*retry, road.next_attempt) : road.next_attempt;
  }
  std::unique_lock lock(mutex_);
  const auto woken = [this] { return stop_.load() || woken_; };
  if (retry) {
    changed_.wait_until(lock, *retry, woken);
  } else {
    changed_.wait(lock, woken);
  }
  woken_ = false;
}

void PortWorker::Run() {
  while (!Stopping()) {
    SyncRoads();
    const std::optional<QueuedJob> job = NextJob();
    if (!job) {
      WaitForWork();
      continue;
    }
    PrintJob(*job);
  }
  for (auto& [printer, road] : roads_) {
    if (road.road) road.road->Close();
  }
  roads_.clear();
}

// Opens the road of every printer bound to the port (the language monitor
// sets up its port record now, not at the first job), trying a refused one
// again after a pause. The road of a printer that left the port (deleted, or
// moved to another port) is closed, so that its monitor lets the port go;
// the printers waiting for the port then try it at once.
void PortWorker::SyncRoads() {
  std::vector<std::string> bound;
  {
    std::lock_guard lock(mutex_);
    bound = bound_;
  }
  bool freed = false;
  for (auto it = roads_.begin(); it != roads_.end();) {
    const bool still = std::any_of(bound.begin(), bound.end(),
                                   [&](const std::string& printer) { return EqualsIgnoreCase(printer, it->first); });
    if (still) {
      ++it;
      continue;
    }
    freed = GiveUpRoad(it->second) || freed;
    it = roads_.erase(it);
  }
  const auto now = std::chrono::steady_clock::now();
  for (const std::string& printer : bound) {
    Road& road = roads_[printer];
    if ((road.road && road.road->IsOpen()) || (now < road.next_attempt && !freed)) continue;
    road.next_attempt = now + std::chrono::milliseconds(timings_.reopen_pause_ms);
    if (!road.road) road.road = host_.MakeRoad(printer, port_);
    if (!road.road) continue;
    // A monitor that purges the queue as it opens the port would take the
    // jobs that were spooled before the port was open.
    bool opened = false;
    {
      spooler::ScopedQueueKeeper keeper(printer);
      opened = road.road->Open();
      // A refused opening is tried again and again while another queue holds
      // the port: only the one that opened it kept anything through it.
      if (opened && keeper.kept_jobs() > 0) {
        Log("printer \"%s\": %u queued job(s) kept through the opening of port %s", printer.c_str(),
            keeper.kept_jobs(), port_.c_str());
      }
    }
    if (opened) {
      if (!road.refusal.empty()) Log("port %s opened for printer \"%s\"", port_.c_str(), printer.c_str());
      road.refusal.clear();
      // Its jobs no longer wait for the port.
      ClearWhyJobsWait(road);
      AskFirst(printer);
    } else {
      std::string refusal = Refusal(printer);
      if (refusal != road.refusal) Log("printer \"%s\": %s", printer.c_str(), refusal.c_str());
      road.refusal = std::move(refusal);
    }
  }
}

// The printer left the port: its road gives the port back to the monitor,
// and what its jobs show of waiting for this port is taken back (a printer
// moved to another port prints them there). True when the road had the port.
bool PortWorker::GiveUpRoad(Road& road) {
  ClearWhyJobsWait(road);
  if (!road.road) return false;
  const bool had_port = road.road->IsOpen();
  road.road->Close();
  return had_port;
}

// The marks of a printer's jobs that said why they wait for the port.
void PortWorker::ClearWhyJobsWait(Road& road) {
  for (const uint32_t id : road.blocked) spooler::ClearJobBlocked(id);
  for (const uint32_t id : road.failing) spooler::MarkJobError(id, false);
  road.blocked.clear();
  road.failing.clear();
}

// The moment the port is open the printer's word on a job the last instance
// left after its last byte still concerns that job's ticket: a channel
// client or another job printing first would make "the last printout" theirs.
void PortWorker::AskFirst(const std::string& printer) {
  for (const uint32_t id : host_.JobsToAskFirst()) {
    std::optional<QueuedJob> job = spooler::ReadyJob(id);
    if (!job || !EqualsIgnoreCase(job->printer, printer) || !host_.Claim(id)) continue;
    PrintJob(*job);
  }
}

// Why the port cannot be opened for `printer`, as the user needs to hear it:
// a port has one opener at a time, so while another printer's queue has it
// the printer's jobs wait for that queue to go.
std::string PortWorker::Refusal(const std::string& printer) const {
  const uint32_t error = GetLastError();
  for (const auto& [other, road] : roads_) {
    if (!EqualsIgnoreCase(other, printer) && road.road && road.road->IsOpen()) {
      return "port " + port_ + " is held by the queue of printer \"" + other +
             "\"; a port serves one printer's queue at a time";
    }
  }
  return "port " + port_ + " cannot be opened (error " + std::to_string(error) + ")";
}

// The oldest ready job of the printers whose road is open, read from the
// head of their queues: a pick costs the same however many jobs wait.
std::optional<QueuedJob> PortWorker::NextJob() {
  std::vector<std::string> open;
  for (auto& [printer, road] : roads_) {
    if (road.road && road.road->IsOpen()) {
      open.push_back(printer);
    } else {
      ShowWhyJobsWait(printer, road);
    }
  }
  spooler::ReadyJobReader ready(open);
  while (std::optional<QueuedJob> job = ready.Next()) {
    if (host_.Claim(job->id)) return job;
  }
  return std::nullopt;
}

// The port cannot be opened for the printer now: each of its ready jobs
// waits, and shows why.
void PortWorker::ShowWhyJobsWait(const std::string& printer, Road& road) {
  if (road.shown_refusal != road.refusal) {
    // A new reason, which every waiting job is to show.
    road.shown_refusal = road.refusal;
    road.shown_through = 0;
    road.not_ready.clear();
  }
  // (A job marked for an earlier reason shows the new one instead.)
  const auto show = [&road](uint32_t job_id) {
    if (road.refusal.empty()) {
      if (road.failing.insert(job_id).second) spooler::MarkJobError(job_id, true);
    } else {
      road.blocked.insert(job_id);
      spooler::MarkJobBlocked(job_id, road.refusal);
    }
  };
  for (auto it = road.not_ready.begin(); it != road.not_ready.end();) {
    const bool ready = spooler::ReadyJob(*it).has_value();
    if (ready) show(*it);
    it = ready || spooler::JobIsDeleted(*it) ? road.not_ready.erase(it) : std::next(it);
  }
  spooler::ReadyJobReader waiting({printer}, road.shown_through);
  while (const std::optional<QueuedJob> job = waiting.Next()) show(job->id);
  road.not_ready.insert(waiting.passed_over().begin(), waiting.passed_over().end());
  road.shown_through = waiting.last_met();
}

void PortWorker::PrintJob(const QueuedJob& job) {
  Road& entry = roads_.find(job.printer)->second;
  PrintRoad& road = *entry.road;
  if (!spooler::MarkJobPrinting(job.id, true)) {  // deleted meanwhile
    host_.Release(job.id);
    return;
  }
  std::string refused;
  const int fd = spooler::OpenSpoolFile(job.id, refused);
  if (fd < 0) {
    // A job whose data is gone, or is not a file, can never be printed.
    if (!spooler::JobIsDeleted(job.id)) Log("job %u: %s; removed", job.id, refused.c_str());
    spooler::RemoveJob(job.id);
    host_.Release(job.id);
    return;
  }
  // What an earlier instance left of the job stays in its row until the
  // job's document has started.
  const std::optional<spooler::Interruption> interruption = spooler::ReadInterruption(job.id);
  // Every byte had gone out: the printer, not a reprint, decides. A reset
  // now would take from it what it knows of the ticket.
  const bool only_ask = interruption == spooler::Interruption::kAfterTheLastByte;
  const bool interrupted = interruption == spooler::Interruption::kInTheMiddle;
  const spooler::DocInfo1 document{job.document.c_str(), nullptr, job.datatype.c_str()};
  bool started = false;
  {
    // The monitor may wait for the port (another owner holds it); the
    // service's stop ends that wait.
    const spooler::ScopedStopCheck stop_check(stop_);
    started = road.StartDoc(job.id, document);
  }
  if (!started) {
    const uint32_t error = GetLastError();
    ::close(fd);
    if (Stopping()) {
      Log("job %u: not started on port %s, as the service stops; it stays queued", job.id, port_.c_str());
    } else if (!spooler::JobIsDeleted(job.id)) {
      // (One deleted while it waited, with its printer perhaps, leaves the
      // queue below instead.)
      Log("job %u: the document could not be started on port %s (error %u); tried again later", job.id,
          port_.c_str(), error);
      if (entry.failing.insert(job.id).second) spooler::MarkJobError(job.id, true);
    }
    GiveBack(job.id);
    host_.Release(job.id);
    Pause(timings_.retry_pause_ms);
    return;
  }
  host_.DocumentStarted(job.id);
  if (entry.failing.erase(job.id) > 0) spooler::MarkJobError(job.id, false);

  if (interrupted || (entry.cut_short && !only_ask)) {
    // Whatever of the job (or of the one before, deleted or restarted in its
    // middle) reached the printer before is dropped, with a command it may
    // hold half received. The port is the job's now, so the reset cuts
    // nobody else's work, and the job's first byte follows it.
    entry.cut_short = false;
    if (road.ResetPrinter()) {
      Log(interrupted ? "job %u: printer on port %s reset before the job is written again"
                      : "job %u: printer on port %s reset, as the job before it stopped in its middle",
          job.id, port_.c_str());
    } else {
      Log("job %u: printer on port %s could not be reset (error %u)", job.id, port_.c_str(), GetLastError());
    }
    // Written whole from here: a kill in its middle marks it cut short again.
    if (interrupted && !spooler::MarkJobCutShort(job.id, false)) {
      LogUnwrittenMark(job.id, "the printer holds none of it now", GetLastError());
    }
  }
  if (only_ask) {
    Log("job %u: all of it had gone to port %s when the service ended; the printer is asked what became of its "
        "ticket",
        job.id, port_.c_str());
  }
  const Outcome outcome = only_ask ? Outcome::kDone : WriteJob(road, fd, job.id);
  entry.cut_short = outcome == Outcome::kDeleted || outcome == Outcome::kRestarted;
  // From here only the printer knows whether the ticket came out: a service
  // that ends now asks it at the next start instead of writing the job again.
  if (outcome == Outcome::kDone && !only_ask && !spooler::MarkJobAllWritten(job.id)) {
    LogUnwrittenMark(job.id, "all of it went to the port", GetLastError());
  }
  {
    // The monitor may wait for a stopped printer's answer on the job's
    // ticket; the service's stop ends that wait, and the job stays queued.
    const spooler::ScopedStopCheck stop_check(stop_);
    road.EndDoc();
  }
  ::close(fd);
  if (outcome == Outcome::kDone && road.ReportsJobEnd() && Stopping() && Undecided(job.id)) {
    // Written whole, its ticket's fate still to come from the printer: the
    // next start asks it, as after a kill.
    Log("job %u: its printer on port %s was still stopped when the service stopped; it stays queued and the "
        "printer is asked at the next start",
        job.id, port_.c_str());
    GiveBack(job.id);
    host_.Release(job.id);
    return;
  }
  switch (outcome) {
    case Outcome::kInterrupted:
      // Written whole by the next start of the service, after a reset: the
      // printer may hold part of it. Without the mark it stays marked
      // printing, which the next start takes as cut in its middle too.
      if (spooler::MarkJobCutShort(job.id, true)) {
        GiveBack(job.id);
      } else {
        LogUnwrittenMark(job.id, "it stopped in its middle", GetLastError());
      }
      break;
    case Outcome::kUnreadable:
      Log("job %u: the spool file cannot be read; removed", job.id);
      spooler::RemoveJob(job.id);
      break;
    case Outcome::kDone:
    case Outcome::kDeleted:
    case Outcome::kRestarted:
    case Outcome::kEndedByMonitor: FinishJob(job.id, outcome, only_ask); break;
  }
  host_.Release(job.id);
}

// After EndDocPort: its monitor neither reported the job sent to the
// printer nor ended it (deleted or restarted).
bool PortWorker::Undecided(uint32_t job_id) {
  const spooler::JobControlState state = spooler::ReadJobControl(job_id);
  return !state.deleted && !state.restart && !state.sent_to_printer;
}

// After EndDocPort: the job leaves the queue, unless job control restarted
// it (its monitor found its ticket lost, or somebody asked). What the monitor
// said of a job that did not print goes into the log with the job's number.
void PortWorker::FinishJob(uint32_t job_id, Outcome outcome, bool only_asked) {
  const spooler::JobControlState state = spooler::ReadJobControl(job_id);
  const std::string port = PortNameForLog();
  if (!state.deleted && state.restart) {
    if (!state.status_text.empty()) Log("job %u on %s: %s", job_id, port.c_str(), state.status_text.c_str());
    if (!spooler::RequeueRestartedJob(job_id)) {
      // Left marked, it is taken up by the next start of the service.
      LogUnwrittenMark(job_id, "its restart is taken back", GetLastError());
    } else if (spooler::JobIsDeleted(job_id)) {
      spooler::RemoveJob(job_id);  // deleted meanwhile: see GiveBack
    }
    return;
  }
  if (!state.status_text.empty() && (state.deleted || outcome == Outcome::kEndedByMonitor)) {
    Log("job %u on %s: %s", job_id, port.c_str(), state.status_text.c_str());
  } else if (outcome == Outcome::kEndedByMonitor) {
    Log("job %u on %s: the printer's monitor stopped writing it; removed", job_id, port.c_str());
  } else if (only_asked && !state.deleted) {
    Log("job %u on %s: the printer reports its ticket printed; not printed again", job_id, port.c_str());
  }
  spooler::RemoveJob(job_id);
}

// A mark of the job's row that the registry refused: what the service knows
// of the job then differs from what its next start will read.
void PortWorker::LogUnwrittenMark(uint32_t job_id, const char* what, uint32_t error) const {
  Log("job %u: cannot record in its row that %s (error %u)", job_id, what, error);
}

// Gives a job back to the queue unprinted. One deleted meanwhile leaves the
// queue now: its deletion left that to the service while it was printing.
void PortWorker::GiveBack(uint32_t job_id) {
  spooler::MarkJobPrinting(job_id, false);
  if (spooler::JobIsDeleted(job_id)) spooler::RemoveJob(job_id);
}

// "COM1:" is COM1 in a line that puts its own colon after the port.
std::string PortWorker::PortNameForLog() const {
  return port_.ends_with(':') ? port_.substr(0, port_.size() - 1) : port_;
}

PortWorker::Outcome PortWorker::WriteJob(PrintRoad& road, int fd, uint32_t job_id) {
  std::vector<uint8_t> chunk(timings_.chunk_size);
  bool failing = false;
  for (;;) {
    ssize_t count = 0;
    do {
      count = ::read(fd, chunk.data(), chunk.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) return Outcome::kUnreadable;
    if (count == 0) break;
    uint32_t offset = 0;
    while (offset < static_cast<uint32_t>(count)) {
      if (Stopping()) return Outcome::kInterrupted;
      const spooler::JobControlState control = spooler::ReadJobControl(job_id);
      if (control.deleted) return Outcome::kDeleted;
      if (control.restart) return Outcome::kRestarted;
      const uint32_t left = static_cast<uint32_t>(count) - offset;
      uint32_t written = 0;
      const bool ok = road.Write(chunk.data() + offset, left, &written);
      offset += std::min(written, left);
      if (!ok) {
        // The monitor gave the job up (its printer lost the link in the
        // middle of it): nothing more of it is written, and EndDocPort
        // decides what becomes of it.
        if (GetLastError() == kErrorPrintCancelled) return Outcome::kEndedByMonitor;
        if (!failing) {
          Log("job %u: writing to port %s failed (error %u); retrying", job_id, port_.c_str(), GetLastError());
          spooler::MarkJobError(job_id, true);
          failing = true;
        }
        Pause(timings_.retry_pause_ms);
        continue;
      }
      if (failing) {
        spooler::MarkJobError(job_id, false);
        failing = false;
      }
      if (written == 0) Pause(timings_.stall_pause_ms);
    }
  }
  return Outcome::kDone;
}

}  // namespace platform::spoolsv
