// The port list: building a record when a pair of printer and port is first
// opened, finding it again, and tearing it down when the printer moves to
// another port, when the spooler closes the port of a printer that left it,
// or when the monitor ends.
#include <algorithm>
#include <cstring>

#include "Twl-PrintMon/print_monitor.h"
#include "common/print_mon_info.h"
#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"

namespace twl::pm {
namespace {

using platform::spooler::MonitorHandle;
using platform::spooler::PortMonitorTable;

// Starting values of the settings copy, kept for the logging fields when the
// stored record is unusable and the INI defaults are taken.
DriverSettings InitialSettings() {
  DriverSettings settings{};
  settings.DataLogging = 0;
  settings.DataLoggingDirectory[0] = '\0';
  settings.MaxDataSize = 4;
  settings.MaxLoggingTime = 7;
  return settings;
}

}  // namespace

PrintMonitor::PrintMonitor(Options options) : options_(std::move(options)) {}

PrintMonitor::~PrintMonitor() {
  platform::CriticalSectionLock lock(list_section_);
  while (!list_.empty()) TearDown(list_.front());
  handles_.clear();
}

std::shared_ptr<PortRecord> PrintMonitor::Find(MonitorHandle handle) const {
  platform::CriticalSectionLock lock(list_section_);
  const auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
  return it == handles_.end() ? nullptr : it->second;
}

size_t PrintMonitor::RecordCount() const {
  platform::CriticalSectionLock lock(list_section_);
  return list_.size();
}

bool PrintMonitor::OpenPortEx(const char* port_name, const char* printer_name, MonitorHandle* out_handle,
                              const PortMonitorTable* port_monitor) {
  if (out_handle != nullptr) *out_handle = nullptr;
  if (port_name == nullptr || printer_name == nullptr || out_handle == nullptr) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  platform::CriticalSectionLock lock(list_section_);
  if (port_monitor == nullptr || port_monitor->OpenPort == nullptr || port_monitor->StartDocPort == nullptr ||
      port_monitor->WritePort == nullptr || port_monitor->ReadPort == nullptr || port_monitor->ClosePort == nullptr) {
    platform::SetLastError(platform::kErrorInvalidPrintMonitor);
    return false;
  }
  for (const std::shared_ptr<PortRecord>& record : list_) {
    if (platform::EqualsIgnoreCase(record->printer_name, printer_name) &&
        platform::EqualsIgnoreCase(record->port_name, port_name)) {
      *out_handle = reinterpret_cast<MonitorHandle>(record->id);
      return true;
    }
  }
  for (;;) {
    const auto other = std::find_if(list_.begin(), list_.end(), [&](const std::shared_ptr<PortRecord>& record) {
      return platform::EqualsIgnoreCase(record->printer_name, printer_name);
    });
    if (other == list_.end()) break;
    TearDown(*other);
  }
  options_.spooler->ClearQueue(printer_name);
  std::shared_ptr<PortRecord> record = Build(printer_name, port_name, *port_monitor);
  if (record == nullptr) {
    platform::SetLastError(platform::kErrorOpenFailed);
    return false;
  }
  record->log->SetPrintFlags(kPrintFlagPortOpen, true);
  *out_handle = reinterpret_cast<MonitorHandle>(record->id);
  record->log->SetPrintEvent(kPrintEventNone);
  return true;
}

std::shared_ptr<PortRecord> PrintMonitor::Build(std::string_view printer_name, std::string_view port_name,
                                                const PortMonitorTable& port_monitor) {
  auto record = std::make_shared<PortRecord>();
  record->id = next_id_++;
  record->port_name = port_name;
  record->printer_name = printer_name;
  list_.insert(list_.begin(), record);
  handles_[record->id] = record;

  options_.spooler->ClearStatusWord(record->printer_name);
  record->settings = InitialSettings();
  options_.spooler->ReadSettings(record->printer_name, record->settings);

  record->log = std::make_shared<LogManager>(options_.spooler, options_.clock);
  record->log->Begin(record->printer_name, record->port_name, record->settings);
  record->log->SetPrintEvent(kPrintEventOpeningPort);

  bool built = true;
  record->io = std::make_shared<IoManager>(*record->log);
  built = record->io->Start(record->printer_name, record->port_name, port_monitor);
  if (built && options_.make_pipe_server) {
    record->pipe_server = options_.make_pipe_server(*record);
    built = record->pipe_server != nullptr && record->pipe_server->Start();
  }
  if (built && options_.make_status_inquiry) {
    record->status_inquiry = options_.make_status_inquiry(*record);
    built = record->status_inquiry != nullptr && record->status_inquiry->Start();
  }
  if (built) {
    record->plugin = std::make_unique<PluginManager>(record->io, record->log, options_.plugin);
    built = record->plugin->Start(record->printer_name, record->port_name, options_.plugin_path);
  }
  if (!built) {
    TearDown(record);
    return nullptr;
  }
  return record;
}

void PrintMonitor::TearDown(const std::shared_ptr<PortRecord>& record) {
  // Keep the record alive through the tear-down, whatever the list holds.
  const std::shared_ptr<PortRecord> keep = record;
  if (keep->log) keep->log->SetPrintFlags(kPrintFlagPortOpen, false);
  if (keep->pipe_server) keep->pipe_server->Stop();
  if (keep->status_inquiry) keep->status_inquiry->Stop();
  if (keep->plugin) keep->plugin->Stop();
  if (keep->io) keep->io->Close();
  if (keep->log) keep->log->End();
  list_.erase(std::remove(list_.begin(), list_.end(), keep), list_.end());
  // A job call under way finishes first; a document it leaves open keeps the
  // record reachable until that document ends, so the spooler's job thread
  // never meets a freed record.
  platform::CriticalSectionLock job(keep->job_section);
  keep->retired = true;
  if (!keep->document_open) handles_.erase(keep->id);
}

bool PrintMonitor::ClosePort(MonitorHandle handle) {
  const std::shared_ptr<PortRecord> record = Find(handle);
  if (record == nullptr) {
    platform::SetLastError(handle == nullptr ? platform::kErrorInvalidParameter : platform::kErrorInvalidHandle);
    return false;
  }
  record->log->SetPrintEvent(kPrintEventClosingPort);
  // A printer that still prints to the port keeps its record, managers and
  // threads for the life of the spooler. One that was deleted, or moved to
  // another port, is never opened on this port again: its record would hold
  // the port, and the printer's line, from a queue waiting for them.
  if (!options_.spooler->PrinterUsesPort(record->printer_name, record->port_name)) {
    platform::CriticalSectionLock lock(list_section_);
    // (unless an open of the printer on its new port tore it down already)
    if (std::find(list_.begin(), list_.end(), record) != list_.end()) TearDown(record);
    return true;
  }
  record->log->SetPrintEvent(kPrintEventNone);
  return true;
}

}  // namespace twl::pm
