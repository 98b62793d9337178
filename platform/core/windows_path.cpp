/*
 * Splits and joins Windows-form paths as plain text, and maps them to and from Linux paths under
 * the machine root. Toward Linux, the prefix is checked first, Names then reduces the rest to a
 * list of names, and Resolve walks that list down the disk, asking FindEntry for each spelling.
 * The way back is purely lexical apart from the current directory and the root setting: both paths
 * are made absolute and normalized, then compared. Refusals set the last error and return nullopt.
 */
#include "platform/core/windows_path.h"

#include <system_error>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Any first character counts as a drive here, so "1:x" has one too; WindowsPathToMachinePath
// checks the letter itself.
bool HasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

// The names of a path, with "." dropped and ".." taking back the name before
// it. Above the start, ".." is dropped when `clamp_at_start` (a drive's root
// has no parent) and kept otherwise (a relative path may climb).
std::vector<std::string_view> Names(std::string_view path, bool clamp_at_start) {
  // The elements are views into `path`, so the caller's text must outlive the returned list.
  std::vector<std::string_view> names;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view name = path.substr(pos, end - pos);
    // Steps over the separator. After the last name this is one past the size, which ends the
    // loop; two separators in a row give an empty name, skipped below.
    pos = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // A kept ".." is not a name that can be taken back: the relative `..\..\x` must yield all
      // three elements, not cancel down to "x".
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
      } else if (!clamp_at_start) {
        names.push_back(name);
      }
      continue;
    }
    names.push_back(name);
  }
  return names;
}

// The entry of `folder` named `name` as the disk spells it, if any.
std::optional<std::string> FindEntry(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  // The exact spelling is tried first, which spares a folder scan and makes it win over other
  // cases. The link itself is examined, not its target, so a dangling symbolic link still counts
  // as an entry.
  if (fs::symlink_status(folder / name, ec).type() != fs::file_type::not_found && !ec) return std::string(name);
  std::optional<std::string> best;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().string();
    // Directory order is unspecified, so keeping the lowest name makes the choice repeatable. A
    // folder that cannot be opened sets `ec`, the loop does not run, and there is no match.
    if (EqualsIgnoreCase(entry, name) && (!best || entry < *best)) best = std::move(entry);
  }
  return best;
}

fs::path Resolve(fs::path base, const std::vector<std::string_view>& names) {
  bool matching = true;
  for (std::string_view name : names) {
    // A ".." is appended without a lookup and leaves matching on, so the names after it are still
    // looked up in the parent folder.
    if (matching && name != "..") {
      if (std::optional<std::string> entry = FindEntry(base.empty() ? fs::path(".") : base, name)) {
        base /= *entry;
        continue;
      }
      matching = false;  // nothing exists below a missing name
    }
    base /= std::string(name);
  }
  return base;
}

std::optional<fs::path> Fail(uint32_t error) {
  SetLastError(error);
  return std::nullopt;
}

}  // namespace

WindowsPathParts SplitWindowsPath(std::string_view path) {
  WindowsPathParts parts;
  if (HasDrive(path)) {
    parts.drive = path.substr(0, 2);
    path.remove_prefix(2);
  }
  // Ends up one past the last separator, or 0 when there is none, so the dot search below cannot
  // see dots in folder names.
  size_t name_start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i])) name_start = i + 1;
  }
  parts.folder = path.substr(0, name_start);
  const std::string_view file = path.substr(name_start);
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = file;
  } else {
    parts.name = file.substr(0, dot);
    parts.extension = file.substr(dot);
  }
  return parts;
}

std::string JoinWindowsPath(std::string_view drive, std::string_view folder, std::string_view name,
                            std::string_view extension) {
  std::string path;
  // The 3 covers the characters that may be added: ':', a separator and a dot.
  path.reserve(drive.size() + folder.size() + name.size() + extension.size() + 3);
  if (!drive.empty()) {
    path += drive.front();
    path += ':';
  }
  if (!folder.empty()) {
    path += folder;
    if (!IsSeparator(folder.back())) path += '\\';
  }
  path += name;
  if (!extension.empty()) {
    if (extension.front() != '.') path += '.';
    path += extension;
  }
  return path;
}

std::string JoinWindowsPath(const WindowsPathParts& parts) {
  return JoinWindowsPath(parts.drive, parts.folder, parts.name, parts.extension);
}

std::optional<fs::path> WindowsPathToMachinePath(std::string_view windows_path) {
  if (windows_path.empty() || windows_path.find('\0') != std::string_view::npos) return Fail(kErrorInvalidName);
  // Must come before the single-separator case below, which would otherwise place `\\server\share`
  // under the machine root.
  if (windows_path.size() >= 2 && IsSeparator(windows_path[0]) && IsSeparator(windows_path[1])) {
    return Fail(kErrorPathNotFound);  // network share or device namespace
  }
  std::string_view rest = windows_path;
  bool under_root = false;
  if (HasDrive(rest)) {
    if (AsciiToUpper(rest[0]) != 'C') return Fail(kErrorPathNotFound);
    rest.remove_prefix(2);
    if (rest.empty() || !IsSeparator(rest[0])) return Fail(kErrorInvalidName);
    under_root = true;
  } else if (IsSeparator(rest[0])) {
    under_root = true;
  }
  const std::vector<std::string_view> names = Names(rest, under_root);
  if (under_root) return Resolve(MachineRoot(), names);
  fs::path relative = Resolve(fs::path(), names);
  // Text such as "." or `Data\..` leaves no names; "." stands for the current folder instead of an
  // empty path.
  return relative.empty() ? fs::path(".") : relative;
}

std::optional<std::string> MachinePathToWindowsPath(const fs::path& path) {
  std::error_code path_error;
  std::error_code root_error;
  const fs::path absolute = fs::absolute(path, path_error).lexically_normal();
  const fs::path root = fs::absolute(MachineRoot(), root_error).lexically_normal();
  if (path_error || root_error) {
    SetLastError(kErrorPathNotFound);
    return std::nullopt;
  }
  const fs::path relative = absolute.lexically_relative(root);
  // The root itself gives "." here and passes, while a path beside or above the root starts with
  // ".." and is refused.
  if (relative.empty() || *relative.begin() == "..") {
    SetLastError(kErrorPathNotFound);
    return std::nullopt;
  }
  std::string windows = "C:";
  for (const fs::path& element : relative) {
    const std::string name = element.string();
    if (name.empty() || name == ".") continue;
    if (name.find('\\') != std::string::npos) {
      SetLastError(kErrorInvalidName);
      return std::nullopt;
    }
    windows += '\\';
    windows += name;
  }
  // No name was added, so this is the root. A bare "C:" would be refused by
  // WindowsPathToMachinePath; `C:\` converts back.
  if (windows.size() == 2) windows += '\\';
  return windows;
}

}  // namespace platform
