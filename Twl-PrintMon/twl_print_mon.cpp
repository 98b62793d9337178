#include "Twl-PrintMon/twl_print_mon.h"

#include <mutex>

#include "Twl-PrintMon/platform_spooler_access.h"
#include "Twl-PrintMon/plugin_library.h"
#include "Twl-PrintMon/print_monitor.h"
#include "common/print_mon_plugin.h"

namespace {

using platform::spooler::Bool;
using platform::spooler::LanguageMonitor;
using platform::spooler::MonitorHandle;
using platform::spooler::PortMonitorTable;
using twl::pm::PrintMonitor;

// The monitor lives as long as the spooler process: its port records and
// their threads end with the process, as the spooler ends them.
PrintMonitor* TheMonitor() {
  static PrintMonitor* const monitor = [] {
    PrintMonitor::Options options;
    options.spooler = new twl::pm::PlatformSpoolerAccess;
    // The plug-in lies beside the monitor's own file; a monitor that cannot
    // tell its folder runs without one rather than search for it.
    if (const auto folder = twl::pm::OwnModuleFolder()) options.plugin_path = *folder / twl::pmp::kPluginFileName;
    return new PrintMonitor(std::move(options));
  }();
  return monitor;
}

Bool OpenPortEx(const char* port_name, const char* printer_name, MonitorHandle* out_handle,
                const PortMonitorTable* port_monitor) {
  return TheMonitor()->OpenPortEx(port_name, printer_name, out_handle, port_monitor) ? 1 : 0;
}

Bool StartDocPort(MonitorHandle handle, const char* printer_name, uint32_t job_id, uint32_t level,
                  const void* document_info) {
  return TheMonitor()->StartDocPort(handle, printer_name, job_id, level, document_info) ? 1 : 0;
}

Bool WritePort(MonitorHandle handle, const uint8_t* bytes, uint32_t count, uint32_t* written) {
  return TheMonitor()->WritePort(handle, bytes, count, written) ? 1 : 0;
}

Bool ReadPort(MonitorHandle handle, uint8_t* buffer, uint32_t count, uint32_t* read) {
  return TheMonitor()->ReadPort(handle, buffer, count, read) ? 1 : 0;
}

Bool EndDocPort(MonitorHandle handle) { return TheMonitor()->EndDocPort(handle) ? 1 : 0; }

Bool ClosePort(MonitorHandle handle) { return TheMonitor()->ClosePort(handle) ? 1 : 0; }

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
