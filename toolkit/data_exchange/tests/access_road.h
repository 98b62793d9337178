// The whole road from a tool to the printer, for the tests and the benchmark
// of the exchange over the printer access library: the channel tests'
// monitored machine (a temporary machine root, a printer-sim process behind
// port "SIM1", the print monitor in `spoolsv`, a product-line printer on that
// port), opened as the upload tool opens its channel.
//
// Every wait is bounded; the service and the simulated printer are stopped
// when the object goes. Make it on the thread that uses it, before other
// threads read the environment (it points TWL_MACHINE_ROOT and TWL_SPOOLSV
// at its own).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Twl-Api/tests/monitored_printer.h"

namespace twl::dx::testing {

// The printer the road installs.
inline constexpr const char* kRoadPrinter = api::testing::kMonitoredPrinter;

class AccessRoad {
 public:
  // `sim_edition` is the simulated printer's edition: "qz" or "first".
  explicit AccessRoad(const std::string& sim_edition = "qz");
  ~AccessRoad();
  AccessRoad(const AccessRoad&) = delete;
  AccessRoad& operator=(const AccessRoad&) = delete;

  // Starts the printer, installs the monitor and the printer, starts the
  // service and waits until its pipe listens, all from the programs and
  // modules of this build. False with `error` saying which step failed.
  bool Start(std::string& error);

  // A channel to the road's printer opened as the upload tool opens it
  // (flags 0, 5000 ms), tried again until `patience_ms` have passed while
  // the monitor is still starting. Null when none opened; close it with
  // Twl_Api_Pio_PrinterClose.
  void* OpenChannel(uint32_t patience_ms) const;

  // Stops the service (killing it when it does not stop in time). True when
  // it stopped when asked. Safe to call more than once.
  bool Stop();

  pm::testing::SimPrinter& printer() { return machine_.sim(); }
  // Every byte the printer has received so far.
  std::vector<uint8_t> Received() const { return machine_.Received(); }
  // The simulated printer's state file, rewritten after each accepted exchange.
  std::filesystem::path printer_state_file() const { return machine_.root() / "sim" / "printer.state"; }
  // What the service and the simulated printer wrote to their error output.
  std::string ServiceLog() const { return machine_.ServiceLog(); }
  std::string PrinterLog() const;

 private:
  api::testing::MonitoredPrinter machine_;
  bool service_started_ = false;
};

}  // namespace twl::dx::testing
