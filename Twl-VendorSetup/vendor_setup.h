// The vendor-setup module's work for one new printer: the printer name taken
// from the command line the printer installation hands over, and the
// defaults of the printer's model written into its device mode: the model's
// default paper bin, monochrome output and the model's 3000 mm form, made
// known to the programs of the machine.
//
// Safe from any thread; each call opens and closes what it uses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/install/service_restart.h"

namespace twl::vendor_setup {

// The longest command line and printer name taken; a longer one sets up no
// printer rather than one of a cut name.
inline constexpr size_t kMaxCommandLine = 1024;
inline constexpr size_t kMaxPrinterName = 220;

// The printer name of a command line that ends in the name in double quotes
// after a backslash ("C:\...\3\"M24 Lobby""): the text after the last
// backslash (from the second character on) and any backslashes and double
// quotes that follow it, up to the next double quote, never taking the
// command line's last character. Nothing for a null, empty or too long
// command line or name.
std::optional<std::string> PrinterNameOfCommandLine(const char* command_line);

inline constexpr const char* kM24Bin = "M24 DEFAULT";
inline constexpr const char* kM37Bin = "M37 DEFAULT";
inline constexpr const char* kM24Form = "M24: 56mm x 3000mm";
inline constexpr const char* kM37Form = "M37: 80mm x 3000mm";

// How long the top-level windows of the machine are given to take note of a
// printer's new device mode, in all.
inline constexpr uint32_t kDevModeBroadcastTimeoutMs = 1000;

// Sets the printer's defaults and tells every top-level window of the machine
// that the printer's device mode changed (kDevModeChange with the printer's
// name). False, with nothing changed and nobody told, when a step fails (the
// printer cannot be opened with full access, its device mode cannot be had,
// the driver offers no bins, the update is refused).
bool SetPrinterDefaults(const std::string& printer_name);

// How long the restart of the spooler waits for the printers to be done
// with their ports: a queued job, or a program's channel that holds a
// printer's port (the print monitor's state record names the holder). A
// ticket under way is not cut by the restart; the wait is bounded because a
// program may keep its channel open for as long as it runs.
inline constexpr uint32_t kPortsInUseWaitMs = 60000;
// How often the printers are looked at during that wait.
inline constexpr uint32_t kPortsInUsePollMs = 250;

// A printer that keeps the restart waiting.
struct PortInUse {
  std::string printer;
  std::string port;
  uint32_t queued_jobs = 0;
  bool channel = false;  // a program's channel holds the port
};

// The first printer of the machine with a queued job, else the first whose
// port a program's channel holds, or nothing. False when the printers
// cannot be listed.
bool FindPortInUse(std::optional<PortInUse>* in_use);

// How the restart waits and whom it tells.
struct RestartPacing {
  // Every pause of the restart; empty: the calling thread sleeps.
  platform::install::ServiceWait wait;
  // The bound of the wait for the ports (kPortsInUseWaitMs).
  uint32_t ports_in_use_wait_ms = kPortsInUseWaitMs;
  // One line for the person who added the printer; empty: standard error.
  std::function<void(const std::string&)> say;
};

// Restarts the spooler service when it runs. While a job is queued or a
// program's channel holds a port, it waits first, at most
// `ports_in_use_wait_ms`, and says why it waits. When the bound passes with
// a job still queued, the service is left alone (a job is never cut off);
// with only a channel still holding its port, the restart goes ahead and
// says that it did not wait longer. True when it restarted; false when the
// service was left alone or the restart failed.
bool RestartIdleSpooler(const RestartPacing& pacing = {});

}  // namespace twl::vendor_setup
