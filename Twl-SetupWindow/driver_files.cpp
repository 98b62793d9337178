/*
 * Finds, removes and replaces the installed driver files. A table row pairs a file name with a
 * directory keyword, KeywordFolders turns the keyword into one or more Windows-form folders, and a
 * folder joined with the name gives the path that the existence check, removal and copy work on.
 * Those three convert the path to its machine form before touching the disk. Failures come back as
 * system error numbers, false or empty results, and the only state shared is the constant table.
 */
#include "Twl-SetupWindow/driver_files.h"

#include <system_error>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/core/windows_path.h"
#include "platform/install/file_operations.h"
#include "platform/install/system_info.h"
#include "platform/spooler/drivers.h"

namespace twl::setup {
namespace fs = std::filesystem;
namespace pi = platform::install;

// The first 15 rows are for SYSDIR, the other 32 for DRVDIR. A name listed under both, such as
// Twl_Api.dll, means two separate files. The size is also fixed in the header: with a row removed
// but 47 kept, the last entry would have a null file_name.
const DriverFileRow kDriverFileTable[47] = {
    {"Twl_PrintMon.dll", DirectoryKeyword::kSysDir},
    {"Twl_PrintMon_x64.dll", DirectoryKeyword::kSysDir},
    {"Twl_Api_x64.dll", DirectoryKeyword::kSysDir},
    {"Twl_Api.dll", DirectoryKeyword::kSysDir},
    {"Twl_PrintMonPlugin_x64.dll", DirectoryKeyword::kSysDir},
    {"Twl_PrintMonPlugin.dll", DirectoryKeyword::kSysDir},
    {"Twl_Tb_x64.dll", DirectoryKeyword::kSysDir},
    {"Twl_Tb.dll", DirectoryKeyword::kSysDir},
    {"Twl_M37_x64.dll", DirectoryKeyword::kSysDir},
    {"Twl_M37.dll", DirectoryKeyword::kSysDir},
    {"Twl_M24_x64.dll", DirectoryKeyword::kSysDir},
    {"Twl_M24.dll", DirectoryKeyword::kSysDir},
    {"Twl_Vs.dll", DirectoryKeyword::kSysDir},
    {"Twl_Vs_x64.dll", DirectoryKeyword::kSysDir},
    {"Twl_UniDrv.dll", DirectoryKeyword::kSysDir},
    {"Twl_PrintMon.dll", DirectoryKeyword::kDrvDir},
    {"Twl_PrintMon_x64.dll", DirectoryKeyword::kDrvDir},
    {"Twl_Api_x64.dll", DirectoryKeyword::kDrvDir},
    {"Twl_Api.dll", DirectoryKeyword::kDrvDir},
    {"Twl_PrintMonPlugin_x64.dll", DirectoryKeyword::kDrvDir},
    {"Twl_PrintMonPlugin.dll", DirectoryKeyword::kDrvDir},
    {"Twl_Tb_x64.dll", DirectoryKeyword::kDrvDir},
    {"Twl_Tb.dll", DirectoryKeyword::kDrvDir},
    {"Twl_UniDrv_x64.dll", DirectoryKeyword::kDrvDir},
    {"Twl_UniDrv_x64.ini", DirectoryKeyword::kDrvDir},
    {"Twl_UniDrv.dll", DirectoryKeyword::kDrvDir},
    {"Twl_UniDrv.ini", DirectoryKeyword::kDrvDir},
    {"Twl_UserInterface_x64.dll", DirectoryKeyword::kDrvDir},
    {"Twl_UserInterface.dll", DirectoryKeyword::kDrvDir},
    {"Twl_Vs.dll", DirectoryKeyword::kDrvDir},
    {"Twl_Vs_x64.dll", DirectoryKeyword::kDrvDir},
    {"Twl_M37_x64.prn", DirectoryKeyword::kDrvDir},
    {"Twl_M37_x64.dat", DirectoryKeyword::kDrvDir},
    {"Twl_M37_x64.dll", DirectoryKeyword::kDrvDir},
    {"Twl_M37_x64.gpd", DirectoryKeyword::kDrvDir},
    {"Twl_M37.prn", DirectoryKeyword::kDrvDir},
    {"Twl_M37.dat", DirectoryKeyword::kDrvDir},
    {"Twl_M37.dll", DirectoryKeyword::kDrvDir},
    {"Twl_M37.gpd", DirectoryKeyword::kDrvDir},
    {"Twl_M24_x64.prn", DirectoryKeyword::kDrvDir},
    {"Twl_M24_x64.dat", DirectoryKeyword::kDrvDir},
    {"Twl_M24_x64.dll", DirectoryKeyword::kDrvDir},
    {"Twl_M24_x64.gpd", DirectoryKeyword::kDrvDir},
    {"Twl_M24.prn", DirectoryKeyword::kDrvDir},
    {"Twl_M24.dat", DirectoryKeyword::kDrvDir},
    {"Twl_M24.dll", DirectoryKeyword::kDrvDir},
    {"Twl_M24.gpd", DirectoryKeyword::kDrvDir},
};

namespace {

// A folder whose path cannot be converted gives an empty string, which KeywordFolders passes on as
// a list entry.
std::string WindowsFormOf(platform::MachineFolder folder) {
  const auto path = platform::MachinePathToWindowsPath(platform::MachineFolderPath(folder));
  return path ? *path : std::string();
}

// Any architecture other than these three counts as 32-bit, and SYSDIR then stands for System32
// alone.
bool IsSixtyFourBitMachine() {
  const auto architecture = pi::NativeProcessorArchitecture();
  return architecture == pi::ProcessorArchitecture::kAmd64 || architecture == pi::ProcessorArchitecture::kIa64 ||
         architecture == pi::ProcessorArchitecture::kArm64;
}

std::optional<fs::path> MachinePath(const std::string& windows_path) {
  return platform::WindowsPathToMachinePath(windows_path);
}

}  // namespace

std::string_view KeywordText(DirectoryKeyword keyword) {
  switch (keyword) {
    case DirectoryKeyword::kSysDir:
      return "SYSDIR";
    case DirectoryKeyword::kDrvDir:
      return "DRVDIR";
    case DirectoryKeyword::kWinDir:
      return "WINDIR";
  }
  // Reached only by a value outside the enumeration, since the switch covers every enumerator.
  return "";
}

std::string WindowsFolder() { return WindowsFormOf(platform::MachineFolder::kWindows); }

std::vector<std::string> KeywordFolders(DirectoryKeyword keyword) {
  switch (keyword) {
    case DirectoryKeyword::kSysDir:
      if (IsSixtyFourBitMachine()) {
        // One SYSDIR row thus stands for two paths on a 64-bit machine, with the SysWow64 one
        // first.
        return {WindowsFormOf(platform::MachineFolder::kSysWow64), WindowsFormOf(platform::MachineFolder::kSystem32)};
      }
      return {WindowsFormOf(platform::MachineFolder::kSystem32)};
    case DirectoryKeyword::kDrvDir: {
      char buffer[261] = {};
      uint32_t needed = 0;
      // The buffer holds 260 characters and the terminator. When the call fails the list is empty,
      // so a caller looping over the folders does nothing for DRVDIR rows.
      if (!platform::spooler::GetPrinterDriverDirectory(nullptr, nullptr, 1, buffer, sizeof buffer, &needed)) {
        return {};
      }
      // A spooler directory of "C:\Windows\System32\spool\drivers\x64" becomes
      // "C:\Windows\System32\spool\drivers\x64\3".
      return {std::string(buffer) + "\\3"};
    }
    case DirectoryKeyword::kWinDir:
      return {WindowsFolder()};
  }
  return {};
}

bool InstalledFileExists(const std::string& windows_path) {
  const auto path = MachinePath(windows_path);
  std::error_code error;
  // An unconvertible path, a folder or a failed query all give false; the error_code overload
  // keeps the query from throwing.
  return path && fs::is_regular_file(*path, error);
}

// There are three outcomes: error 0 with an empty pending_path means the file is gone, error 0
// with a pending_path means it goes at the next start, and any other error means failure.
// need_reboot may be null and is only ever set, never cleared, so one flag can collect the answer
// over many files.
FileRemoval RemoveDriverFile(const std::string& windows_path, RemovalForm form, bool* need_reboot) {
  FileRemoval removal;
  const auto path = MachinePath(windows_path);
  if (!path) {
    // The error is read at once, because a later system call could overwrite it.
    removal.error = platform::GetLastError();
    return removal;
  }
  std::optional<fs::path> target;
  if (form == RemovalForm::kTemporaryName) target = pi::CreateUniqueTempFile(path->parent_path(), "Del");
  // Serves kDeleteSuffix, and also kTemporaryName when no unique name could be made. Twl_Api.dll
  // becomes Twl_Api.dll.delete in the same folder.
  if (!target) target = fs::path(path->string() + ".delete");
  // Clears whatever already holds the target name, such as a ".delete" file from an earlier run.
  // The result is ignored because usually nothing may be there.
  pi::DeleteFile(*target);
  if (!pi::MoveFile(*path, *target)) {
    removal.error = platform::GetLastError();
    return removal;
  }
  // The original name is already free at this point, so a new file can be copied there even if
  // this deletion has to wait.
  if (!pi::DeleteFile(*target)) {
    if (need_reboot) *need_reboot = true;
    if (!pi::DeleteFileAtNextStart(*target)) {
      // Neither now nor later: the file is out of the way but not gone.
      removal.error = platform::GetLastError();
      return removal;
    }
    const auto moved = platform::MachinePathToWindowsPath(*target);
    // Falls back to the machine path if it has no Windows form, so a waiting file always has a
    // name to report.
    removal.pending_path = moved ? *moved : target->string();
  }
  return removal;
}

// Only the target is converted from Windows form; the source is passed on as given.
uint32_t CopyDriverFile(const std::string& source, const std::string& windows_target) {
  const auto target = MachinePath(windows_target);
  if (!target) return platform::GetLastError();
  if (!pi::CopyFileReplacing(source, *target)) return platform::GetLastError();
  return 0;
}

}  // namespace twl::setup
