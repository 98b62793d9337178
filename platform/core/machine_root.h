// The machine root: the one directory through which every process of an
// installation finds the same state (registry database, Windows-like system
// folders, spool files, pipe sockets, event and lock files, configuration).
//
// It is $TWL_MACHINE_ROOT, else $XDG_STATE_HOME/trevalo, else
// ~/.local/state/trevalo. The environment is read on every call, so a test
// that points TWL_MACHINE_ROOT elsewhere gets the new root at once.
// Safe from any thread (as long as nobody changes the environment meanwhile).
#pragma once

#include <filesystem>

namespace platform {

enum class MachineFolder {
  kRoot,            // the machine root itself
  kWindows,         // Windows
  kSystem32,        // Windows/System32: system modules (print monitor, tool box, ...)
  kSysWow64,        // Windows/SysWOW64: 32-bit system modules
  kPrinterDrivers,  // Windows/System32/spool/drivers/x64/3: the printer-driver directory
  kSpool,           // Windows/System32/spool/PRINTERS: spool files of queued jobs
  kInf,             // Windows/inf: installed driver INF copies
  kPipes,           // Unix sockets standing for named pipes
  kEvents,          // state files of named events
  kLocks,           // lock files of named mutexes
  kProfileLocks,    // locks/profiles: lock files of profile (INI) files, named by a hash of their path
  kConfig,          // machine configuration: ports, administrators, allowed users
  kUsers,           // users/<uid>: each user's own folder (the user's registry tree), closed to others
  kBroadcast,       // Unix sockets of the processes that hear broadcast window messages
  kHoldMarks,       // the print monitor's marks of ports whose printer may hold a holder's unfinished data
};

// The machine root as the environment names it; does not touch the disk.
std::filesystem::path MachineRoot();

// The path of one folder of the machine root; does not touch the disk.
std::filesystem::path MachineFolderPath(MachineFolder folder);

// Creates the machine root and all its folders if missing. Returns false (and
// sets the thread last error) when a folder cannot be made. Idempotent.
bool EnsureMachineRoot();

}  // namespace platform
