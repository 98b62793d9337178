/*
 * Brings up a simulated printer with the print monitor and the spooler service, opens channels to
 * that printer and stops the service again. Start has to succeed before a channel can be opened,
 * and it sets the flag that tells Stop, which the destructor also calls, whether there is a
 * service to end. An opened channel belongs to the caller.
 */
#include "toolkit/data_exchange/tests/access_road.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "Twl-Api/twl_api.h"
#include "platform/spooler/service_control.h"

namespace twl::dx::testing {
namespace {

namespace spl = platform::spooler;
using Clock = std::chrono::steady_clock;

constexpr const char* kPort = "SIM1";
constexpr uint32_t kToolOpenTimeoutMs = 5000;

}  // namespace

AccessRoad::AccessRoad(const std::string& sim_edition)
    : machine_({TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE, sim_edition},
               kPort) {}

AccessRoad::~AccessRoad() { Stop(); }

bool AccessRoad::Start(std::string& error) {
  error = machine_.Install();
  if (error.empty()) error = machine_.StartService();
  if (!error.empty()) {
    error += "; printer-sim: " + PrinterLog() + "; spoolsv: " + ServiceLog();
    return false;
  }
  service_started_ = true;
  return true;
}

void* AccessRoad::OpenChannel(uint32_t patience_ms) const {
  const auto end = Clock::now() + std::chrono::milliseconds(patience_ms);
  for (;;) {
    if (void* handle = Twl_Api_Pio_PrinterOpen(kRoadPrinter, 0, kToolOpenTimeoutMs)) return handle;
    // The time is checked after the attempt, so even a patience of 0 gets one try.
    if (Clock::now() >= end) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool AccessRoad::Stop() {
  if (!service_started_) return true;
  // Cleared before the outcome is known, so a later call, such as the destructor's, returns true
  // at once even if this one has to kill the service.
  service_started_ = false;
  if (spl::QuerySpoolerService() == spl::ServiceState::kStopped || machine_.StopService()) return true;
  if (const auto pid = spl::SpoolerServiceProcessId()) ::kill(*pid, SIGKILL);
  return false;
}

std::string AccessRoad::PrinterLog() const {
  std::ifstream in(machine_.root() / "sim" / "printer-sim.stderr", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace twl::dx::testing
