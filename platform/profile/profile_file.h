// The disk side of the profile functions: reading a profile file whole, and
// changing it so that no reader ever sees half a file and no writer's change
// is lost to another's.
//
// A change runs under an exclusive lock (flock) on the profile's lock file,
// which stays for good: removing it would let two writers lock two different
// files. Lock files live in the machine root's profile-lock folder, not beside
// the profile, so that removing a package's folder leaves nothing behind; each
// is named by a hash of the profile's canonical path, so two paths to one file
// (a relative one, one through a symbolic link) take the same lock. Processes
// that share a profile must share the machine root. Under the lock the file
// is read, edited in memory, written whole to a temporary file in the same
// folder, flushed to disk and renamed over the profile. Readers take no lock:
// the rename hands them either the old file or the new one.
//
// Safe from any thread and any number of processes; two threads of one
// process exclude each other through the lock like two processes do.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/profile/ini_document.h"

namespace platform::profile {

// The file's bytes. Nullopt when it cannot be read, with the thread last
// error kErrorFileNotFound (no such file), kErrorPathNotFound (no such
// folder), kErrorAccessDenied or kErrorCantRead.
std::optional<std::string> ReadProfileFile(const std::filesystem::path& file);

// Locks the file, hands its document (empty when the file does not exist) to
// `edit`, and when `edit` returns true replaces the file with the edited
// document. Returns true when the file holds the edit afterwards (also when
// nothing had to change). On failure returns false, leaves the file as it
// was, and sets the thread last error: kErrorPathNotFound (the folder does not
// exist; it is not created), kErrorAccessDenied, kErrorTimeout (another writer
// held the lock for longer than 10 s), kErrorCantRead or kErrorCantWrite.
bool UpdateProfileFile(const std::filesystem::path& file, const std::function<bool(IniDocument&)>& edit);

// The lock file that guards changes of `file` (see above); does not touch the
// disk beyond resolving the existing part of the path.
std::filesystem::path ProfileLockPath(const std::filesystem::path& file);

}  // namespace platform::profile
