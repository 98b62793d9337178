// The job thread of one port: it opens the port for each printer bound to it
// (through the printer's language monitor, or the port monitor), takes the
// ready jobs of those printers in queue order, and writes each through its
// printer's road: StartDocPort, WritePort chunk by chunk (the rest again after
// a partial write), EndDocPort.
//
// Jobs spooled before a printer's port was opened are kept through a purge of
// the queue that the printer's monitor makes while it opens the port
// (spooler::ScopedQueueKeeper), so they wait and print instead of vanishing.
//
// A job deleted or restarted meanwhile stops being written before its next
// chunk; a restarted one is written again from its start, and a job that
// ends deleted or restarted with a status text from its monitor (its ticket
// was lost or cut) gets a line "job N on PORT: <text>" in the service's log.
// A write that fails marks the job failing and is tried again after a pause,
// until it goes through, the job is deleted, or the service stops, unless the
// monitor refuses it with kErrorPrintCancelled: then the job's writing ends
// there and EndDocPort follows at once. A job the service stops in its
// middle, or that died with the service in its middle, stays queued and is
// written whole after a reset of the printer, as is one that follows a job
// deleted or restarted in its middle, so that it prints alone instead of
// glued to the part the printer already holds. The reset comes once the
// job's document has started (the port is the job's then, and nobody else's
// work is cut by it), right before its first byte. A job whose every byte had
// gone out when the service died is not written again: an empty document
// through its monitor lets the printer say what became of its ticket
// (printed: removed; lost: printed again whole by the monitor's restart; no
// answer: deleted, with the monitor's reason). What an earlier instance left
// of a job is read from the job's row, which keeps it until the job's
// document has started: a start that fails, a stop or another kill before
// then loses nothing of it.
//
// A job waiting for its port inside its monitor's StartDocPort gives up at
// the service's stop (spooler::ScopedStopCheck); it stays queued, unharmed.
//
// A port has one opener at a time. The road of a printer that leaves the
// port (deleted, or moved to another port) is closed at once, and the
// printers waiting for the port try it again right away; a waiting job's
// word on why it waits goes as soon as its printer has the port.
//
// Bind, Wake and RequestStop may be called from any thread; Start and Join by
// the owner.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/thread.h"
#include "platform/spooler/job_queue.h"
#include "platform/spoolsv/print_road.h"

namespace platform::spoolsv {

// What a worker needs of the service around it. Called on the worker's thread.
class WorkerHost {
 public:
  virtual ~WorkerHost() = default;
  // The road of a printer to a port, or null (with a log line) when the
  // printer's monitor cannot be had now.
  virtual std::unique_ptr<PrintRoad> MakeRoad(const std::string& printer, const std::string& port) = 0;
  // Takes a job for this worker; false when another worker has it (a printer
  // with a pool of ports). Release gives it back.
  virtual bool Claim(uint32_t job_id) = 0;
  virtual void Release(uint32_t job_id) = 0;
  // The jobs whose every byte had gone out when an earlier instance ended and
  // whose document has not started since: their printer is asked first,
  // before another holder of the port can print a ticket that the printer's
  // word would be about.
  virtual std::vector<uint32_t> JobsToAskFirst() = 0;
  // The job's document has started on its port: it is no longer one to ask first.
  virtual void DocumentStarted(uint32_t job_id) = 0;
};

// An idle worker sleeps until it is woken (the service wakes it when its
// printers' queues change) or until a port it could not open is due to be
// tried again.
struct WorkerTimings {
  uint32_t retry_pause_ms = 1000;   // after a failed StartDocPort or WritePort
  uint32_t reopen_pause_ms = 5000;  // between attempts at opening a printer's port
  uint32_t stall_pause_ms = 20;     // after a write that took nothing
  uint32_t chunk_size = 4096;       // bytes of the spool file per WritePort call
};

class PortWorker {
 public:
  PortWorker(std::string port, WorkerHost& host, WorkerTimings timings = {});
  ~PortWorker();
  PortWorker(const PortWorker&) = delete;
  PortWorker& operator=(const PortWorker&) = delete;

  bool Start();
  // The printers whose jobs go to this port now.
  void Bind(std::vector<std::string> printers);
  // Looks for jobs at once instead of at the end of the idle wait.
  void Wake();
  void RequestStop();
  // Waits for the thread to end (it closes its roads last); abandons it when
  // it does not end in time and returns false.
  bool Join(uint32_t timeout_ms);

 private:
  enum class Outcome { kDone, kDeleted, kRestarted, kEndedByMonitor, kInterrupted, kUnreadable };

  struct Road {
    std::unique_ptr<PrintRoad> road;
    std::chrono::steady_clock::time_point next_attempt{};
    // The last job's writing stopped in its middle (deleted or restarted):
    // the printer may hold part of it, so the next job begins with a reset.
    bool cut_short = false;
    // Why the road cannot be opened now (empty while it is open or untried):
    // the printer's jobs show it, and the log says it once.
    std::string refusal;
    // While the road is not open, how far its printer's waiting jobs show
    // why: each job once, for the refusal `shown_refusal`, as it is queued
    // or becomes ready, rather than every job again at every pick.
    std::string shown_refusal;
    uint32_t shown_through = 0;    // the jobs queued up to this one were looked at
    std::set<uint32_t> not_ready;  // of those, the ones not ready then: looked at again
    std::set<uint32_t> failing;    // jobs marked failing before their document could start
    std::set<uint32_t> blocked;    // jobs showing why the road is not open
  };

  void Run();
  void SyncRoads();
  std::optional<spooler::QueuedJob> NextJob();
  void ShowWhyJobsWait(const std::string& printer, Road& road);
  static void ClearWhyJobsWait(Road& road);
  bool GiveUpRoad(Road& road);
  std::string Refusal(const std::string& printer) const;
  void AskFirst(const std::string& printer);
  void PrintJob(const spooler::QueuedJob& job);
  Outcome WriteJob(PrintRoad& road, int fd, uint32_t job_id);
  bool Undecided(uint32_t job_id);
  void FinishJob(uint32_t job_id, Outcome outcome, bool only_asked);
  void GiveBack(uint32_t job_id);
  void LogUnwrittenMark(uint32_t job_id, const char* what, uint32_t error) const;
  std::string PortNameForLog() const;
  bool Stopping();
  void Pause(uint32_t ms);
  // Sleeps until woken, or until a road that is not open is to be tried again.
  void WaitForWork();

  const std::string port_;
  WorkerHost& host_;
  const WorkerTimings timings_;
  Thread thread_;

  // Read without the mutex too: a monitor's wait for the port looks at it
  // (spooler::ScopedStopCheck). Set under the mutex, so waits see it.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards the fields below
  std::condition_variable changed_;
  std::vector<std::string> bound_;
  bool woken_ = false;

  // The worker thread's own.
  std::map<std::string, Road, LessIgnoreCase> roads_;
};

}  // namespace platform::spoolsv
