// The file operations that installing and removing a driver package needs,
// with the system's rules where they differ from a plain POSIX call:
//
// - A module that a running process has mapped (a loaded library, a running
//   program) cannot be deleted, as the system refuses it; it can be renamed,
//   and its deletion can be put off to the next start of the machine.
// - A move never replaces an existing file.
// - Copying over an installed file replaces it in one step (a new file is
//   written beside it and renamed over it), so a process that has the old
//   file mapped keeps running on the old content and nobody ever sees half a
//   file.
// - Searching a folder matches names with the system's wildcards ('*', '?')
//   without regard to case, in the order of the names.
//
// Paths are Linux paths; platform/core/windows_path.h converts the
// Windows-form paths of the machine root. Failures return false (or an empty
// result) and set the thread last error to a system error number. Safe from
// any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::install {

// The system's error number of a sharing violation: the file is in use.
inline constexpr uint32_t kErrorSharingViolation = 32;

// True when a running process (one this process may inspect) has the file
// mapped. A file that does not exist is not in use.
bool IsFileInUse(const std::filesystem::path& file);

// Deletes a file (not a folder). kErrorFileNotFound when it does not exist,
// kErrorAccessDenied for a folder or a file in use (IsFileInUse), or the
// error of the deletion.
bool DeleteFile(const std::filesystem::path& file);

// Renames a file or folder within the file system. kErrorAlreadyExists when
// the new name exists, kErrorFileNotFound when the file does not, or the
// error of the rename.
bool MoveFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies `source` to `target`, replacing an existing target in one step (see
// above). The target's folder must exist. kErrorFileNotFound for a missing
// source, kErrorAccessDenied when the target is a folder, or the error of the
// copy; on failure the target is unchanged.
bool CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

// Makes an empty file of a name unique in `folder`: the prefix (its first
// three characters), four hex digits and ".tmp", as the system's temporary
// file names are made. Nothing, with the error, when the folder does not
// exist or no free name is left.
std::optional<std::filesystem::path> CreateUniqueTempFile(const std::filesystem::path& folder, std::string_view prefix);

// The names of the regular files in `folder` that match the wildcard pattern
// ('*' any run of characters, '?' one character, letters compared without
// regard to ASCII case), sorted by name. An empty list for a folder that does
// not exist or holds no match.
std::vector<std::string> FindFiles(const std::filesystem::path& folder, std::string_view pattern);

// True when the name matches the wildcard pattern as FindFiles matches.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// Registers the file for deletion at the next start of the machine. The
// machine root keeps the list (registry value PendingFileRenameOperations of
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager, as the system does)
// as Windows-form paths, so the file must lie under the machine root:
// kErrorInvalidParameter otherwise.
bool DeleteFileAtNextStart(const std::filesystem::path& file);

// Deletes the file, or, while it is in use, moves it to a temporary name of
// its folder (CreateUniqueTempFile, prefix "Del") and registers that for
// deletion at the next start, so that a new file of the same name can take
// its place at once and is not deleted then. `deferred` (may be null) tells
// which happened. False, with the error, when the file stays where it was.
bool DeleteFileNowOrAtNextStart(const std::filesystem::path& file, bool* deferred);

// The files waiting for deletion at the next start, as Linux paths.
std::vector<std::filesystem::path> PendingDeletes();

// What the machine does at its start: deletes every file that waits for it
// and clears the list. A file that is gone already counts as deleted; one
// that still cannot be deleted stays on the list. Returns the number of files
// left on the list; `completed` (may be null) gets the files taken off it.
size_t CompletePendingDeletes(std::vector<std::filesystem::path>* completed = nullptr);

}  // namespace platform::install
