// What the printer and spooler feature page does: the information printout,
// the reset and the model's test page (patched to the printer's settings),
// each sent through the printer access library's channel, and clearing or
// restarting the print spooler, which only administrators may do.
//
// Each call opens and closes its own channel; none reports a printer-side
// failure (the page shows none). Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/driver_settings.h"
#include "platform/install/service_restart.h"

namespace twl::ui_plugin {

// The information printout with an end of print and a full cut, and the
// presenter set to the printer's presentation time-out. False when the
// channel does not open or a write fails.
bool PrintInformation(const char* printer_name, const twl::DriverSettings& settings);
// The printer's reset command.
bool ResetPrinter(const char* printer_name);

// The test page of the printer's model: the driver data file with "_x64"
// cut from a base name longer than four characters and the extension "prn".
// Empty when the printer's driver cannot be read.
std::string TestPagePath(const char* printer_name);
// The test page with the density, speed, cut and presenter of `settings`,
// when it has the rendering plug-in's framing; else unchanged.
std::vector<uint8_t> PatchTestPage(std::vector<uint8_t> page, const twl::DriverSettings& settings);
// Reads, patches and sends the test page in one write. False when the file
// cannot be read whole, the channel does not open or the write fails.
bool PrintTestPage(const char* printer_name, const twl::DriverSettings& settings);

enum class SpoolerOutcome { kDone, kNotAdministrator, kFailed };
inline constexpr const char* kDriverCaption = "TREVALO PRINTER DRIVER";
inline constexpr const char* kClearRefusedText = "YOU NEED ADMINISTRATOR RIGHTS TO CLEAR THE SPOOLER";
inline constexpr const char* kResetRefusedText = "YOU NEED ADMINISTRATOR RIGHTS TO RESET THE SPOOLER";

// Deletes every job of the printer's queue, for an administrator.
SpoolerOutcome ClearSpooler(const char* printer_name, bool administrator);
// Clears the queue and restarts the spooler service through the service
// manager, for an administrator.
SpoolerOutcome ResetSpooler(const char* printer_name, bool administrator,
                            const platform::install::ServiceWait& wait = {});

// Whether the user of this process counts as an administrator of the machine.
bool IsAdministrator();

}  // namespace twl::ui_plugin
