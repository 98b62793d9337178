#include "platform/ipc/event.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>

#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/ipc/object_name.h"
#include "platform/ipc/unix_support.h"

namespace platform::ipc {
namespace {
using detail::Deadline;
using detail::UniqueFd;

constexpr uint8_t kClear = 0;
constexpr uint8_t kSet = 1;
constexpr uint32_t kPollIntervalMs = 2;

// Creators and closers hold the exclusive lock only for a few system calls;
// anything longer is someone holding it on purpose.
constexpr uint32_t kSharedLockWaitMs = 1000;

// Attempts at finding a file that stays put while it is being opened; only a
// storm of other processes creating and closing the same event needs a second.
constexpr int kOpenAttempts = 64;

bool TakeSharedLock(int fd) {
  const Deadline deadline(kSharedLockWaitMs);
  for (;;) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return detail::FailWithErrno();
    if (deadline.Passed()) {
      SetLastError(kErrorAccessDenied);
      return false;
    }
    Sleep(1);
  }
}

bool WriteState(int fd, uint8_t state) {
  if (::pwrite(fd, &state, 1, 0) != 1) return detail::FailWithErrno();
  return true;
}

std::nullopt_t NoFileWithErrno() {
  detail::FailWithErrno();
  return std::nullopt;
}

struct Opened {
  UniqueFd fd;
  bool existed = false;
};

// Finds the live event file, or (with `create`) makes a fresh one. Holding a
// shared lock on a file that is still linked under its name proves it live:
// removers take the exclusive lock first.
std::optional<Opened> OpenEventFile(int folder, const std::string& file, bool create, bool initially_set) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    bool made = false;
    UniqueFd fd;
    if (create) {
      fd.reset(::openat(folder, file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      made = fd.valid();
      if (!made && errno != EEXIST) return NoFileWithErrno();
    }
    if (!fd.valid()) {
      fd.reset(::openat(folder, file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
      if (!fd.valid()) {
        if (errno == ENOENT && create) continue;  // removed between the two opens
        return NoFileWithErrno();
      }
    }

    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      // Nobody else holds it: a fresh file, or one left by processes that died.
      if (!detail::IsLinkedAs(fd.get(), folder, file)) continue;
      if (!create) {
        ::unlinkat(folder, file.c_str(), 0);  // a leftover; it is no event
        SetLastError(kErrorFileNotFound);
        return std::nullopt;
      }
      if ((made && !detail::ApplyObjectAccess(fd.get())) || !WriteState(fd.get(), initially_set ? kSet : kClear)) {
        const uint32_t error = GetLastError();
        ::unlinkat(folder, file.c_str(), 0);
        SetLastError(error);
        return std::nullopt;
      }
      if (!TakeSharedLock(fd.get())) return std::nullopt;
      if (!detail::IsLinkedAs(fd.get(), folder, file)) continue;
      return Opened{std::move(fd), false};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return NoFileWithErrno();
    if (!TakeSharedLock(fd.get())) return std::nullopt;
    if (!detail::IsLinkedAs(fd.get(), folder, file)) continue;
    return Opened{std::move(fd), true};
  }
  SetLastError(kErrorGenFailure);
  return std::nullopt;
}

}  // namespace

NamedEvent::NamedEvent(int folder_fd, int fd, std::string file)
    : folder_fd_(folder_fd), fd_(fd), file_(std::move(file)) {}

std::unique_ptr<NamedEvent> NamedEvent::Make(std::string_view name, bool create, bool initially_set) {
  const auto file = GlobalObjectFileName(name);
  if (!file) return nullptr;
  UniqueFd folder = detail::OpenMachineFolder(MachineFolder::kEvents, create);
  if (!folder.valid()) return nullptr;
  auto opened = OpenEventFile(folder.get(), *file, create, initially_set);
  if (!opened) return nullptr;
  std::unique_ptr<NamedEvent> event(new NamedEvent(folder.release(), opened->fd.release(), *file));
  SetLastError(opened->existed && create ? kErrorAlreadyExists : kErrorSuccess);
  return event;
}

std::unique_ptr<NamedEvent> NamedEvent::Create(std::string_view name, bool initially_set) {
  return Make(name, true, initially_set);
}

std::unique_ptr<NamedEvent> NamedEvent::Open(std::string_view name) { return Make(name, false, false); }

NamedEvent::~NamedEvent() {
  // The last handle takes the event with it. A failed try means others still
  // hold it (the shared lock is given up either way, as the file closes).
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && detail::IsLinkedAs(fd_, folder_fd_, file_)) {
    ::unlinkat(folder_fd_, file_.c_str(), 0);
  }
  ::close(fd_);
  ::close(folder_fd_);
}

bool NamedEvent::Set() { return WriteState(fd_, kSet); }
bool NamedEvent::Reset() { return WriteState(fd_, kClear); }

WaitResult NamedEvent::Wait(uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    uint8_t state = kClear;
    const ssize_t n = ::pread(fd_, &state, 1, 0);
    if (n < 0) {
      detail::FailWithErrno();
      return WaitResult::kFailed;
    }
    if (n == 1 && state == kSet) return WaitResult::kSignaled;
    if (deadline.Passed()) return WaitResult::kTimeout;
    Sleep(deadline.RemainingMs(kPollIntervalMs));
  }
}

}  // namespace platform::ipc
