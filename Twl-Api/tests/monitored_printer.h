// A whole machine for the channel's end-to-end tests and benchmark: a fresh
// machine root, a printer-sim process (an M37) behind one port, the print
// monitor and its plug-in installed under the names the system's tables use,
// a printer of the product line on that port, and the spooler service
// `spoolsv` that loads the monitor. The plug-in's periodic service is turned
// off in its settings, so what reaches the printer is only what the test
// sends (and the plug-in's queries at the end of a document).
//
// The port is "COM5:" unless told otherwise: the monitor keeps a COM port
// open for the life of the port record, as it does for the printers at a
// serial port, so bytes the printer sent and nobody read stay at the port
// from one lock owner to the next. Any other port name is opened at each
// lock and closed at each unlock.
//
// Uses no test framework, so that a benchmark can set it up too. Not
// thread-safe; use from one thread. Every wait is bounded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Twl-PrintMon/tests/sim_printer.h"
#include "common/print_mon_info.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::api::testing {

inline constexpr const char* kMonitoredPrinter = "Trevalo M37 Counter";
inline constexpr const char* kComPort = "COM5:";

// The programs and modules the machine is built from (build-tree paths).
struct MonitoredPrinterFiles {
  std::string spoolsv;
  std::string printer_sim;
  std::string print_monitor;
  std::string monitor_plugin;
};

class MonitoredPrinter {
 public:
  explicit MonitoredPrinter(MonitoredPrinterFiles files, std::string port_name = kComPort);
  // Stops the service (killing it when it does not stop in time); the
  // printer and the root go after it.
  ~MonitoredPrinter();
  MonitoredPrinter(const MonitoredPrinter&) = delete;
  MonitoredPrinter& operator=(const MonitoredPrinter&) = delete;

  // Starts the printer and installs monitor, plug-in, driver and printer.
  // An empty text on success, else what failed.
  std::string Install();

  // Adds one more printer of the same driver (after Install) on its own port,
  // which reaches the simulated printer at `sim_socket`. Empty on success.
  std::string AddPrinter(const std::string& printer_name, const std::string& port_name,
                         const std::filesystem::path& sim_socket);

  // Starts the service and waits until the monitor's pipe of the port
  // listens and its status inquiry runs. Empty on success, else what failed.
  std::string StartService();

  // Stops the service; true once its process has ended in time.
  bool StopService();

  // The monitor's state record as stored, nothing when there is none.
  std::optional<PrintMonInfo> MonitorState() const;

  // A printer-data value under the driver's key; empty when missing.
  std::vector<uint8_t> PrinterData(const std::string& value_name) const;

  // Every byte the printer has received so far.
  std::vector<uint8_t> Received() const;

  // What the service wrote to its log (sanitizer reports land there).
  std::string ServiceLog() const;

  // Spools a raw job; its id, or 0 when it could not be spooled.
  uint32_t SpoolJob(const std::vector<uint8_t>& data) const;

  // Jobs in the printer's queue; nothing when the queue cannot be read.
  std::optional<uint32_t> QueuedJobs() const;

  pm::testing::SimPrinter& sim() { return sim_; }
  const std::filesystem::path& root() const { return root_.path(); }
  const std::string& port_name() const { return port_name_; }

 private:
  MonitoredPrinterFiles files_;
  std::string port_name_;
  platform::testing::ScopedMachineRoot root_;
  pm::testing::SimPrinter sim_;
};

// Position of the first `pattern` in `bytes` at or after `from`; nothing when absent.
std::optional<size_t> Find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern, size_t from = 0);

// How often `pattern` occurs in `bytes` from `from` on, without overlaps.
size_t Count(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern, size_t from = 0);

}  // namespace twl::api::testing
