// Windows-form paths, as the modules store and pass them around
// ("C:\Windows\System32\spool\drivers\x64\3\Twl_M37_x64.gpd"), and their
// place on this machine.
//
// Splitting and joining follow the C runtime's path split and path make
// contract: the drive is a leading "X:", the folder runs to the last
// separator (kept), the extension starts at the last dot after it (kept), and
// both '\' and '/' separate. A UNC-like "\\server\share\..." has no drive and
// keeps the server in its folder. The parts are not length-limited.
//
// "C:\" is the machine root (platform/core/machine_root.h). Conversion to a
// Linux path walks the existing folders and takes each name as the disk has
// it, matching without regard to case, so "C:\WINDOWS\system32" finds
// "Windows/System32". Names keep their bytes; no code-page conversion is
// made. Splitting and joining are pure; the conversions read the disk and
// the environment. All are safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct WindowsPathParts {
  std::string drive;      // "C:", or empty
  std::string folder;     // "\Windows\System32\", with its trailing separator, or empty
  std::string name;       // base name without the extension, or empty
  std::string extension;  // ".dll", with its dot, or empty
};

// Splits any text; never fails. drive + folder + name + extension gives the
// text back.
WindowsPathParts SplitWindowsPath(std::string_view path);

// Joins parts the way the C runtime's path make does: of the drive only its
// first character is taken and a ':' added; a folder without a trailing
// separator gets a '\'; an extension without a leading dot gets one. Empty
// parts are left out.
std::string JoinWindowsPath(std::string_view drive, std::string_view folder, std::string_view name,
                            std::string_view extension);
std::string JoinWindowsPath(const WindowsPathParts& parts);

// The Linux path of a Windows-form path:
// - "C:\..." (any case of the letter) and "\..." (the current drive) lie
//   under the machine root; ".." stops at the root, as it does at a drive's
//   root, so no such path leads out of the machine root;
// - a relative path ("Data\x.dll", ".\Data") stays relative to the current
//   directory.
// Names are matched against existing entries without regard to case (an exact
// match wins; among several others the lowest by byte order); from the first
// name that matches nothing on, the names are kept as given. Returns nullopt
// with the last error kErrorPathNotFound for another drive or a network or
// device path, or kErrorInvalidName for an empty text, a NUL inside, or a
// drive without a separator after it ("C:file").
std::optional<std::filesystem::path> WindowsPathToMachinePath(std::string_view windows_path);

// The Windows-form path ("C:\...", '\' separators) of a Linux path under the
// machine root; a relative path is taken from the current directory. The
// root itself is "C:\". Returns nullopt with the last error kErrorPathNotFound
// for a path outside the machine root, or kErrorInvalidName when a name holds
// a '\' (which a Windows-form path cannot carry).
std::optional<std::string> MachinePathToWindowsPath(const std::filesystem::path& path);

}  // namespace platform
