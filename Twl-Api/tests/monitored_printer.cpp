/*
 * Builds a working print system inside a machine root, piece by piece, and reads back what it did.
 * Install starts the simulated printer, points the port at its socket, then registers the monitor,
 * the driver and the printer, each step relying on the one before. StartService comes after that
 * and polls the monitor's state record until the channel is up. Setup steps report failure as
 * text, with empty meaning success, while queries give an empty or absent value. Received bytes
 * and the service log are read from files under the root, so they can be read while the processes
 * run.
 */
#include "Twl-Api/tests/monitored_printer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/driver_settings.h"
#include "common/pmp_records.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/portmon/port_table.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/service_control.h"
#include "platform/spooler/tests/service_end.h"

namespace twl::api::testing {
namespace {

namespace fs = std::filesystem;
namespace spl = platform::spooler;

// Registered with AddMonitor and named again in the driver record, so both must use this same
// text.
constexpr const char* kMonitorName = "Trevalo Print Monitor";
constexpr const char* kDriver = "Quarnholt Trevalo M37";
constexpr auto kPatience = std::chrono::seconds(30);
constexpr uint32_t kServiceStopWaitMs = 20000;

// Tests the condition before the clock, so it runs at least once even with a zero limit. A
// condition that blocks can overrun the limit.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = kPatience) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the last error when called, so call it straight after the failing call, before another one
// can change the code.
std::string Failed(const std::string& what) {
  return what + " (error " + std::to_string(platform::GetLastError()) + ")";
}

}  // namespace

MonitoredPrinter::MonitoredPrinter(MonitoredPrinterFiles files, std::string port_name)
    : files_(std::move(files)), port_name_(std::move(port_name)) {}

// This body runs before the members are destroyed. sim_ is declared after root_ and so goes first,
// while its directory still exists.
MonitoredPrinter::~MonitoredPrinter() { spl::testing::EndSpoolerService(kServiceStopWaitMs); }

std::string MonitoredPrinter::Install() {
  // Applies to the whole process and stays set after this object is gone; the 1 replaces an
  // earlier value.
  setenv("TWL_SPOOLSV", files_.spoolsv.c_str(), 1);
  if (!sim_.Start(files_.printer_sim, root() / "sim", "M37", files_.sim_edition)) return "printer-sim did not start";
  if (!platform::portmon::SetPortTransport(port_name_, "sim:" + sim_.socket_path().string())) {
    return Failed("port table");
  }

  const fs::path system = platform::MachineFolderPath(platform::MachineFolder::kSystem32);
  std::error_code error;
  // Without an overwrite option copy_file fails when the target exists, so a second Install into
  // the same root cannot succeed.
  fs::copy_file(files_.print_monitor, system / "Twl_PrintMon_x64.dll", error);
  if (error) return "copying the monitor: " + error.message();
  fs::copy_file(files_.monitor_plugin, system / "Twl_PrintMonPlugin_x64.dll", error);
  if (error) return "copying the plug-in: " + error.message();
  if (!spl::AddMonitor(nullptr, nullptr, kMonitorName, "Twl_PrintMon_x64.dll")) return Failed("AddMonitor");
  // Placeholder contents under the names the driver record gives below. Each temporary stream
  // closes at the end of its statement, so the files are complete before AddPrinterDriver.
  for (const char* file : {"Twl_M37_x64.dll", "Twl_M37_x64.gpd"}) {
    std::ofstream(platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / file) << "model-data 1\n";
  }
  spl::DriverInfo3 driver{};
  driver.name = kDriver;
  driver.driver_path = "Twl_M37_x64.dll";
  driver.data_file = "Twl_M37_x64.gpd";
  driver.monitor_name = kMonitorName;
  if (!spl::AddPrinterDriver(nullptr, 3, &driver)) return Failed("AddPrinterDriver");
  return AddPrinter(kMonitoredPrinter, port_name_, sim_.socket_path());
}

std::string MonitoredPrinter::AddPrinter(const std::string& printer_name, const std::string& port_name,
                                         const std::filesystem::path& sim_socket) {
  // Install has already mapped the fixture's own port, so for that name sim_socket is ignored.
  if (port_name != port_name_ && !platform::portmon::SetPortTransport(port_name, "sim:" + sim_socket.string())) {
    return Failed("port table");
  }
  spl::PrinterInfo2 info{};
  info.printer_name = printer_name.c_str();
  info.port_name = port_name.c_str();
  info.driver_name = kDriver;
  spl::ScopedPrinter added(spl::AddPrinter(nullptr, 2, &info));
  if (!added) return Failed("AddPrinter");

  // No periodic service calls: the plug-in would take the port and send its
  // own inquiries between the test's.
  PmpSettings plugin{};
  plugin.Size = kPmpSettingsSize;
  plugin.Version = kPmpSettingsVersion;
  plugin.ServiceInterval = 0;
  plugin.CancelTimeout = 60;
  // Returns a status where 0 is success, unlike the calls above. The temporary strings live until
  // the call ends.
  if (spl::SetPrinterDataEx(added.get(), std::string(kDriverDataKey).c_str(),
                            std::string(kPmpSettingsValueName).c_str(), platform::registry::kRegBinary,
                            reinterpret_cast<const uint8_t*>(&plugin), sizeof plugin) != 0) {
    return Failed("plug-in settings");
  }
  return {};
}

std::string MonitoredPrinter::StartService() {
  if (!spl::StartSpoolerService()) return Failed("StartSpoolerService");
  const bool ready = WaitFor([this] {
    const auto info = MonitorState();
    // ApiFlags must equal exactly these three bits, so an extra bit also counts as not ready;
    // DatFlags is tested for one bit only. A missing record just means another poll.
    return info && info->ApiFlags == (kApiFlagServiceRunning | kApiFlagPipeOpen | kApiFlagPipeConnected) &&
           (info->DatFlags & kDatFlagServiceRunning) != 0;
  });
  return ready ? std::string() : "the monitor's pipe and status inquiry did not come up";
}

bool MonitoredPrinter::StopService() {
  // Taken before the stop, because the wait below needs the id afterwards. Without an id, a
  // successful stop alone counts. The process wait has its own 30 seconds on top of the stop
  // limit.
  const std::optional<pid_t> pid = spl::SpoolerServiceProcessId();
  if (!spl::StopSpoolerService(kServiceStopWaitMs)) return false;
  return !pid || WaitFor([&] { return spl::testing::ServiceProcessEnded(*pid); });
}

std::optional<PrintMonInfo> MonitoredPrinter::MonitorState() const {
  const std::vector<uint8_t> data = PrinterData(std::string(kPrintMonInfoValueName));
  // Also catches the empty result of a failed read. Only an exact size match is copied into the
  // struct.
  if (data.size() != sizeof(PrintMonInfo)) return std::nullopt;
  PrintMonInfo info;
  std::memcpy(&info, data.data(), sizeof info);
  return info;
}

std::vector<uint8_t> MonitoredPrinter::PrinterData(const std::string& value_name) const {
  spl::ScopedPrinter printer(kMonitoredPrinter, spl::PrinterAccess::kUse);
  std::vector<uint8_t> data(4096);
  uint32_t type = 0;
  uint32_t needed = 0;
  if (spl::GetPrinterDataEx(printer.get(), std::string(kDriverDataKey).c_str(), value_name.c_str(), &type,
                            data.data(), static_cast<uint32_t>(data.size()), &needed) != 0) {
    return {};
  }
  // Cuts the 4096-byte buffer to the stored length, which MonitorState's size check depends on.
  data.resize(needed);
  return data;
}

std::vector<uint8_t> MonitoredPrinter::Received() const {
  // The same "sim" directory that Install hands to the simulator. Each call rereads the whole log,
  // so a caller can keep an earlier size as the start offset for Find or Count.
  const std::string bytes = ReadFile(root() / "sim" / "received.log");
  return {bytes.begin(), bytes.end()};
}

std::string MonitoredPrinter::ServiceLog() const { return ReadFile(root() / "spoolsv.log"); }

uint32_t MonitoredPrinter::SpoolJob(const std::vector<uint8_t>& data) const {
  spl::ScopedPrinter printer(kMonitoredPrinter, spl::PrinterAccess::kUse);
  const spl::DocInfo1 info{"channel test ticket", nullptr, "RAW"};
  const uint32_t id = spl::StartDocPrinter(printer.get(), 1, &info);
  if (id == 0) return 0;
  if (!spl::WritePrinter(printer.get(), data.data(), static_cast<uint32_t>(data.size()), nullptr)) return 0;
  // The id is returned only once the document has also been ended successfully.
  return spl::EndDocPrinter(printer.get()) ? id : 0;
}

std::optional<uint32_t> MonitoredPrinter::QueuedJobs() const {
  spl::ScopedPrinter printer(kMonitoredPrinter, spl::PrinterAccess::kUse);
  uint32_t needed = 0;
  uint32_t returned = 0;
  std::vector<uint8_t> block(64 * 1024);
  // Asks for at most 100 jobs, so a result of 100 may stand for a longer queue. Zero is an empty
  // queue, unlike the absent value for a failed call.
  if (!spl::EnumJobs(printer.get(), 0, 100, 1, block.data(), static_cast<uint32_t>(block.size()), &needed,
                     &returned)) {
    return std::nullopt;
  }
  return returned;
}

std::optional<size_t> Find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern, size_t from) {
  // An offset past the end would form an invalid iterator; one equal to the size is allowed and
  // finds nothing.
  if (from > bytes.size()) return std::nullopt;
  const auto it =
      std::search(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end(), pattern.begin(), pattern.end());
  if (it == bytes.end()) return std::nullopt;
  // Counted from the start of bytes, not from the offset: searching {7, 8, 7, 8} for {7, 8} from 1
  // gives 2.
  return static_cast<size_t>(it - bytes.begin());
}

size_t Count(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern, size_t from) {
  size_t count = 0;
  // An empty pattern would match without moving the offset forward, and the loop would not end.
  if (pattern.empty()) return 0;
  while (const auto at = Find(bytes, pattern, from)) {
    ++count;
    // Skips the whole match: {1, 1, 1} holds {1, 1} once, as the search resumes at 2.
    from = *at + pattern.size();
  }
  return count;
}

}  // namespace twl::api::testing
