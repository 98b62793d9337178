// The file a caller of the tool box means by a path text. The package's
// modules pass Windows-form paths ("C:\Windows\System32\Twl_Tb_x64.dll",
// "Data\x.TwlBin"), which lie in the machine root or the current folder;
// programs of this machine may also pass an absolute Linux path.
//
// Reads the disk only to match names without regard to case. Safe from any
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace twl::tb {

// An absolute Linux path ("/...") is taken as it is; every other text is a
// Windows-form path, placed by platform::WindowsPathToMachinePath (drive C:
// and "\..." in the machine root, relative paths from the current folder).
// Nothing, with that function's last error, for a text it refuses (empty,
// another drive, a NUL inside).
std::optional<std::filesystem::path> CallerPathToFile(std::string_view path);

}  // namespace twl::tb
