#include "platform/spoolsv/spooler_service.h"

#include <algorithm>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/portmon/port_monitor.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/job_queue.h"
#include "platform/spooler/printers.h"
#include "platform/spoolsv/service_log.h"

namespace platform::spoolsv {
namespace {

constexpr uint32_t kRefreshIntervalMs = 2000;

// One information block of the spooler, read in its two steps.
template <typename Call>
std::vector<uint8_t> ReadBlock(Call call) {
  uint32_t needed = 0;
  if (call(nullptr, 0, &needed)) return {};
  if (GetLastError() != kErrorInsufficientBuffer) return {};
  std::vector<uint8_t> block(needed);
  if (!call(block.data(), needed, &needed)) return {};
  return block;
}

// The printers of each port, from the printer table. The light level: a
// look every few seconds at each printer's device mode and jobs would cost
// more than everything else the idle service does.
PortBindings PrintersByPort() {
  PortBindings ports;
  uint32_t returned = 0;
  const std::vector<uint8_t> block = ReadBlock([&](uint8_t* buffer, uint32_t size, uint32_t* needed) {
    return spooler::EnumPrinters(spooler::kPrinterEnumLocal, nullptr, 5, buffer, size, needed, &returned);
  });
  const auto* printers = reinterpret_cast<const spooler::PrinterInfo5*>(block.data());
  for (uint32_t i = 0; i < returned && !block.empty(); ++i) {
    for (const std::string& port : spooler::PrinterPorts(printers[i].port_name)) {
      ports[port].push_back(printers[i].printer_name);
    }
  }
  // A port has one opener at a time: of the printers that share one, the
  // oldest opens it first, so the queue that was there keeps printing when
  // another is added on its port and the service starts again.
  for (auto& [port, names] : ports) {
    if (names.size() < 2) continue;
    std::vector<std::pair<uint64_t, std::string>> aged;
    for (std::string& name : names) aged.emplace_back(spooler::PrinterAddedAt(name), std::move(name));
    std::stable_sort(aged.begin(), aged.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    names.clear();
    for (auto& [added, name] : aged) names.push_back(std::move(name));
  }
  return ports;
}

}  // namespace

SpoolerService::~SpoolerService() { Stop(kInfinite); }

bool SpoolerService::Start() {
  if (!events_.Start()) {
    Log("cannot make the queue's event (error %u)", GetLastError());
    return false;
  }
  Refresh(true);
  return true;
}

void SpoolerService::RunOnce(int wake_fd) {
  const auto until_look = std::chrono::ceil<std::chrono::milliseconds>(next_refresh_ - std::chrono::steady_clock::now());
  const auto wait_ms = static_cast<uint32_t>(std::clamp<int64_t>(until_look.count(), 0, kRefreshIntervalMs));
  const QueueEvents::Changes changes = events_.Wait(wait_ms, wake_fd);
  for (const std::string& port : changes.ports) {
    if (const auto worker = workers_.find(port); worker != workers_.end()) worker->second->Wake();
  }
  // Processes that may not set an event are seen at the next regular look.
  const auto now = std::chrono::steady_clock::now();
  if (changes.everything || now >= next_refresh_) Refresh(changes.everything);
}

bool SpoolerService::Stop(uint32_t timeout_ms) {
  for (auto& [port, worker] : workers_) worker->RequestStop();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool all_ended = true;
  for (auto& [port, worker] : workers_) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const uint32_t wait_ms =
        timeout_ms == kInfinite ? kInfinite : static_cast<uint32_t>(std::clamp<int64_t>(left.count(), 0, timeout_ms));
    if (!worker->Join(wait_ms)) {
      // Its thread still uses the worker: it must outlive the thread.
      static_cast<void>(worker.release());
      all_ended = false;
    }
  }
  workers_.clear();
  return all_ended;
}

void SpoolerService::Refresh(bool announced) {
  next_refresh_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRefreshIntervalMs);
  // Nothing committed since the last look: the printers and queues are as they were.
  const std::optional<uint64_t> stamp = registry::MachineChangeStamp();
  if (!announced && stamp && stamp == looked_at_) return;
  looked_at_ = stamp;
  auto ports = PrintersByPort();
  for (const spooler::DeletedPrinter& printer : spooler::TakeDeletedPrinters()) {
    Log("printer \"%s\": deleted with %u queued job(s)", printer.name.c_str(), printer.jobs);
  }
  for (auto& [port, printers] : ports) {
    if (workers_.count(port)) continue;
    auto worker = std::make_unique<PortWorker>(port, *this);
    if (!worker->Start()) {
      Log("cannot start the job thread of port %s (error %u)", port.c_str(), GetLastError());
      continue;
    }
    Log("job thread of port %s started", port.c_str());
    workers_.emplace(port, std::move(worker));
  }
  for (auto& [port, worker] : workers_) {
    const auto bound = ports.find(port);
    std::vector<std::string> printers = bound == ports.end() ? std::vector<std::string>() : std::move(bound->second);
    std::vector<std::string>& known = bindings_[port];
    const bool rebound = printers != known;
    if (rebound) {
      known = printers;
      worker->Bind(std::move(printers));
    }
    // Unannounced, a change may have queued a job: a job thread whose
    // printers have none sleeps on.
    const bool queued = !announced && !rebound &&
                        std::any_of(known.begin(), known.end(),
                                    [](const std::string& printer) { return spooler::HasQueuedJobs(printer); });
    if (announced || rebound || queued) worker->Wake();
  }
  events_.Follow(bindings_);
}

std::unique_ptr<PrintRoad> SpoolerService::MakeRoad(const std::string& printer, const std::string& port) {
  spooler::ScopedPrinter handle(printer.c_str(), spooler::PrinterAccess::kUse);
  const std::vector<uint8_t> block = handle ? ReadBlock([&](uint8_t* buffer, uint32_t size, uint32_t* needed) {
    return spooler::GetPrinterDriver(handle.get(), nullptr, 3, buffer, size, needed);
  })
                                            : std::vector<uint8_t>();
  if (block.empty()) {
    Log("printer \"%s\": its driver cannot be read (error %u)", printer.c_str(), GetLastError());
    return nullptr;
  }
  const auto& driver = *reinterpret_cast<const spooler::DriverInfo3*>(block.data());
  const spooler::PortMonitorTable* ports = portmon::LocalPortMonitor();
  if (*driver.monitor_name == '\0') return MakePortMonitorRoad(ports, port, printer);
  const spooler::LanguageMonitorTable* monitor = monitors_.Get(driver.monitor_name);
  if (!monitor) return nullptr;
  return MakeLanguageMonitorRoad(monitor, ports, port, printer);
}

SpoolerService::SpoolerService(std::vector<spooler::InterruptedJob> interrupted) {
  for (const spooler::InterruptedJob& job : interrupted) {
    if (job.when == spooler::Interruption::kAfterTheLastByte) ask_first_.insert(job.id);
  }
}

std::vector<uint32_t> SpoolerService::JobsToAskFirst() {
  std::lock_guard lock(claims_mutex_);
  return {ask_first_.begin(), ask_first_.end()};
}

void SpoolerService::DocumentStarted(uint32_t job_id) {
  std::lock_guard lock(claims_mutex_);
  ask_first_.erase(job_id);
}

bool SpoolerService::Claim(uint32_t job_id) {
  std::lock_guard lock(claims_mutex_);
  return claims_.insert(job_id).second;
}

void SpoolerService::Release(uint32_t job_id) {
  std::lock_guard lock(claims_mutex_);
  claims_.erase(job_id);
}

}  // namespace platform::spoolsv
