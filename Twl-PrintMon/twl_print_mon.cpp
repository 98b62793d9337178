#include "Twl-PrintMon/twl_print_mon.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "Twl-PrintMon/platform_spooler_access.h"
#include "Twl-PrintMon/plugin_library.h"
#include "Twl-PrintMon/print_monitor.h"
#include "common/print_mon_plugin.h"
#include "platform/core/last_error.h"

namespace {

using platform::spooler::Bool;
using platform::spooler::LanguageMonitor;
using platform::spooler::MonitorHandle;
using platform::spooler::PortMonitorTable;
using twl::pm::PrintMonitor;

std::atomic<PrintMonitor*> the_monitor{nullptr};
std::once_flag monitor_made;

// At the end of the process the records are torn down before the process's
// other state goes, so no record thread runs on into freed statics, and each
// printer's state record is left showing an idle monitor.
void EndMonitor() { delete the_monitor.exchange(nullptr); }

// The monitor lives as long as the spooler process.
PrintMonitor* TheMonitor() {
  std::call_once(monitor_made, [] {
    PrintMonitor::Options options;
    static twl::pm::PlatformSpoolerAccess spooler;
    options.spooler = &spooler;
    // The plug-in lies beside the monitor's own file; a monitor that cannot
    // tell its folder runs without one rather than search for it.
    if (const auto folder = twl::pm::OwnModuleFolder()) options.plugin_path = *folder / twl::pmp::kPluginFileName;
    the_monitor.store(new PrintMonitor(std::move(options)));
    std::atexit(EndMonitor);
  });
  PrintMonitor* monitor = the_monitor.load();
  if (monitor == nullptr) platform::SetLastError(platform::kErrorInvalidHandle);
  return monitor;
}

Bool OpenPortEx(const char* port_name, const char* printer_name, MonitorHandle* out_handle,
                const PortMonitorTable* port_monitor) {
  PrintMonitor* monitor = TheMonitor();
  return monitor != nullptr && monitor->OpenPortEx(port_name, printer_name, out_handle, port_monitor) ? 1 : 0;
}

Bool StartDocPort(MonitorHandle handle, const char* printer_name, uint32_t job_id, uint32_t level,
                  const void* document_info) {
  PrintMonitor* monitor = TheMonitor();
  return monitor != nullptr && monitor->StartDocPort(handle, printer_name, job_id, level, document_info) ? 1 : 0;
}

Bool WritePort(MonitorHandle handle, const uint8_t* bytes, uint32_t count, uint32_t* written) {
  PrintMonitor* monitor = TheMonitor();
  return monitor != nullptr && monitor->WritePort(handle, bytes, count, written) ? 1 : 0;
}

Bool ReadPort(MonitorHandle handle, uint8_t* buffer, uint32_t count, uint32_t* read) {
  PrintMonitor* monitor = TheMonitor();
  return monitor != nullptr && monitor->ReadPort(handle, buffer, count, read) ? 1 : 0;
}

Bool EndDocPort(MonitorHandle handle) {
  PrintMonitor* monitor = TheMonitor();
  return monitor != nullptr && monitor->EndDocPort(handle) ? 1 : 0;
}

Bool ClosePort(MonitorHandle handle) {
  PrintMonitor* monitor = TheMonitor();
  return monitor != nullptr && monitor->ClosePort(handle) ? 1 : 0;
}

LanguageMonitor table = {
    sizeof(platform::spooler::LanguageMonitorTable),
    {
        nullptr,  // EnumPorts
        nullptr,  // OpenPort
        &OpenPortEx,
        &StartDocPort,
        &WritePort,
        &ReadPort,
        &EndDocPort,
        &ClosePort,
        nullptr,  // AddPort
        nullptr,  // AddPortEx
        nullptr,  // ConfigurePort
        nullptr,  // DeletePort
        nullptr,  // GetPrinterDataFromPort
        nullptr,  // SetPortTimeOuts
        nullptr,  // XcvOpenPort
        nullptr,  // XcvDataPort
        nullptr,  // XcvClosePort
    },
};

}  // namespace

extern "C" LanguageMonitor* InitializePrintMonitor() {
  TheMonitor();
  return &table;
}
