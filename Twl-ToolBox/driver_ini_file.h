// The driver's INI file: the default settings a printer's settings record is
// rebuilt from, the page-dump switches of the rendering plug-in and the
// action values (`UseDefaultSettings`). The file ships with the model driver
// package beside the driver's data file; every printer of that driver shares
// it.
//
// Reads take the file as it is on disk (a missing file, section or key reads
// as its default); writes go through the profile facility, each one locked and
// atomic, so two processes writing at once both keep their keys. Safe from any
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/driver_settings.h"
#include "platform/profile/ini_document.h"
#include "platform/spooler/printer_handle.h"

namespace twl::tb {

// The INI file of the printer's driver, as a path of this machine: the
// driver data file's path under the INI path rule (driver_ini_path.h).
// Nothing when the driver information is unavailable or the path does not
// lie on this machine.
std::optional<std::filesystem::path> DriverIniFileOf(platform::spooler::PrinterHandle printer);

// Sets the record's size and version and reads every field from
// `PrintDensity` to `PresentationTimeout` from section `DefaultSettings` of
// the document (absent keys take the table's defaults, texts at most 200
// characters), unchecked: the INI normalisation comes after.
void ReadDefaultSettings(const platform::profile::IniDocument& document, DriverSettings& settings);

// What the default-settings function does once the file is known: when
// `read`, sets the record's size and version and reads every field from
// `PrintDensity` to `PresentationTimeout` from section `DefaultSettings`
// (absent keys take the table's defaults, texts at most 200 characters);
// then, always, applies the INI normalisation; then, when `write` and the
// record's version is 1, writes the whole section back from the record. The
// logging fields and the reserved bytes are left as they are. False only when
// a write was asked and the file could not be written.
bool ExchangeDefaultSettings(const std::filesystem::path& ini, DriverSettings& settings, bool read, bool write);

// The same for the page-dump switches of section `Debug`: when `read`, size,
// version and the three switches (default 0); then, always, the switches
// become 0/1 and the trailing bytes zero; then, when `write` and the version
// is 1, the three switches are written.
bool ExchangeDebugSettings(const std::filesystem::path& ini, DebugSettings& settings, bool read, bool write);

// The value of `key` in section `Action`, `default_value` when absent.
int32_t ReadActionValue(const std::filesystem::path& ini, std::string_view key, int32_t default_value);

// Writes `key` of section `Action` as a decimal number; false when the file
// could not be written.
bool WriteActionValue(const std::filesystem::path& ini, std::string_view key, int32_t value);

}  // namespace twl::tb
