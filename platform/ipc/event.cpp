#include "platform/ipc/event.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <optional>
#include <string>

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
// A wait told of every change still looks once in a while, so that a signal
// handler's flag or a lost notification never stretches it without end.
constexpr uint32_t kLongestSliceMs = 60000;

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

std::optional<bool> NamedEvent::IsSet() const {
  uint8_t state = kClear;
  const ssize_t n = ::pread(fd_, &state, 1, 0);
  if (n < 0) {
    detail::FailWithErrno();
    return std::nullopt;
  }
  return n == 1 && state == kSet;
}

bool NamedEvent::Watch(int notify_fd) const {
  // The file itself, through this handle, whatever became of its name.
  const std::string path = "/proc/self/fd/" + std::to_string(fd_);
  return ::inotify_add_watch(notify_fd, path.c_str(), IN_MODIFY) >= 0;
}

// The waits of both kinds: until an event is set, the time passes, `stop_fd`
// turns readable or `stop` (may be null) is asked to stop.
WaitResult WaitForAny(std::span<NamedEvent* const> events, uint32_t timeout_ms, int stop_fd, const StopToken* stop,
                      size_t* which) {
  const Deadline deadline(timeout_ms);
  const auto woken = [stop_fd] {
    pollfd entry{stop_fd, POLLIN, 0};
    return stop_fd >= 0 && ::poll(&entry, 1, 0) == 1;
  };
  // Told by the kernel when a state byte is written, so the wait sleeps until
  // then. Without it (no inotify to spare) the states are looked at every
  // few milliseconds instead.
  UniqueFd notify;
  bool watching = false;
  for (;;) {
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i] == nullptr) continue;
      const std::optional<bool> set = events[i]->IsSet();
      if (!set) return WaitResult::kFailed;
      if (*set) {
        if (which != nullptr) *which = i;
        return WaitResult::kSignaled;
      }
    }
    if (deadline.Passed() || (stop != nullptr && stop->StopRequested()) || woken()) return WaitResult::kTimeout;
    if (!watching && !notify.valid()) {
      notify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
      watching = notify.valid();
      for (NamedEvent* event : events) {
        if (watching && event != nullptr && !event->Watch(notify.get())) watching = false;
      }
      // A set made while the watches were placed is seen by looking again.
      if (watching) continue;
    }
    pollfd entries[2] = {{watching ? notify.get() : -1, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const uint32_t slice = watching ? kLongestSliceMs : kPollIntervalMs;
    ::poll(entries, 2, static_cast<int>(deadline.RemainingMs(slice)));
    if (watching && (entries[0].revents & POLLIN) != 0) {
      alignas(inotify_event) char drained[4096];
      while (::read(notify.get(), drained, sizeof drained) > 0) {
      }
    }
  }
}

WaitResult NamedEvent::Wait(uint32_t timeout_ms, int wake_fd) {
  NamedEvent* self = this;
  size_t which = 0;
  return WaitForAny(std::span(&self, 1), timeout_ms, wake_fd, nullptr, &which);
}

WaitResult WaitForAnyEvent(std::span<NamedEvent* const> events, uint32_t timeout_ms, const StopToken* stop,
                           size_t* which) {
  return WaitForAny(events, timeout_ms, stop != nullptr ? stop->StopDescriptor() : -1, stop, which);
}

WaitResult WaitForAnyEvent(std::span<NamedEvent* const> events, uint32_t timeout_ms, int wake_fd, size_t* which) {
  return WaitForAny(events, timeout_ms, wake_fd, nullptr, which);
}

}  // namespace platform::ipc
