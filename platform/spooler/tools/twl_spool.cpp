// twl-spool: the machine's printer administration from a shell, the way the
// system's own printer scripts are: ports, drivers, printers, jobs and the
// spooler service of the machine root in TWL_MACHINE_ROOT.
//
//   twl-spool port set NAME SPEC          e.g. COM1: sim:/tmp/printer.sock
//   twl-spool port list | port delete NAME
//   twl-spool driver add NAME --data FILE [--driver FILE] [--config FILE]
//                        [--monitor NAME --monitor-module FILE] [--file FILE]...
//   twl-spool printer add NAME DRIVER PORT | printer delete NAME | printer list
//   twl-spool print PRINTER FILE          spools FILE as one raw job
//   twl-spool jobs PRINTER
//   twl-spool service start|stop|status
//
// Exit status 0 on success, 1 when the machine refused (with the reason on
// standard error), 2 for a bad command line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/core/regular_file.h"
#include "platform/install/printer_setup.h"
#include "platform/portmon/port_table.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/service_control.h"

namespace {
namespace fs = std::filesystem;
namespace sp = platform::spooler;
namespace pm = platform::portmon;

constexpr int kRefused = 1;
constexpr int kUsage = 2;
// One job is spooled in one write, whose count is 32 bits; that is also the
// largest upload file, the largest thing the printer is ever sent at once.
constexpr uint64_t kLargestJobBytes = UINT32_MAX;

int Usage() {
  std::fputs(
      "usage: twl-spool port set NAME SPEC | port list | port delete NAME\n"
      "       twl-spool driver add NAME --data FILE [--driver FILE] [--config FILE]\n"
      "                            [--monitor NAME --monitor-module FILE] [--file FILE]...\n"
      "       twl-spool printer add NAME DRIVER PORT | printer delete NAME | printer list\n"
      "       twl-spool print PRINTER FILE\n"
      "       twl-spool jobs PRINTER\n"
      "       twl-spool service start|stop|status\n",
      stderr);
  return kUsage;
}

int Refused(const std::string& what) {
  const uint32_t error = platform::GetLastError();
  if (platform::registry::IsFileError(error)) {
    std::fprintf(stderr, "twl-spool: %s failed: %s\n", what.c_str(), platform::registry::DescribeError(error).c_str());
  } else {
    std::fprintf(stderr, "twl-spool: %s failed (error %u)\n", what.c_str(), error);
  }
  return kRefused;
}

// Copies a file into a folder of the machine root under its own name.
bool CopyInto(const fs::path& file, const fs::path& folder, std::string& name) {
  std::error_code ec;
  name = file.filename().string();
  fs::copy_file(file, folder / name, fs::copy_options::overwrite_existing, ec);
  if (ec) std::fprintf(stderr, "twl-spool: cannot copy %s: %s\n", file.c_str(), ec.message().c_str());
  return !ec;
}

int Port(const std::vector<std::string_view>& a) {
  if (a.size() == 4 && a[1] == "set") {
    return pm::SetPortTransport(a[2], a[3]) ? 0 : Refused("setting port " + std::string(a[2]));
  }
  if (a.size() == 3 && a[1] == "delete") {
    return pm::DeletePortTransport(a[2]) ? 0 : Refused("deleting port " + std::string(a[2]));
  }
  if (a.size() == 2 && a[1] == "list") {
    const auto ports = pm::ListPorts();
    if (!ports) return Refused("listing ports");
    for (const auto& port : *ports) std::printf("%s\t%s\n", port.port_name.c_str(), port.transport_spec.c_str());
    return 0;
  }
  return Usage();
}

int Driver(const std::vector<std::string_view>& a) {
  if (a.size() < 3 || a[1] != "add") return Usage();
  std::string name(a[2]);
  std::optional<fs::path> data, driver, config, monitor_module;
  std::string monitor;
  std::vector<fs::path> files;
  for (size_t i = 3; i < a.size(); i += 2) {
    if (i + 1 >= a.size()) return Usage();
    const fs::path value(a[i + 1]);
    if (a[i] == "--data") data = value;
    else if (a[i] == "--driver") driver = value;
    else if (a[i] == "--config") config = value;
    else if (a[i] == "--monitor") monitor = std::string(a[i + 1]);
    else if (a[i] == "--monitor-module") monitor_module = value;
    else if (a[i] == "--file") files.push_back(value);
    else return Usage();
  }
  if (!data || monitor.empty() != !monitor_module) return Usage();
  if (!platform::EnsureMachineRoot()) return Refused("making the machine root");

  const fs::path driver_folder = platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers);
  std::string data_name, driver_name, config_name, ignored;
  if (!CopyInto(*data, driver_folder, data_name)) return kRefused;
  // A driver without a library of its own still names one: the data file.
  driver_name = data_name;
  config_name = data_name;
  if (driver && !CopyInto(*driver, driver_folder, driver_name)) return kRefused;
  if (config && !CopyInto(*config, driver_folder, config_name)) return kRefused;
  for (const fs::path& file : files) {
    if (!CopyInto(file, driver_folder, ignored)) return kRefused;
  }
  if (!monitor.empty()) {
    std::string module_name;
    if (!CopyInto(*monitor_module, platform::MachineFolderPath(platform::MachineFolder::kSystem32), module_name)) {
      return kRefused;
    }
    if (!sp::AddMonitor(nullptr, nullptr, monitor.c_str(), module_name.c_str())) return Refused("adding monitor " + monitor);
  }
  sp::DriverInfo3 info{};
  info.version = sp::kDriverVersion3;
  info.name = name.c_str();
  info.driver_path = driver_name.c_str();
  info.data_file = data_name.c_str();
  info.config_file = config_name.c_str();
  info.monitor_name = monitor.c_str();
  return sp::AddPrinterDriver(nullptr, 3, &info) ? 0 : Refused("adding driver " + name);
}

int Printer(const std::vector<std::string_view>& a) {
  if (a.size() == 5 && a[1] == "add") {
    const std::string name(a[2]), driver(a[3]), port(a[4]);
    sp::PrinterInfo2 info{};
    info.printer_name = name.c_str();
    info.driver_name = driver.c_str();
    info.port_name = port.c_str();
    info.datatype = "RAW";
    // As the system's printer installation: the driver's vendor setup runs
    // for the new printer.
    if (!platform::install::InstallPrinter(info)) return Refused("adding printer " + name);
    return 0;
  }
  if (a.size() == 3 && a[1] == "delete") {
    const std::string name(a[2]);
    sp::ScopedPrinter printer(name.c_str(), sp::PrinterAccess::kFull);
    uint32_t jobs = 0;
    if (!printer || !sp::DeletePrinter(printer.get(), &jobs)) return Refused("deleting printer " + name);
    if (jobs > 0) std::printf("printer \"%s\": deleted with %u queued job(s)\n", name.c_str(), jobs);
    return 0;
  }
  if (a.size() == 2 && a[1] == "list") {
    uint32_t needed = 0, count = 0;
    sp::EnumPrinters(sp::kPrinterEnumLocal, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<uint8_t> buffer(needed);
    if (!sp::EnumPrinters(sp::kPrinterEnumLocal, nullptr, 2, buffer.data(), needed, &needed, &count)) {
      return Refused("listing printers");
    }
    const auto* info = reinterpret_cast<const sp::PrinterInfo2*>(buffer.data());
    for (uint32_t i = 0; i < count; ++i) {
      std::printf("%s\t%s\t%s\t%u job(s)\n", info[i].printer_name, info[i].driver_name, info[i].port_name,
                  info[i].job_count);
    }
    return 0;
  }
  return Usage();
}

int Print(const std::vector<std::string_view>& a) {
  if (a.size() != 3) return Usage();
  const std::string name(a[1]);
  const fs::path file(a[2]);
  // Read whole before the job starts, and only a regular file: a FIFO or a
  // device would hold the printer's queue open or never end.
  platform::FileReadFailure failure;
  const std::optional<std::vector<uint8_t>> bytes = platform::ReadRegularFile(file, kLargestJobBytes, &failure);
  if (!bytes) {
    std::fprintf(stderr, "twl-spool: cannot read %s: %s\n", file.c_str(), failure.reason.c_str());
    return kRefused;
  }
  sp::ScopedPrinter printer(name.c_str(), sp::PrinterAccess::kUse);
  if (!printer) return Refused("opening printer " + name);
  const std::string document = file.filename().string();
  const sp::DocInfo1 doc{document.c_str(), nullptr, "RAW"};
  const uint32_t job = sp::StartDocPrinter(printer.get(), 1, &doc);
  if (job == 0) return Refused("starting a document");
  uint32_t written = 0;
  if (!sp::WritePrinter(printer.get(), bytes->data(), static_cast<uint32_t>(bytes->size()), &written) ||
      written != bytes->size()) {
    return Refused("spooling " + file.string());
  }
  if (!sp::EndDocPrinter(printer.get())) return Refused("ending the document");
  std::printf("job %u: %zu bytes spooled for %s\n", job, bytes->size(), name.c_str());
  return 0;
}

int Jobs(const std::vector<std::string_view>& a) {
  if (a.size() != 2) return Usage();
  const std::string name(a[1]);
  sp::ScopedPrinter printer(name.c_str(), sp::PrinterAccess::kUse);
  if (!printer) return Refused("opening printer " + name);
  uint32_t needed = 0, count = 0;
  sp::EnumJobs(printer.get(), 0, 0xFFFFFFFFu, 1, nullptr, 0, &needed, &count);
  std::vector<uint8_t> buffer(needed);
  if (!sp::EnumJobs(printer.get(), 0, 0xFFFFFFFFu, 1, buffer.data(), needed, &needed, &count)) {
    return Refused("listing jobs");
  }
  const auto* info = reinterpret_cast<const sp::JobInfo1*>(buffer.data());
  for (uint32_t i = 0; i < count; ++i) {
    std::printf("%u\t%s\t%llu bytes\tstatus 0x%X%s%s\n", info[i].job_id, info[i].document,
                static_cast<unsigned long long>(info[i].size), info[i].status, info[i].status_text ? "\t" : "",
                info[i].status_text ? info[i].status_text : "");
  }
  return 0;
}

int Service(const std::vector<std::string_view>& a) {
  if (a.size() != 2) return Usage();
  if (a[1] == "start") return sp::StartSpoolerService() ? 0 : Refused("starting the spooler service");
  // As long as the service may take to stop: "failed" means it still runs.
  if (a[1] == "stop") {
    return sp::StopSpoolerService(sp::kServiceStopWaitMs) ? 0 : Refused("stopping the spooler service");
  }
  if (a[1] == "status") {
    switch (sp::QuerySpoolerService()) {
      case sp::ServiceState::kStopped: std::puts("stopped"); break;
      case sp::ServiceState::kStartPending: std::puts("start pending"); break;
      case sp::ServiceState::kStopPending: std::puts("stop pending"); break;
      case sp::ServiceState::kRunning: std::puts("running"); break;
    }
    return 0;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> a(argv + 1, argv + argc);
  if (a.empty()) return Usage();
  if (a[0] == "port") return Port(a);
  if (a[0] == "driver") return Driver(a);
  if (a[0] == "printer") return Printer(a);
  if (a[0] == "print") return Print(a);
  if (a[0] == "jobs") return Jobs(a);
  if (a[0] == "service") return Service(a);
  return Usage();
}
