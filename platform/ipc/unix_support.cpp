#include "platform/ipc/unix_support.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/access/access.h"
#include "platform/core/last_error.h"
#include "platform/ipc/wait.h"

namespace platform::ipc::detail {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

uint32_t ErrorFromErrno(int error_number) {
  switch (error_number) {
    case 0: return kErrorSuccess;
    case ENOENT:
    case ENOTDIR:
    case ECONNREFUSED: return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kErrorAccessDenied;
    case EEXIST: return kErrorAlreadyExists;
    case ENOMEM:
    case ENOBUFS: return kErrorNotEnoughMemory;
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN: return kErrorBrokenPipe;
    case ENAMETOOLONG:
    case ELOOP: return kErrorInvalidName;
    case EINVAL: return kErrorInvalidParameter;
    case EBADF: return kErrorInvalidHandle;
    case ETIMEDOUT: return kErrorTimeout;
    default: return kErrorGenFailure;
  }
}

bool FailWithErrno() {
  SetLastError(ErrorFromErrno(errno));
  return false;
}

std::nullptr_t NullWithErrno() {
  SetLastError(ErrorFromErrno(errno));
  return nullptr;
}

std::nullptr_t NullWith(uint32_t error) {
  SetLastError(error);
  return nullptr;
}

UniqueFd OpenMachineFolder(MachineFolder folder, bool create) {
  const std::filesystem::path path = MachineFolderPath(folder);
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
      SetLastError(ErrorFromErrno(ec.value()));
      return UniqueFd();
    }
  }
  UniqueFd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) FailWithErrno();
  return fd;
}

namespace {
// The mode a shared object gets once its group is settled.
mode_t ModeAfterGroup(int chown_result) {
  return chown_result == 0 ? 0660 : 0600;
}
}  // namespace

bool ApplyObjectAccess(int fd) { return access::ShareWithInstallation(fd) || FailWithErrno(); }

bool ApplyObjectAccessAt(int folder_fd, const std::string& name) {
  int grouped = -1;
  if (const auto group = access::PipeGroup()) {
    grouped = ::fchownat(folder_fd, name.c_str(), static_cast<uid_t>(-1), *group, AT_SYMLINK_NOFOLLOW);
  }
  if (::fchmodat(folder_fd, name.c_str(), ModeAfterGroup(grouped), 0) != 0) return FailWithErrno();
  return true;
}

bool IsLinkedAs(int fd, int folder_fd, const std::string& name) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || opened.st_nlink == 0) return false;
  if (::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

Deadline::Deadline(uint32_t timeout_ms)
    : infinite_(timeout_ms == kInfinite),
      end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms)) {}

bool Deadline::Passed() const { return !infinite_ && std::chrono::steady_clock::now() >= end_; }

uint32_t Deadline::RemainingMs(uint32_t cap) const {
  if (infinite_) return cap;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return left < static_cast<long long>(cap) ? static_cast<uint32_t>(left) : cap;
}

}  // namespace platform::ipc::detail
