#include "platform/profile/profile_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"

namespace platform::profile {
namespace {
namespace fs = std::filesystem;

// A writer holds the lock for one read-edit-write of a small file; ten
// seconds without it means the holder hangs, and the caller gets an error
// instead of hanging too. Measured on the real clock on purpose: a test's
// fake tick counter stands still and would turn the bound into a hang.
constexpr auto kLockWaitLimit = std::chrono::seconds(10);

uint32_t ErrorFromErrno(int error, uint32_t otherwise) {
  switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kErrorAccessDenied;
    default: return otherwise;
  }
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Takes `fd`, closing the one held before (callers hold none then, so
  // errno from the open that made `fd` survives).
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and reports whether the close itself succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// FNV-1a, 64 bits: stable across processes and builds, which std::hash is
// not promised to be. Two paths that collide merely share a lock.
uint64_t PathHash(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The exclusive lock of one profile file, released when this object ends.
class ProfileLock {
 public:
  explicit ProfileLock(const fs::path& file) {
    // Nothing is made for a profile whose folder is missing, not even its lock.
    std::error_code ec;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) {
      SetLastError(kErrorPathNotFound);
      return;
    }
    const fs::path lock_path = ProfileLockPath(file);
    fs::create_directories(lock_path.parent_path(), ec);
    // Anyone who may write a profile may lock it, as with a lock file beside it.
    fd_.Reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd_.valid()) {
      // ENOENT: the machine root's lock folder could not be made.
      SetLastError(errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno, kErrorCantWrite));
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLockWaitLimit;
    while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
        SetLastError(errno == EWOULDBLOCK ? kErrorTimeout : kErrorCantWrite);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    locked_ = true;
  }
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

  bool locked() const { return locked_; }

 private:
  FileDescriptor fd_;  // closing it releases the lock
  bool locked_ = false;
};

fs::path TemporaryPathFor(const fs::path& file) {
  static std::atomic<uint64_t> counter{0};
  fs::path temporary = file;
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  return temporary;
}

// Makes the rename itself durable; a failure here loses no data already
// written, so it is not reported.
void SyncFolderOf(const fs::path& file) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

// Writes `bytes` as the new content of `file` through a temporary file and a
// rename, keeping the permission bits of the file it replaces.
bool ReplaceFile(const fs::path& file, std::string_view bytes) {
  struct stat original {};
  const bool had_file = ::stat(file.c_str(), &original) == 0;
  // The rename would go through a file that is not writable; a read-only
  // profile stays unchanged as the system's own functions leave it.
  if (had_file && ::access(file.c_str(), W_OK) != 0) {
    SetLastError(ErrorFromErrno(errno, kErrorAccessDenied));
    return false;
  }

  fs::path temporary;
  FileDescriptor fd;
  for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
    temporary = TemporaryPathFor(file);
    fd.Reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid() && errno != EEXIST) break;
  }
  if (!fd.valid()) {
    SetLastError(ErrorFromErrno(errno, kErrorCantWrite));
    return false;
  }
  const bool written = (!had_file || ::fchmod(fd.get(), original.st_mode & 07777) == 0) &&
                       WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0 && fd.Close() &&
                       ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!written) {
    SetLastError(ErrorFromErrno(errno, kErrorCantWrite));
    fd.Close();
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolderOf(file);
  return true;
}

}  // namespace

std::optional<std::string> ReadProfileFile(const fs::path& file) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    // ENOENT does not tell a missing file from a missing folder; the folder
    // is looked at only then, since the caller usually just wants the default.
    const int error = errno;
    std::error_code ec;
    SetLastError(error == ENOENT && file.has_parent_path() && !fs::is_directory(file.parent_path(), ec)
                     ? kErrorPathNotFound
                     : ErrorFromErrno(error, kErrorCantRead));
    return std::nullopt;
  }
  // Read into one buffer of the file's size: growing a buffer chunk by chunk
  // costs more than the reading itself for the larger data files.
  struct stat info {};
  const size_t expected = ::fstat(fd.get(), &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  std::string bytes(expected + 1, '\0');  // one byte more shows a file that grew
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      SetLastError(kErrorCantRead);
      return std::nullopt;
    }
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

fs::path ProfileLockPath(const fs::path& file) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(fs::absolute(file, ec), ec);
  if (ec) canonical = fs::absolute(file, ec).lexically_normal();
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(PathHash(canonical.native())));
  return MachineFolderPath(MachineFolder::kProfileLocks) / name;
}

bool UpdateProfileFile(const fs::path& file, const std::function<bool(IniDocument&)>& edit) {
  const ProfileLock lock(file);
  if (!lock.locked()) return false;

  std::optional<std::string> bytes = ReadProfileFile(file);
  if (!bytes) {
    if (GetLastError() != kErrorFileNotFound) return false;
    bytes.emplace();
  }
  IniDocument document = IniDocument::Parse(*bytes);
  if (!edit(document)) return true;
  return ReplaceFile(file, document.Render());
}

}  // namespace platform::profile
