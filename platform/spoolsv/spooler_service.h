// The spooler service's work: one job thread per port of the machine's
// printers, kept in step with the printer table, each woken when the queue of
// one of its printers changes; and what the job threads share (the loaded
// language monitors, which job each thread is writing).
//
// Start, RunOnce and Stop are called by the service's main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/spoolsv/monitor_modules.h"
#include "platform/spoolsv/port_worker.h"
#include "platform/spoolsv/queue_events.h"

namespace platform::spoolsv {

class SpoolerService final : public WorkerHost {
 public:
  // `interrupted`: the jobs an earlier instance left unfinished
  // (spooler::RecoverJobsAfterRestart).
  explicit SpoolerService(std::vector<spooler::InterruptedJob> interrupted = {});
  ~SpoolerService() override;
  SpoolerService(const SpoolerService&) = delete;
  SpoolerService& operator=(const SpoolerService&) = delete;

  // Keeps the queue's event and starts a job thread for every port of the
  // printers. False with a log line when the event cannot be made.
  bool Start();

  // Sleeps until a printer's queue changes (then wakes the job threads of
  // its ports), until the printer table changes (then brings the job threads
  // in step with it and wakes them all), until the regular look is due
  // (every 2 s, for changes of processes that may not announce them: when
  // anything was committed to the registry since the last look, the printer
  // table is read again and the job threads whose printers have jobs
  // queued look at them), or until `wake_fd` (-1: none) turns readable.
  void RunOnce(int wake_fd);

  // Stops every job thread, waiting up to `timeout_ms` for all of them
  // together. False when one had to be left behind (the process should then
  // end at once).
  bool Stop(uint32_t timeout_ms);

  std::unique_ptr<PrintRoad> MakeRoad(const std::string& printer, const std::string& port) override;
  bool Claim(uint32_t job_id) override;
  void Release(uint32_t job_id) override;
  std::vector<uint32_t> JobsToAskFirst() override;
  void DocumentStarted(uint32_t job_id) override;

 private:
  // `announced`: the machine's queue event was set, so the printer table is
  // read and every job thread looks at its queue now; else (the regular
  // look) only when the registry changed since the last look, and then the
  // job threads whose printers changed or have jobs queued look.
  void Refresh(bool announced);

  MonitorModules monitors_;
  QueueEvents events_;
  std::chrono::steady_clock::time_point next_refresh_{};
  std::optional<uint64_t> looked_at_;  // the registry's change stamp at the last look
  std::map<std::string, std::unique_ptr<PortWorker>, LessIgnoreCase> workers_;
  PortBindings bindings_;  // what each worker was last given
  std::mutex claims_mutex_;
  std::set<uint32_t> claims_;
  std::set<uint32_t> ask_first_;  // under claims_mutex_
};

}  // namespace platform::spoolsv
