#include "platform/spooler/service_control.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/registry/registry.h"
#include "platform/spooler/detail/registry_layout.h"

namespace platform::spooler {

using detail::Fail;

namespace {

constexpr const char* kLockFileName = "spoolsv.lock";
constexpr const char* kStateFileName = "spoolsv.state";
constexpr const char* kLogFileName = "spoolsv.log";
constexpr uint32_t kPollIntervalMs = 10;

// The service's own state file while this process is the service. The lock
// is a classic record lock, which a process drops as soon as it closes any
// descriptor of the file; so the service's process answers from here instead
// of opening the file again.
std::atomic<ServiceStateFile*> own_service{nullptr};
std::atomic<ServiceState> own_state{ServiceState::kStopped};

std::filesystem::path LockFilePath() { return MachineRoot() / kLockFileName; }
std::filesystem::path StateFilePath() { return MachineRoot() / kStateFileName; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

const std::pair<ServiceState, std::string_view> kStateNames[] = {
    {ServiceState::kStopped, "stopped"},
    {ServiceState::kStartPending, "start-pending"},
    {ServiceState::kStopPending, "stop-pending"},
    {ServiceState::kRunning, "running"},
};

std::string_view StateName(ServiceState state) {
  for (const auto& [known, name] : kStateNames) {
    if (known == state) return name;
  }
  return "stopped";
}

struct Announcement {
  ServiceState state = ServiceState::kStopped;
  pid_t pid = 0;
};

// What the state file says: "<state> <pid>".
Announcement ReadStateFile() {
  const Fd fd(::open(StateFilePath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  char text[64] = {};
  const ssize_t n = fd.get() < 0 ? -1 : ::pread(fd.get(), text, sizeof text - 1, 0);
  const std::string_view content(text, n > 0 ? static_cast<size_t>(n) : 0);
  Announcement announcement;
  for (const auto& [state, name] : kStateNames) {
    if (content.size() > name.size() && content.substr(0, name.size()) == name && content[name.size()] == ' ') {
      announcement.state = state;
      announcement.pid = static_cast<pid_t>(std::strtol(text + name.size() + 1, nullptr, 10));
    }
  }
  return announcement;
}

bool ProcessIsAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// The process that holds the service's lock, or 0. The lock file admits only
// the service's own user, so no other user can hold a lock on it and keep
// the service from starting; such a user reads the state file instead.
pid_t LockHolder() {
  if (own_service.load() != nullptr) return ::getpid();
  const Fd fd(::open(LockFilePath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno != EACCES) return 0;
    const Announcement announcement = ReadStateFile();
    return announcement.state != ServiceState::kStopped && ProcessIsAlive(announcement.pid) ? announcement.pid : 0;
  }
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd.get(), F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
  return probe.l_pid;
}

// The state the holder announced; start pending until it has written one.
ServiceState ReadState(pid_t holder) {
  const Announcement announcement = ReadStateFile();
  if (announcement.pid != holder || announcement.state == ServiceState::kStopped) return ServiceState::kStartPending;
  return announcement.state;
}

bool WaitUntil(uint32_t timeout_ms, auto condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollIntervalMs));
  }
}

// Runs in the second child of StartSpoolerService, between fork and exec:
// only calls that are safe there.
[[noreturn]] void ExecService(const char* program, char* const argv[], int log_fd, int ready_fd) {
  const int null_fd = ::open("/dev/null", O_RDONLY);
  // Lift the three descriptors above the ones they are going to replace.
  const int log_high = ::fcntl(log_fd, F_DUPFD, 10);
  const int ready_high = ::fcntl(ready_fd, F_DUPFD, 10);
  const int null_high = null_fd >= 0 ? ::fcntl(null_fd, F_DUPFD, 10) : -1;
  if (log_high < 0 || ready_high < 0 || null_high < 0) ::_exit(127);
  if (::dup2(null_high, 0) < 0 || ::dup2(log_high, 1) < 0 || ::dup2(log_high, 2) < 0 || ::dup2(ready_high, 3) < 0) {
    ::_exit(127);
  }
  ::close_range(4, ~0U, 0);
  ::execv(program, argv);
  ::_exit(127);
}

}  // namespace

ServiceState QuerySpoolerService() {
  if (own_service.load() != nullptr) return own_state.load();
  const pid_t holder = LockHolder();
  if (holder == 0) return ServiceState::kStopped;
  return ReadState(holder);
}

std::optional<pid_t> SpoolerServiceProcessId() {
  const pid_t pid = LockHolder();
  if (pid == 0) return std::nullopt;
  return pid;
}

std::filesystem::path SpoolerServiceProgram() {
  if (const char* program = std::getenv("TWL_SPOOLSV"); program && *program) return program;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&SpoolerServiceProgram), &info) != 0 && info.dli_fname) {
    std::error_code error;
    const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
    if (!error) return library.parent_path().parent_path() / "bin" / "spoolsv";
  }
  return "spoolsv";
}

bool StartSpoolerService(uint32_t timeout_ms) {
  if (!detail::CallerIsAdministrator()) return Fail(kErrorAccessDenied);
  if (LockHolder() != 0) return Fail(kErrorServiceAlreadyRunning);
  const std::string program = SpoolerServiceProgram().string();
  if (::access(program.c_str(), X_OK) != 0) return Fail(kErrorFileNotFound);
  if (!EnsureMachineRoot()) return false;
  // The service refuses a registry it cannot read, and says why only in its
  // log: the starter gets the registry's own error instead of a failed start.
  if (!registry::Key::Open(registry::Hive::kLocalMachine, "") && GetLastError() != kErrorFileNotFound) return false;

  const std::string root = MachineRoot().string();
  const Fd log_fd(::open((MachineRoot() / kLogFileName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (log_fd.get() < 0) return Fail(kErrorAccessDenied);
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return Fail(kErrorNotEnoughMemory);
  const Fd ready_read(ready[0]);
  Fd ready_write(ready[1]);

  std::vector<std::string> arguments{program, "--machine-root", root, "--ready-fd", "3"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) return Fail(kErrorNotEnoughMemory);
  if (child == 0) {
    // The service must not stay a child of the caller, nor in its session:
    // the second fork leaves it to the system.
    ::setsid();
    const pid_t service = ::fork();
    if (service == 0) ExecService(program.c_str(), argv.data(), log_fd.get(), ready[1]);
    ::_exit(service < 0 ? 1 : 0);
  }
  ready_write.reset();  // so the pipe ends when the service's copy does
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  // The service writes one byte once it holds the lock; the pipe closes
  // without it when the program could not run or gave up.
  pollfd entry{ready_read.get(), POLLIN, 0};
  const int polled = ::poll(&entry, 1, static_cast<int>(std::min<uint32_t>(timeout_ms, INT32_MAX)));
  if (polled == 0) return Fail(kErrorTimeout);
  char byte = 0;
  if (polled < 0 || ::read(ready_read.get(), &byte, 1) != 1) {
    return Fail(LockHolder() != 0 ? kErrorServiceAlreadyRunning : kErrorGenFailure);
  }
  return true;
}

bool StopSpoolerService(uint32_t timeout_ms) {
  if (!detail::CallerIsAdministrator()) return Fail(kErrorAccessDenied);
  const pid_t pid = LockHolder();
  if (pid == 0) return Fail(kErrorServiceNotActive);
  if (pid == ::getpid()) return Fail(kErrorInvalidParameter);  // the service does not stop itself this way
  if (::kill(pid, SIGTERM) != 0) {
    if (errno == ESRCH) return true;  // it ended meanwhile
    return Fail(kErrorAccessDenied);
  }
  if (timeout_ms == 0) return true;
  if (!WaitUntil(timeout_ms, [] { return LockHolder() == 0; })) return Fail(kErrorTimeout);
  return true;
}

std::unique_ptr<ServiceStateFile> ServiceStateFile::Acquire() {
  if (!EnsureMachineRoot()) return nullptr;
  const auto fail_with_errno = [] {
    SetLastError(errno == EACCES ? kErrorAccessDenied : kErrorPathNotFound);
    return nullptr;
  };
  Fd lock_fd(::open(LockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock_fd.get() < 0) return fail_with_errno();
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(lock_fd.get(), F_SETLK, &lock) != 0) {
    SetLastError(kErrorServiceAlreadyRunning);
    return nullptr;
  }
  // Anyone may read the state; only the service writes it.
  ::unlink(StateFilePath().c_str());
  const int state_fd = ::open(StateFilePath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (state_fd < 0) return fail_with_errno();
  std::unique_ptr<ServiceStateFile> file(new ServiceStateFile(lock_fd.get(), state_fd));
  lock_fd.release();
  own_service.store(file.get());
  file->Report(ServiceState::kStartPending);
  return file;
}

ServiceStateFile::~ServiceStateFile() {
  Report(ServiceState::kStopped);
  own_service.store(nullptr);
  ::close(state_fd_);
  ::close(lock_fd_);
}

bool ServiceStateFile::Report(ServiceState state) {
  own_state.store(state);
  const std::string text = std::string(StateName(state)) + " " + std::to_string(::getpid()) + "\n";
  if (::pwrite(state_fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
      ::ftruncate(state_fd_, static_cast<off_t>(text.size())) != 0) {
    return Fail(kErrorCantWrite);
  }
  return true;
}

}  // namespace platform::spooler
