// What the reinstall and the uninstall share: the table of the package's
// installed files and the folders its directory keywords stand for, the
// removal and copying of one installed file, and the names of the model
// drivers.
//
// Installed files are named by Windows-form paths of the machine root
// ("C:\Windows\System32\spool\drivers\x64\3\Twl_M37_x64.gpd"), as the log
// shows them. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twl::setup {

enum class DirectoryKeyword { kSysDir, kDrvDir, kWinDir };

struct DriverFileRow {
  const char* file_name;
  DirectoryKeyword directory;
};

// Every file the package may have installed, in the order they are handled.
extern const DriverFileRow kDriverFileTable[47];

// The driver names of both models, old and new, in the order they are handled.
inline constexpr const char* kModelDriverNames[] = {"Quarnholt Trevalo M24", "Quarnholt M-24", "Quarnholt Trevalo M37",
                                                    "Quarnholt M-37"};

// "SYSDIR", "DRVDIR" or "WINDIR".
std::string_view KeywordText(DirectoryKeyword keyword);

// The Windows-form folders a keyword stands for, without a trailing '\':
// - SYSDIR: the system folder of 32-bit modules and, on a 64-bit machine,
//   the system folder of 64-bit modules too, where the 64-bit print monitor,
//   tool box and access library are installed;
// - DRVDIR: the printer-driver directory of the spooler with "\3";
// - WINDIR: the Windows folder.
std::vector<std::string> KeywordFolders(DirectoryKeyword keyword);

// The Windows folder, Windows-form ("C:\Windows").
std::string WindowsFolder();

// How RemoveDriverFile gets the file out of the way before deleting it.
enum class RemovalForm {
  kTemporaryName,  // a unique "Del....tmp" name of the system, else the path with ".delete"
  kDeleteSuffix,   // always the path with ".delete"
};

struct FileRemoval {
  uint32_t error = 0;        // 0, or the system error of the failed move
  std::string pending_path;  // the moved file, when it is deleted only at the next start
};

// Removes an installed file: moves it to the other name in its folder, then
// deletes it there. A move that fails leaves everything as it was and gives
// its error. A file in use (a running process holds it) cannot be deleted:
// it stays under the other name, is registered for deletion at the next
// start of the machine, and sets `need_reboot`.
FileRemoval RemoveDriverFile(const std::string& windows_path, RemovalForm form, bool* need_reboot);

// Copies `source` (a path of the program's own folder) over the installed
// file; 0 or the system error. An existing file is replaced.
uint32_t CopyDriverFile(const std::string& source, const std::string& windows_target);

// True when a file of that Windows-form path exists.
bool InstalledFileExists(const std::string& windows_path);

}  // namespace twl::setup
