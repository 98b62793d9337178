// Where the driver's INI file lies: beside the printer driver's data file,
// named after it.
//
// Pure function; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace twl::tb {

// The INI path of a driver data file path (Windows form, either separator):
// drive, folder and base name of the data file with the extension "dat", where
// a base name longer than four characters loses a trailing "_x64" (exact case).
// Nothing for an empty path.
std::optional<std::string> DriverIniPathOf(std::string_view data_file_path);

}  // namespace twl::tb
