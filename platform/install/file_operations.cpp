/*
 * Checks, deletes, moves and copies files with direct system calls, and keeps a list of postponed
 * deletions in a registry value that outlives the process. DeleteFileNowOrAtNextStart ties the
 * parts together: it tries DeleteFile, and for a mapped file it takes a name from
 * CreateUniqueTempFile, renames with MoveFile and registers the new name through
 * DeleteFileAtNextStart. CompletePendingDeletes later reads that list and tries DeleteFile on the
 * waiting entries. A change to the list reads the whole value, edits the pairs in memory and
 * writes the whole value back. Outcomes travel through the thread last error, so a caller must
 * read it before making another call that may set it.
 */
#include "platform/install/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/core/windows_path.h"
#include "platform/install/detail/system_error.h"
#include "platform/registry/registry.h"

namespace platform::install {
namespace fs = std::filesystem;
using detail::Fail;
using detail::FailWithErrno;

namespace {

constexpr std::string_view kSessionManagerPath = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr std::string_view kPendingValue = "PendingFileRenameOperations";
// The system writes the paths of its pending operations in this form.
constexpr std::string_view kPendingPathPrefix = "\\??\\";

// The process folders of /proc have purely numeric names; this filters out entries such as "self"
// or "meminfo". The empty text is refused explicitly because all_of is true for it.
bool IsDecimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when one line of a process's maps names the device and inode.
bool MapsLineNames(const std::string& line, unsigned major_number, unsigned minor_number, ino_t inode) {
  // address perms offset dev inode [path]
  unsigned long long start = 0, end = 0, offset = 0, node = 0;
  // The kernel prints the device as hexadecimal major:minor but the inode in decimal, hence %x for
  // the first two and %llu for the last. A device shown as 08:10 is major 8, minor 16.
  unsigned line_major = 0, line_minor = 0;
  char perms[8] = {};
  if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %x:%x %llu", &start, &end, perms, &offset, &line_major, &line_minor,
                  &node) != 7) {
    return false;
  }
  // Device and inode together identify the file, so a mapping is found even when it was made
  // through another hard link or the file was renamed since.
  return node == inode && line_major == major_number && line_minor == minor_number;
}

// The pending operations as pairs {source, target}; an empty target is a
// deletion. The value holds each text with its NUL, then one closing NUL.
std::vector<std::pair<std::string, std::string>> ReadPendingOperations() {
  std::vector<std::pair<std::string, std::string>> operations;
  const registry::Key key = registry::Key::Open(registry::Hive::kLocalMachine, kSessionManagerPath);
  if (!key) return operations;
  const auto value = key.GetValue(kPendingValue);
  if (!value) return operations;
  std::vector<std::string> texts;
  std::string current;
  // Splits at each NUL and keeps empty texts, since an empty second text marks a deletion. The
  // bytes "a", NUL, NUL, NUL give "a", "", ""; dropping the last leaves the pair {"a", ""}. Bytes
  // after the last NUL are ignored.
  for (const uint8_t byte : value->data) {
    if (byte == 0) {
      texts.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(byte));
    }
  }
  // The closing NUL gives one empty text after the last pair.
  if (!texts.empty() && texts.size() % 2 == 1 && texts.back().empty()) texts.pop_back();
  for (size_t i = 0; i + 1 < texts.size(); i += 2) operations.emplace_back(texts[i], texts[i + 1]);
  return operations;
}

bool WritePendingOperations(const std::vector<std::pair<std::string, std::string>>& operations) {
  const registry::Key key = registry::Key::Create(registry::Hive::kLocalMachine, kSessionManagerPath);
  if (!key) return false;
  // An empty list is stored as no value at all. A value that was already absent counts as success,
  // because the wanted state is reached.
  if (operations.empty()) {
    if (key.DeleteValue(kPendingValue)) return true;
    return GetLastError() == kErrorFileNotFound;
  }
  std::vector<uint8_t> data;
  for (const auto& [source, target] : operations) {
    data.insert(data.end(), source.begin(), source.end());
    data.push_back(0);
    data.insert(data.end(), target.begin(), target.end());
    data.push_back(0);
  }
  data.push_back(0);
  return key.SetValue(kPendingValue, registry::kRegMultiSz, data);
}

// Accepts a path with or without the prefix. Nothing comes back when the conversion finds no path
// on this machine, and CompletePendingDeletes drops such entries.
std::optional<fs::path> PendingPathToMachinePath(std::string_view text) {
  if (text.substr(0, kPendingPathPrefix.size()) == kPendingPathPrefix) text.remove_prefix(kPendingPathPrefix.size());
  return WindowsPathToMachinePath(text);
}

// Owns one descriptor and closes it on every return path. Copying is disabled so that two objects
// never close the same number; release gives up ownership and leaves -1, which the destructor
// ignores.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// write may take fewer bytes than asked, so the loop goes on from where it stopped. On false,
// errno still holds the cause, which CopyFileReplacing reads at once.
bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

// Compares the file's device and inode with the mappings of each process in /proc. stat follows a
// symbolic link, so the question is about the file behind it. A process whose maps cannot be
// opened yields no lines and counts as not using the file.
bool IsFileInUse(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  const unsigned major_number = major(info.st_dev);
  const unsigned minor_number = minor(info.st_dev);
  DIR* processes = ::opendir("/proc");
  if (!processes) return false;
  bool in_use = false;
  while (!in_use) {
    const dirent* entry = ::readdir(processes);
    if (!entry) break;
    if (!IsDecimal(entry->d_name)) continue;
    std::ifstream maps(std::string("/proc/") + entry->d_name + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
      if (MapsLineNames(line, major_number, minor_number, info.st_ino)) {
        in_use = true;
        break;
      }
    }
  }
  ::closedir(processes);
  return in_use;
}

bool DeleteFile(const fs::path& file) {
  struct stat info {};
  // lstat looks at the name itself: a symbolic link is removed as a link, without the in-use
  // check, and its target stays.
  if (::lstat(file.c_str(), &info) != 0) return FailWithErrno();
  if (S_ISDIR(info.st_mode)) return Fail(kErrorAccessDenied);
  if (S_ISREG(info.st_mode) && IsFileInUse(file)) return Fail(kErrorAccessDenied);
  if (::unlink(file.c_str()) != 0) return FailWithErrno();
  return true;
}

bool MoveFile(const fs::path& from, const fs::path& to) {
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) return FailWithErrno();
  // The kernel tests for an existing target and renames in one step, so no other process can
  // create the target in between. Only EINVAL and ENOSYS lead to the fallback; an existing target
  // ends here with its error.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return FailWithErrno();
  // A file system without the no-replace rename: a hard link refuses an
  // existing name just as well.
  if (S_ISDIR(info.st_mode)) return Fail(kErrorNotSupported);
  if (::link(from.c_str(), to.c_str()) != 0) return FailWithErrno();
  if (::unlink(from.c_str()) != 0) {
    // Saved before the new link is taken back, because that unlink may overwrite errno.
    const int error = errno;
    ::unlink(to.c_str());
    return Fail(detail::ErrorFromErrno(error));
  }
  return true;
}

bool CopyFileReplacing(const fs::path& source, const fs::path& target) {
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return FailWithErrno();
  struct stat source_info {};
  if (::fstat(in.get(), &source_info) != 0) return FailWithErrno();
  if (!S_ISREG(source_info.st_mode)) return Fail(kErrorAccessDenied);
  struct stat target_info {};
  if (::stat(target.c_str(), &target_info) == 0 && S_ISDIR(target_info.st_mode)) return Fail(kErrorAccessDenied);

  // The temporary file must lie in the target's own folder: rename replaces in one step only
  // within a file system and fails with EXDEV across two.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temp_name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  FileDescriptor out(::mkstemp(temp_name.data()));
  if (out.get() < 0) return FailWithErrno();
  // The error arrives by value, so errno is read before the unlink in here can change it.
  const auto discard = [&](int error) {
    ::unlink(temp_name.c_str());
    return Fail(detail::ErrorFromErrno(error));
  };
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t count = ::read(in.get(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return discard(errno);
    }
    if (count == 0) break;
    if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(count))) return discard(errno);
  }
  // mkstemp creates the file with mode 0600; without this the installed copy would be unreadable
  // to other users.
  if (::fchmod(out.get(), source_info.st_mode & 07777) != 0) return discard(errno);
  // On disk before it takes the installed file's place, so a crash leaves the
  // old file or the new one, never an empty one.
  if (::fsync(out.get()) != 0) return discard(errno);
  // Released first, so the destructor does not close the same number again. The result is checked
  // because close can still report a write error.
  if (::close(out.release()) != 0) return discard(errno);
  if (::rename(temp_name.c_str(), target.c_str()) != 0) return discard(errno);
  return true;
}

std::optional<fs::path> CreateUniqueTempFile(const fs::path& folder, std::string_view prefix) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    SetLastError(kErrorPathNotFound);
    return std::nullopt;
  }
  const std::string head(prefix.substr(0, 3));
  std::random_device random;
  const uint32_t start = random() & 0xFFFF;
  // Tries every 16-bit number once from a random start and wraps around: from 0xFFFE it goes FFFE,
  // FFFF, skips 0000, then 0001. Prefix "Delete" with number 0xA3 gives "Del00A3.tmp".
  for (uint32_t step = 0; step < 0x10000; ++step) {
    const uint32_t number = (start + step) & 0xFFFF;
    if (number == 0) continue;  // the system never gives 0000
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%04X.tmp", static_cast<unsigned>(number));
    const fs::path candidate = folder / (head + suffix);
    // O_EXCL makes the test for a free name and the creation one step. EEXIST moves on to the next
    // number; any other error would recur, so it ends the search.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) {
      FailWithErrno();
      return std::nullopt;
    }
  }
  SetLastError(kErrorFileExists);
  return std::nullopt;
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  // star is the position of the latest '*', resume the place in the name where its run currently
  // ends. On a mismatch the run grows by one character and matching restarts behind the star. With
  // "abab" and "*ab", "ab" first matches at 0 with the name unfinished; the run grows to two
  // characters and "ab" matches at 2. Earlier stars need no second try.
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || AsciiToLower(pattern[p]) == AsciiToLower(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> FindFiles(const fs::path& folder, std::string_view pattern) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    if (!it->is_regular_file(type_error)) continue;
    std::string name = it->path().filename().string();
    if (MatchesWildcard(name, pattern)) names.push_back(std::move(name));
  }
  // A directory is read in no particular order, so the sort makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

bool DeleteFileAtNextStart(const fs::path& file) {
  const auto windows_path = MachinePathToWindowsPath(file);
  if (!windows_path) return Fail(kErrorInvalidParameter);
  auto operations = ReadPendingOperations();
  const std::string source = std::string(kPendingPathPrefix) + *windows_path;
  // The same deletion is registered only once; a rename entry with the same source does not count
  // as a duplicate.
  for (const auto& [pending, target] : operations) {
    if (pending == source && target.empty()) return true;
  }
  operations.emplace_back(source, "");
  return WritePendingOperations(operations);
}

bool DeleteFileNowOrAtNextStart(const fs::path& file, bool* deferred) {
  if (deferred) *deferred = false;
  if (DeleteFile(file)) return true;
  // DeleteFile also answers access denied for folders and for refusals by the system, so the
  // mapping is checked again before the file is moved aside.
  if (GetLastError() != kErrorAccessDenied || !IsFileInUse(file)) return false;
  // CreateUniqueTempFile leaves an empty file under the name. It has to go before the move, since
  // MoveFile refuses an existing target.
  const auto aside = CreateUniqueTempFile(file.parent_path(), "Del");
  if (!aside) return false;
  ::unlink(aside->c_str());
  if (!MoveFile(file, *aside)) {
    const uint32_t error = GetLastError();
    ::unlink(aside->c_str());
    return Fail(error);
  }
  if (!DeleteFileAtNextStart(*aside)) return false;
  if (deferred) *deferred = true;
  return true;
}

std::vector<fs::path> PendingDeletes() {
  std::vector<fs::path> files;
  for (const auto& [source, target] : ReadPendingOperations()) {
    if (!target.empty()) continue;
    if (auto path = PendingPathToMachinePath(source)) files.push_back(std::move(*path));
  }
  return files;
}

size_t CompletePendingDeletes(std::vector<fs::path>* completed) {
  if (completed) completed->clear();
  auto operations = ReadPendingOperations();
  // Every start of the spooler service asks: a machine with nothing pending is left untouched.
  if (operations.empty()) return 0;
  std::vector<std::pair<std::string, std::string>> left;
  for (auto& operation : operations) {
    if (operation.second.empty()) {
      const auto path = PendingPathToMachinePath(operation.first);
      if (!path) continue;  // not a file of this machine: nothing to delete
      if (DeleteFile(*path) || GetLastError() == kErrorFileNotFound) {
        if (completed) completed->push_back(*path);
        continue;
      }
    }
    // Renames, which have a non-empty target, and deletions that failed again are kept in their
    // order for the next start.
    left.push_back(std::move(operation));
  }
  WritePendingOperations(left);
  return left.size();
}

}  // namespace platform::install
