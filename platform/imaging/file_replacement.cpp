/*
 * Collects output in a uniquely named file beside the target and renames it over the target after
 * a flush, a sync and a close have all succeeded. The constructor opens that file, the caller
 * writes through file(), and Commit finishes the job; the destructor removes what was not
 * committed. An empty temporary_ means there is nothing to remove.
 */
#include "platform/imaging/file_replacement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/last_error.h"

namespace platform::imaging {
namespace {

// The process's file creation mask, read without changing it (umask() can only
// be read by setting it, which would race with other threads).
mode_t ProcessUmask() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 022;
  char line[128];
  mode_t mask = 022;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

uint32_t ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kErrorAccessDenied;
    default: return kErrorCantWrite;
  }
}

}  // namespace

FileReplacement::FileReplacement(const std::filesystem::path& target)
    : target_(target), temporary_(target.string() + ".tmp-XXXXXX") {
  // mkstemp replaces the X characters in place, so temporary_ then holds the real name for the
  // later rename or unlink.
  const int fd = mkstemp(temporary_.data());
  if (fd < 0) {
    error_ = ErrorOfErrno(errno);
    temporary_.clear();
    return;
  }
  // mkstemp makes the file private; the picture gets what a newly created file would.
  fchmod(fd, 0666 & ~ProcessUmask());
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    error_ = ErrorOfErrno(errno);
    close(fd);
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

FileReplacement::~FileReplacement() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

bool FileReplacement::Commit(bool content_written) {
  if (file_ == nullptr) {
    if (error_ == 0) error_ = kErrorCantWrite;
    return false;
  }
  errno = 0;
  bool written = content_written && std::ferror(file_) == 0;
  // The flush must precede fsync, which covers only what has left the stdio buffer. Each call
  // stands left of && so that it runs even after an earlier failure.
  written = std::fflush(file_) == 0 && written;
  written = fsync(fileno(file_)) == 0 && written;
  // Saved here because fclose may change errno.
  int error = errno;
  written = std::fclose(file_) == 0 && written;
  // Keeps the destructor from closing the file twice.
  file_ = nullptr;
  if (written && std::rename(temporary_.c_str(), target_.c_str()) == 0) {
    committed_ = true;
    return true;
  }
  if (written) error = errno;
  error_ = ErrorOfErrno(error);
  return false;
}

}  // namespace platform::imaging
