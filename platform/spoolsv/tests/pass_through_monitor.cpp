// Test fixture: the smallest language monitor that the service can load. It
// hands every call straight to the port monitor the service gives it,
// opening the port for each document, and notes what it was asked in
// `pass-through.log` of the machine root, so tests see that jobs took the
// road through a language monitor. With TWL_PASS_THROUGH_PURGE_AT_OPEN set
// in the service's environment it purges the printer's queue as it opens a
// port, as the product's monitor does when it builds a port record; with
// TWL_PASS_THROUGH_ONE_OPENER set it refuses to open a port that a record of
// another printer has open, as the product's does.
//
// Files a test puts into the machine root steer it, the way a real printer's
// port would behave:
//   pass-through.port-held     StartDocPort waits for it to go (another owner
//                              holds the port), trying every 10 ms and
//                              opening the job's printer before each try;
//                              gives up after 60 s, or at once when the
//                              printer cannot be opened
//   pass-through.refuse-start  the next StartDocPort fails at once (as after
//                              such a wait) and takes the file away
//   pass-through.hold-end      EndDocPort waits for it to go (the printer's
//                              word on the ticket is slow), at most 60 s
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/last_error.h"
#include "platform/spooler/monitor_interface.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/printers.h"

namespace {

using platform::spooler::Bool;
using platform::spooler::CommTimeouts;
using platform::spooler::LanguageMonitor;
using platform::spooler::MonitorHandle;
using platform::spooler::PortHandle;
using platform::spooler::PortMonitorTable;

// Short write time-outs, so a printer that stops reading gives partial
// writes and the service gets to look at its job between them.
constexpr CommTimeouts kTimeouts = {0, 0, 0, 0, 200};

struct Port {
  const PortMonitorTable* ports;
  std::string port_name;
  std::string printer_name;
  PortHandle open = nullptr;
};

constexpr auto kLongestWait = std::chrono::seconds(60);

std::filesystem::path RootFile(const char* name) {
  const char* root = std::getenv("TWL_MACHINE_ROOT");
  return root ? std::filesystem::path(root) / name : std::filesystem::path();
}

bool Exists(const char* name) {
  std::error_code ignored;
  return std::filesystem::exists(RootFile(name), ignored);
}

// The ports that a record has open, and for which printer.
std::mutex open_ports_mutex;
std::map<std::string, std::string> open_ports;

void Note(const std::string& line) {
  const char* root = std::getenv("TWL_MACHINE_ROOT");
  if (!root) return;
  const std::string path = std::string(root) + "/pass-through.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t ignored = ::write(fd, text.data(), text.size());
  ::close(fd);
}

Bool OpenPortEx(const char* port_name, const char* printer_name, MonitorHandle* out_handle,
                const PortMonitorTable* ports) {
  if (!port_name || !printer_name || !out_handle || !ports || !ports->OpenPort || !ports->WritePort) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return 0;
  }
  if (std::getenv("TWL_PASS_THROUGH_PURGE_AT_OPEN")) {
    platform::spooler::ScopedPrinter printer(printer_name, platform::spooler::PrinterAccess::kFull);
    const bool purged = printer && platform::spooler::SetPrinter(printer.get(), 0, nullptr,
                                                                 platform::spooler::kPrinterControlPurge);
    Note(std::string(purged ? "purged " : "cannot purge ") + printer_name);
  }
  if (std::getenv("TWL_PASS_THROUGH_ONE_OPENER")) {
    std::lock_guard lock(open_ports_mutex);
    const auto held = open_ports.find(port_name);
    if (held != open_ports.end() && held->second != printer_name) {
      Note(std::string("refused open ") + port_name + " " + printer_name);
      platform::SetLastError(platform::kErrorBusy);
      return 0;
    }
    open_ports[port_name] = printer_name;
  }
  *out_handle = new Port{ports, port_name, printer_name};
  Note(std::string("open ") + port_name + " " + printer_name);
  return 1;
}

// Waits while the port is held by another owner, as a monitor does: false
// (kErrorBusy, or the error of opening the printer) when it gives up.
bool WaitForThePort(const char* printer_name, uint32_t job_id) {
  if (Exists("pass-through.refuse-start")) {
    std::error_code ignored;
    std::filesystem::remove(RootFile("pass-through.refuse-start"), ignored);
    Note("refused start " + std::to_string(job_id));
    platform::SetLastError(platform::kErrorBusy);
    return false;
  }
  if (!Exists("pass-through.port-held")) return true;
  Note("waiting start " + std::to_string(job_id));
  const auto end = std::chrono::steady_clock::now() + kLongestWait;
  for (;;) {
    platform::spooler::ScopedPrinter printer(printer_name, platform::spooler::PrinterAccess::kUse);
    if (!printer) {
      Note("gave up start " + std::to_string(job_id) + " (error " + std::to_string(platform::GetLastError()) + ")");
      return false;
    }
    if (!Exists("pass-through.port-held")) return true;
    if (std::chrono::steady_clock::now() >= end) {
      Note("gave up start " + std::to_string(job_id) + " (busy)");
      platform::SetLastError(platform::kErrorBusy);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Bool StartDocPort(MonitorHandle handle, const char* printer_name, uint32_t job_id, uint32_t level,
                  const void* doc_info) {
  auto* port = static_cast<Port*>(handle);
  if (!WaitForThePort(printer_name, job_id)) return 0;
  PortHandle open = nullptr;
  if (!port->ports->OpenPort(port->port_name.c_str(), &open)) return 0;
  if (!port->ports->StartDocPort(open, printer_name, job_id, level, doc_info)) {
    const uint32_t error = platform::GetLastError();
    port->ports->ClosePort(open);
    platform::SetLastError(error);
    return 0;
  }
  port->ports->SetPortTimeOuts(open, &kTimeouts, 0);
  port->open = open;
  Note("start " + std::to_string(job_id));
  return 1;
}

Bool WritePort(MonitorHandle handle, const uint8_t* bytes, uint32_t count, uint32_t* out_written) {
  auto* port = static_cast<Port*>(handle);
  return port->ports->WritePort(port->open, bytes, count, out_written);
}

Bool EndDocPort(MonitorHandle handle) {
  auto* port = static_cast<Port*>(handle);
  if (Exists("pass-through.hold-end")) {
    Note("holding end");
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    while (Exists("pass-through.hold-end") && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  port->ports->EndDocPort(port->open);
  port->ports->ClosePort(port->open);
  port->open = nullptr;
  Note("end");
  return 1;
}

Bool ClosePort(MonitorHandle handle) {
  auto* port = static_cast<Port*>(handle);
  {
    std::lock_guard lock(open_ports_mutex);
    const auto held = open_ports.find(port->port_name);
    if (held != open_ports.end() && held->second == port->printer_name) open_ports.erase(held);
  }
  Note("close " + port->port_name);
  delete port;
  return 1;
}

LanguageMonitor monitor = [] {
  LanguageMonitor m{};
  m.size = sizeof(m.table);
  m.table.OpenPortEx = OpenPortEx;
  m.table.StartDocPort = StartDocPort;
  m.table.WritePort = WritePort;
  m.table.EndDocPort = EndDocPort;
  m.table.ClosePort = ClosePort;
  return m;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) LanguageMonitor* InitializePrintMonitor() { return &monitor; }
