/*
 * Opens a file, checks its kind and size on the open descriptor, then reads it into a buffer sized
 * once from that check. Failures leave through one path that turns errno into a package error
 * number and a text, or fill in their own pair where no system call failed.
 */
#include "platform/core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/core/last_error.h"

namespace platform {
namespace {

uint32_t ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return kErrorPathNotFound;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case ENOMEM: return kErrorNotEnoughMemory;
    default: return kErrorCantRead;
  }
}

// Closes the descriptor on whichever return ReadRegularFile takes. Copying is deleted because two
// owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::vector<uint8_t>> ReadRegularFile(const std::filesystem::path& path, uint64_t max_bytes,
                                                    FileReadFailure* failure) {
  FileReadFailure local;
  FileReadFailure& result = failure != nullptr ? *failure : local;
  // The errno value comes in as an argument because the exists() call below may change errno
  // itself.
  auto fail_errno = [&](int error) {
    result = {ErrorOfErrno(error), std::strerror(error)};
    // As on Windows: a missing folder is told apart from a missing file.
    std::error_code ignored;
    // ENOENT covers both cases, so the parent is looked up: none/x.bin without the folder none
    // gives kErrorPathNotFound. A bare name has no parent path and keeps kErrorFileNotFound.
    if (error == ENOENT && path.has_parent_path() && !std::filesystem::exists(path.parent_path(), ignored))
      result.error = kErrorPathNotFound;
    return std::nullopt;
  };
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return fail_errno(errno);
  struct stat status {};
  // Asking the descriptor rather than the path ties the checks to the very file that is read, even
  // if the name is replaced meanwhile.
  if (::fstat(fd.get(), &status) != 0) return fail_errno(errno);
  if (!S_ISREG(status.st_mode)) {
    result = {kErrorAccessDenied, "not a regular file"};
    return std::nullopt;
  }
  if (static_cast<uint64_t>(status.st_size) > max_bytes) {
    result = {kErrorFileTooLarge, "the file is larger than " + std::to_string(max_bytes) + " bytes"};
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(status.st_size));
  } catch (const std::bad_alloc&) {
    result = {kErrorNotEnoughMemory, "no memory to read the file"};
    return std::nullopt;
  }
  size_t done = 0;
  // A read may return less than asked, so it goes on from `done`. Bytes appended after the size
  // was taken are not read, which keeps the result within max_bytes.
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail_errno(errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  // Drops the zeroed tail when the file ended early: 10 bytes expected and 6 read leaves 6.
  bytes.resize(done);
  return bytes;
}

}  // namespace platform
