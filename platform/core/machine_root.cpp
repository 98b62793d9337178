/*
 * Turns the environment into the machine root and hangs a fixed subpath on it for each folder.
 * Paths are computed anew on each call and nothing is cached. EnsureMachineRoot alone touches the
 * disk, creating directories at the paths MachineFolderPath gives.
 */
#include "platform/core/machine_root.h"

#include <cstdlib>
#include <system_error>

#include "platform/core/last_error.h"

namespace platform {
namespace fs = std::filesystem;

// A variable set to an empty string counts as unset and the next one is tried. With the first two
// unset and HOME missing, the result is /tmp/.local/state/trevalo.
fs::path MachineRoot() {
  if (const char* root = std::getenv("TWL_MACHINE_ROOT"); root && *root) return fs::path(root);
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return fs::path(state) / "trevalo";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local" / "state" / "trevalo";
}

fs::path MachineFolderPath(MachineFolder folder) {
  const fs::path root = MachineRoot();
  switch (folder) {
    case MachineFolder::kRoot: return root;
    case MachineFolder::kWindows: return root / "Windows";
    case MachineFolder::kSystem32: return root / "Windows" / "System32";
    case MachineFolder::kSysWow64: return root / "Windows" / "SysWOW64";
    case MachineFolder::kPrinterDrivers: return root / "Windows" / "System32" / "spool" / "drivers" / "x64" / "3";
    case MachineFolder::kSpool: return root / "Windows" / "System32" / "spool" / "PRINTERS";
    case MachineFolder::kInf: return root / "Windows" / "inf";
    case MachineFolder::kPipes: return root / "pipes";
    case MachineFolder::kEvents: return root / "events";
    case MachineFolder::kLocks: return root / "locks";
    case MachineFolder::kProfileLocks: return root / "locks" / "profiles";
    case MachineFolder::kConfig: return root / "config";
    case MachineFolder::kUsers: return root / "users";
    case MachineFolder::kBroadcast: return root / "broadcast";
    case MachineFolder::kHoldMarks: return root / "hold-marks";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return root;
}

bool EnsureMachineRoot() {
  static constexpr MachineFolder kAll[] = {
      MachineFolder::kSystem32, MachineFolder::kSysWow64, MachineFolder::kPrinterDrivers,
      MachineFolder::kSpool,    MachineFolder::kInf,      MachineFolder::kPipes,
      MachineFolder::kEvents,   MachineFolder::kLocks,    MachineFolder::kProfileLocks,
      MachineFolder::kConfig,
  };
  for (MachineFolder folder : kAll) {
    std::error_code ec;
    // Missing parents are made too, so Windows appears along with System32. A folder that already
    // exists is no error, which makes repeated calls harmless.
    fs::create_directories(MachineFolderPath(folder), ec);
    if (ec) {
      SetLastError(ec == std::errc::permission_denied ? kErrorAccessDenied : kErrorPathNotFound);
      // The first failure ends the loop; folders made before it stay on disk.
      return false;
    }
  }
  return true;
}

}  // namespace platform
