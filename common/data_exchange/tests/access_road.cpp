/*
 * Sets up a simulated printer behind a print monitor and a spooler service in a test's machine
 * root, then opens channels to it through the Twl API. Start builds from the bottom up: the
 * simulator, the port's transport, the monitor's modules, the driver, the printer and last the
 * service. The first step that fails fills `error` and ends it. OpenChannel retries until the
 * printer opens or its patience runs out, and Stop, which the destructor also calls, ends the
 * service.
 */
#include "common/data_exchange/tests/access_road.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "Twl-Api/twl_api.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/portmon/port_table.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/service_control.h"

namespace twl::dx::testing {
namespace {

namespace fs = std::filesystem;
namespace spl = platform::spooler;
using Clock = std::chrono::steady_clock;

constexpr const char* kMonitorName = "Trevalo Print Monitor";
constexpr const char* kDriver = "Quarnholt Trevalo M37";
constexpr const char* kPort = "SIM1";
constexpr uint32_t kServiceWaitMs = 20000;
constexpr uint32_t kToolOpenTimeoutMs = 5000;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the last error when called, so it must run before another platform call can change it.
std::string Failed(const std::string& step) {
  return step + " failed (last error " + std::to_string(platform::GetLastError()) + ")";
}

}  // namespace

AccessRoad::~AccessRoad() { Stop(); }

bool AccessRoad::Start(std::string& error) {
  setenv("TWL_SPOOLSV", TWL_SPOOLSV_PROGRAM, 1);
  if (!printer_.Start(PRINTER_SIM_PATH, root_.path() / "sim")) {
    error = "printer-sim did not start: " + PrinterLog();
    return false;
  }
  if (!platform::portmon::SetPortTransport(kPort, "sim:" + printer_.socket_path().string())) {
    error = Failed("setting the port's transport");
    return false;
  }

  // The package's modules under the names the system's tables use.
  std::error_code copy_error;
  const fs::path system = platform::MachineFolderPath(platform::MachineFolder::kSystem32);
  // Without copy options an existing target is an error, so a second Start in the same root fails
  // here.
  fs::copy_file(TWL_PRINT_MON_MODULE, system / "Twl_PrintMon_x64.dll", copy_error);
  if (!copy_error) fs::copy_file(TWL_PRINT_MON_PLUGIN_MODULE, system / "Twl_PrintMonPlugin_x64.dll", copy_error);
  if (copy_error) {
    error = "copying the monitor's modules: " + copy_error.message();
    return false;
  }
  // The driver names this monitor and the printer names the driver, hence the order of the three
  // calls.
  if (!spl::AddMonitor(nullptr, nullptr, kMonitorName, "Twl_PrintMon_x64.dll")) {
    error = Failed("adding the monitor");
    return false;
  }
  for (const char* file : {"Twl_M37_x64.dll", "Twl_M37_x64.gpd"}) {
    std::ofstream(platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / file) << "model-data 1\n";
  }
  spl::DriverInfo3 driver{};
  driver.name = kDriver;
  driver.driver_path = "Twl_M37_x64.dll";
  driver.data_file = "Twl_M37_x64.gpd";
  driver.monitor_name = kMonitorName;
  if (!spl::AddPrinterDriver(nullptr, 3, &driver)) {
    error = Failed("adding the driver");
    return false;
  }
  spl::PrinterInfo2 info{};
  info.printer_name = kRoadPrinter;
  info.port_name = kPort;
  info.driver_name = kDriver;
  if (!spl::ScopedPrinter(spl::AddPrinter(nullptr, 2, &info))) {
    error = Failed("adding the printer");
    return false;
  }

  if (!spl::StartSpoolerService(kServiceWaitMs)) {
    error = Failed("starting the spooler service") + ": " + ServiceLog();
    return false;
  }
  // Set only here, so after a Start that failed earlier Stop returns at once.
  service_started_ = true;
  return true;
}

// Tries at least once, even with a patience of 0. The end is checked only after a failed attempt,
// so the call can outlast `patience_ms` by a pause and one more attempt.
void* AccessRoad::OpenChannel(uint32_t patience_ms) const {
  const auto end = Clock::now() + std::chrono::milliseconds(patience_ms);
  for (;;) {
    if (void* handle = Twl_Api_Pio_PrinterOpen(kRoadPrinter, 0, kToolOpenTimeoutMs)) return handle;
    if (Clock::now() >= end) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The flag is cleared first, so a second call, such as the destructor's, returns true at once.
// False means the service did not stop when asked and, if its process id was known, was sent
// SIGKILL.
bool AccessRoad::Stop() {
  if (!service_started_) return true;
  service_started_ = false;
  if (spl::QuerySpoolerService() == spl::ServiceState::kStopped || spl::StopSpoolerService(kServiceWaitMs)) return true;
  if (const auto pid = spl::SpoolerServiceProcessId()) ::kill(*pid, SIGKILL);
  return false;
}

std::string AccessRoad::ServiceLog() const { return ReadFile(root_.path() / "spoolsv.log"); }

std::string AccessRoad::PrinterLog() const { return ReadFile(root_.path() / "sim" / "printer-sim.stderr"); }

}  // namespace twl::dx::testing
