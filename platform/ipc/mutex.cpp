#include "platform/ipc/mutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/last_error.h"
#include "platform/ipc/object_name.h"
#include "platform/ipc/unix_support.h"

namespace platform::ipc {
namespace detail {

// The lock file of one mutex, shared by every handle of this process to it:
// a file lock belongs to an open file, so the process holds one open file per
// mutex and keeps the owning thread here.
class MutexFile {
 public:
  explicit MutexFile(UniqueFd fd) : fd_(std::move(fd)) {}
  MutexFile(const MutexFile&) = delete;
  MutexFile& operator=(const MutexFile&) = delete;

  WaitResult Wait(uint32_t timeout_ms);
  bool Release();

 private:
  static constexpr uint8_t kFree = '0';
  static constexpr uint8_t kHeld = '1';
  static constexpr uint32_t kPollIntervalMs = 1;

  WaitResult TakeOwnership();

  UniqueFd fd_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  uint32_t count_ = 0;
};

WaitResult MutexFile::Wait(uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  std::unique_lock lock(mutex_);
  if (owner_ == std::this_thread::get_id()) {
    ++count_;
    return WaitResult::kSignaled;
  }
  for (;;) {
    if (owner_ == std::thread::id()) {
      if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return TakeOwnership();
      if (errno != EWOULDBLOCK && errno != EINTR) {
        FailWithErrno();
        return WaitResult::kFailed;
      }
    }
    if (deadline.Passed()) return WaitResult::kTimeout;
    // Another thread here is woken by the release; another process is polled for.
    released_.wait_for(lock, std::chrono::milliseconds(deadline.RemainingMs(kPollIntervalMs)));
  }
}

WaitResult MutexFile::TakeOwnership() {
  uint8_t mark = kFree;
  const bool abandoned = ::pread(fd_.get(), &mark, 1, 0) == 1 && mark == kHeld;
  const uint8_t held = kHeld;
  if (::pwrite(fd_.get(), &held, 1, 0) != 1) {
    FailWithErrno();
    ::flock(fd_.get(), LOCK_UN);
    return WaitResult::kFailed;
  }
  owner_ = std::this_thread::get_id();
  count_ = 1;
  return abandoned ? WaitResult::kAbandoned : WaitResult::kSignaled;
}

bool MutexFile::Release() {
  std::lock_guard lock(mutex_);
  if (owner_ != std::this_thread::get_id()) {
    SetLastError(kErrorNotOwner);
    return false;
  }
  if (--count_ > 0) return true;
  // Marked free before the lock goes, so the next holder does not take an
  // orderly release for a death.
  const uint8_t free = kFree;
  [[maybe_unused]] const ssize_t n = ::pwrite(fd_.get(), &free, 1, 0);
  ::flock(fd_.get(), LOCK_UN);
  owner_ = std::thread::id();
  released_.notify_all();
  return true;
}

namespace {
// The open lock files of this process, by file identity. Lock files are never
// removed, so the identity of a name's file stays the same.
std::mutex g_files_mutex;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<MutexFile>> g_files;
}  // namespace

}  // namespace detail

NamedMutex::NamedMutex(std::shared_ptr<detail::MutexFile> file) : file_(std::move(file)) {}
NamedMutex::~NamedMutex() = default;

std::unique_ptr<NamedMutex> NamedMutex::OpenOrCreate(std::string_view name) {
  const auto file = GlobalObjectFileName(name);
  if (!file) return nullptr;
  const detail::UniqueFd folder = detail::OpenMachineFolder(MachineFolder::kLocks, true);
  if (!folder.valid()) return nullptr;

  detail::UniqueFd fd(::openat(folder.get(), file->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.valid()) {
    if (!detail::ApplyObjectAccess(fd.get())) return nullptr;
  } else if (errno == EEXIST) {
    fd.reset(::openat(folder.get(), file->c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return detail::NullWithErrno();
  } else {
    return detail::NullWithErrno();
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return detail::NullWithErrno();

  std::shared_ptr<detail::MutexFile> shared;
  {
    std::lock_guard guard(detail::g_files_mutex);
    auto& slot = detail::g_files[{info.st_dev, info.st_ino}];
    shared = slot.lock();
    if (!shared) {
      shared = std::make_shared<detail::MutexFile>(std::move(fd));
      slot = shared;
    }
    // Forget files whose last handle has closed.
    std::erase_if(detail::g_files, [](const auto& entry) { return entry.second.expired(); });
  }
  SetLastError(kErrorSuccess);
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(shared)));
}

WaitResult NamedMutex::Wait(uint32_t timeout_ms) { return file_->Wait(timeout_ms); }

bool NamedMutex::Release() { return file_->Release(); }

}  // namespace platform::ipc
