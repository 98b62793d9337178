#include "platform/ipc/pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <linux/sockios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/access/access.h"
#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/ipc/object_name.h"
#include "platform/ipc/unix_support.h"
#include "platform/ipc/wait.h"

namespace platform::ipc {
namespace {
using detail::Deadline;
using detail::FailWithErrno;
using detail::NullWith;
using detail::NullWithErrno;
using detail::PeerCredentials;
using detail::PeerIsAllowed;
using detail::UniqueFd;

// The one byte the server's door answers every connecting client with, before
// either side reads anything else.
constexpr char kAdmitted = 'A';
constexpr char kBusy = 'B';
constexpr char kRefused = 'D';

// How long an opening client waits for that answer. The door answers at once;
// only a server process that is stopped or swamped lets this run out.
constexpr uint32_t kAdmissionWaitMs = 2000;

// Longest single poll() of a wait; a longer wait polls again.
constexpr uint32_t kLongestPollMs = 60000;

bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

std::optional<sockaddr_un> AddressOf(int folder_fd, const std::string& file) {
  return detail::SocketAddress(MachineFolder::kPipes, folder_fd, file);
}

// A client talks only to a server run by root, by itself, or by the owner of
// the installation; anyone else who managed to put a socket there is not the
// print monitor.
bool ServerIsTrusted(int fd) {
  const auto credentials = PeerCredentials(fd);
  if (!credentials) return false;
  if (credentials->uid == 0 || credentials->uid == ::geteuid()) return true;
  const auto owner = access::MachineRootOwner();
  return owner && *owner == credentials->uid;
}

uint32_t BytesWaiting(int fd) {
  int count = 0;
  if (::ioctl(fd, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<uint32_t>(count);
}

// True when the other end of a connection that has not been used yet has
// already gone, leaving nothing to read.
bool HasHungUp(int fd) {
  pollfd entry{fd, POLLRDHUP, 0};
  if (::poll(&entry, 1, 0) != 1) return false;
  return (entry.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0 && BytesWaiting(fd) == 0;
}

// Waits until `fd` is ready for `events` or the deadline passes (in short
// slices, so a signal cannot stretch the wait).
void AwaitReady(int fd, short events, const Deadline& deadline) {
  pollfd entry{fd, events, 0};
  ::poll(&entry, 1, static_cast<int>(deadline.RemainingMs(100)));
}

// Waits until `fd` has bytes to read (or its peer is gone), or `extra_fd`
// (may be -1) turns readable, or `timeout_ms` passes. True when `fd` is
// readable (bytes, or its peer's end).
bool AwaitReadable(int fd, int extra_fd, uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  pollfd entries[2] = {{fd, POLLIN | POLLRDHUP, 0}, {extra_fd, POLLIN, 0}};
  int ready = 0;
  while ((ready = ::poll(entries, 2, static_cast<int>(deadline.RemainingMs(kLongestPollMs)))) == 0 &&
         !deadline.Passed()) {
  }
  if (ready > 0) return entries[0].revents != 0;
  // Interrupted, or the time passed: one more look.
  pollfd entry{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&entry, 1, 0) == 1;
}

// Every look costs a call into the system, and the road makes several per
// request: the bytes are looked at first, and counted only when the buffer
// was filled (more may wait behind them); an empty buffer only counts.
bool PeekFd(int fd, std::span<uint8_t> buffer, uint32_t& copied, uint32_t& available) {
  copied = 0;
  available = 0;
  if (buffer.empty()) {
    available = BytesWaiting(fd);
    return true;
  }
  const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
  if (n == 0) return Fail(kErrorBrokenPipe);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;  // connected, nothing sent yet
    return FailWithErrno();
  }
  copied = static_cast<uint32_t>(n);
  // The queue may have grown since it was looked at.
  available = copied < buffer.size() ? copied : std::max(BytesWaiting(fd), copied);
  return true;
}

bool ReadFd(int fd, std::span<uint8_t> buffer, uint32_t timeout_ms, uint32_t& read) {
  read = 0;
  if (buffer.empty()) return true;
  const Deadline deadline(timeout_ms);
  for (;;) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n > 0) {
      read = static_cast<uint32_t>(n);
      return true;
    }
    if (n == 0) return Fail(kErrorBrokenPipe);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return FailWithErrno();
    if (deadline.Passed()) return Fail(timeout_ms == 0 ? kErrorNoData : kErrorTimeout);
    AwaitReady(fd, POLLIN, deadline);
  }
}

bool WriteFd(int fd, std::span<const uint8_t> bytes, uint32_t timeout_ms, uint32_t& written) {
  written = 0;
  const Deadline deadline(timeout_ms);
  while (written < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      written += static_cast<uint32_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return FailWithErrno();
    if (deadline.Passed()) return Fail(kErrorTimeout);
    AwaitReady(fd, POLLOUT, deadline);
  }
  return true;
}

bool FlushFd(int fd, uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  // Nothing tells when the other end has read: the count is looked at again,
  // at once for a moment (a waiting reader takes its bytes within
  // microseconds), then every 100 us, then every millisecond.
  constexpr int kYields = 20;
  constexpr int kShortNaps = 20;
  for (int look = 0;; ++look) {
    int unread = 0;  // bytes sent that the other end has not read yet
    if (::ioctl(fd, SIOCOUTQ, &unread) != 0) return FailWithErrno();
    if (unread <= 0) return true;
    if (deadline.Passed()) return Fail(kErrorTimeout);
    if (look < kYields) {
      std::this_thread::yield();
    } else if (look < kYields + kShortNaps) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    } else {
      Sleep(1);
    }
  }
}

std::atomic<uint32_t> g_bind_counter{0};

}  // namespace

// ---------------------------------------------------------------------------
// Server

namespace {

// What the door serves: a listener whose connecting clients it answers.
class DoorGuest {
 public:
  virtual ~DoorGuest() = default;
  // Takes one connecting client and answers it; on the door's thread.
  virtual void AnswerClient() = 0;
};

// The door of every pipe server of the process: one thread that sleeps until
// a client connects to any of their listeners and answers it on the spot. A
// server's lifetime is bracketed by Open and Close; once Close returns, the
// door never touches that server again.
class Door {
 public:
  // The process's door, made on first use (and again in a child made with
  // fork(), which has no thread of its parent's); null with the last error
  // when it cannot be made.
  static Door* Get() {
    static std::mutex made;
    static Door* door = nullptr;
    std::lock_guard lock(made);
    // A door of the parent process is left alone: its thread is not here.
    if (door != nullptr && door->pid_ == ::getpid()) return door;
    door = nullptr;
    auto fresh = std::unique_ptr<Door>(new Door);
    if (!fresh->Start()) return nullptr;
    door = fresh.release();  // never destroyed: its thread serves until the process ends
    return door;
  }

  bool Open(int listener, DoorGuest* guest) {
    std::lock_guard lock(mutex_);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listener, &event) != 0) return FailWithErrno();
    guests_[listener] = guest;
    return true;
  }

  // Nothing in a child made with fork(): the door of its parent is not there.
  void Close(int listener) {
    if (pid_ != ::getpid()) return;
    std::lock_guard lock(mutex_);
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, listener, nullptr);
    guests_.erase(listener);
  }

 private:
  Door() : pid_(::getpid()) {}

  bool Start() {
    epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_.valid()) return FailWithErrno();
    try {
      std::thread([this] { Run(); }).detach();
    } catch (...) {
      return Fail(kErrorNotEnoughMemory);
    }
    return true;
  }

  void Run() {
    for (;;) {
      epoll_event events[16];
      const int ready = ::epoll_wait(epoll_.get(), events, 16, -1);
      if (ready < 0) {
        // Out of memory or interrupted: give the system a moment instead of spinning.
        if (errno != EINTR) ::poll(nullptr, 0, 10);
        continue;
      }
      for (int i = 0; i < ready; ++i) {
        // Under the lock: a server that is closing waits until its client is answered.
        std::lock_guard lock(mutex_);
        const auto found = guests_.find(events[i].data.fd);
        if (found != guests_.end()) found->second->AnswerClient();
      }
    }
  }

  const pid_t pid_;
  UniqueFd epoll_;
  std::mutex mutex_;
  std::unordered_map<int, DoorGuest*> guests_;  // by listener descriptor
};

}  // namespace

struct PipeServer::Instance final : DoorGuest {
  UniqueFd folder;
  UniqueFd lock;      // held for the server's life: one live server per name
  UniqueFd listener;
  std::optional<detail::PlacedSocket> socket;  // the listener's file under the pipe's name
  Door* door = nullptr;  // the door that answers the listener

  UniqueFd admitted;  // readable after the door admitted a client

  std::mutex mutex;
  UniqueFd pending;  // admitted, not yet taken on by the serving thread
  UniqueFd client;   // the client holding the instance; changed only by the serving thread

  ~Instance() override;

  // Answers one connecting client at once, so that a second client learns
  // "busy" without waiting for the serving thread. Runs on the door's thread.
  void AnswerClient() override {
    UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (connection.valid()) {
      Admit(std::move(connection));
    } else if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
      // Out of descriptors or memory: give the system a moment instead of spinning.
      ::poll(nullptr, 0, 10);
    }
  }

  void Admit(UniqueFd connection) {
    char verdict = kRefused;
    if (PeerIsAllowed(connection.get())) {
      std::lock_guard guard(mutex);
      // An admitted client that left before being served must not keep others out.
      if (pending.valid() && HasHungUp(pending.get())) pending.reset();
      verdict = (!client.valid() && !pending.valid()) ? kAdmitted : kBusy;
      if (verdict == kAdmitted) {
        if (::send(connection.get(), &verdict, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) {
          pending = std::move(connection);
          const uint64_t one = 1;
          [[maybe_unused]] const ssize_t n = ::write(admitted.get(), &one, sizeof one);
        }
        return;
      }
    }
    ::send(connection.get(), &verdict, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
};

PipeServer::Instance::~Instance() {
  if (door != nullptr) door->Close(listener.get());
  if (socket) detail::RemovePlacedSocket(folder.get(), *socket);
}

PipeServer::PipeServer(std::unique_ptr<Instance> instance) : instance_(std::move(instance)) {}
PipeServer::~PipeServer() = default;

std::unique_ptr<PipeServer> PipeServer::Create(std::string_view pipe_name) {
  const auto file = PipeFileName(pipe_name);
  if (!file) return nullptr;
  auto instance = std::make_unique<Instance>();
  instance->folder = detail::OpenMachineFolder(MachineFolder::kPipes, true);
  if (!instance->folder.valid()) return nullptr;
  const int folder = instance->folder.get();

  const std::string lock_name = *file + ".lock";
  instance->lock.reset(::openat(folder, lock_name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!instance->lock.valid()) return NullWithErrno();
  if (::flock(instance->lock.get(), LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? NullWith(kErrorPipeBusy) : NullWithErrno();
  }

  // Bind under a temporary name and give the socket its access before it
  // appears under the pipe's name, so nobody meets it with the wrong mode.
  const std::string temporary = *file + ".new-" + std::to_string(::getpid()) + "-" +
                                std::to_string(g_bind_counter.fetch_add(1));
  const auto address = AddressOf(folder, temporary);
  if (!address) return nullptr;
  instance->listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!instance->listener.valid()) return NullWithErrno();
  ::unlinkat(folder, temporary.c_str(), 0);
  if (::bind(instance->listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return NullWithErrno();
  }
  instance->socket = detail::PlaceSocket(folder, temporary, *file);
  if (!instance->socket) return nullptr;
  if (::listen(instance->listener.get(), 16) != 0) return NullWithErrno();

  instance->admitted.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!instance->admitted.valid()) return NullWithErrno();
  Door* door = Door::Get();
  if (door == nullptr || !door->Open(instance->listener.get(), instance.get())) return nullptr;
  instance->door = door;
  SetLastError(kErrorSuccess);
  return std::unique_ptr<PipeServer>(new PipeServer(std::move(instance)));
}

int PipeServer::ClientFd() {
  std::lock_guard guard(instance_->mutex);
  if (!instance_->client.valid() && instance_->pending.valid()) instance_->client = std::move(instance_->pending);
  return instance_->client.get();
}

bool PipeServer::Connect() {
  if (ClientFd() < 0) return Fail(kErrorPipeListening);
  return true;
}

bool PipeServer::Disconnect() {
  std::lock_guard guard(instance_->mutex);
  instance_->client.reset();
  // Tells clients that wait for the instance (PipeWatch): a write to the
  // lock file, whose content means nothing.
  [[maybe_unused]] const ssize_t n = ::pwrite(instance_->lock.get(), "", 1, 0);
  return true;
}

bool PipeServer::Peek(std::span<uint8_t> buffer, uint32_t& copied, uint32_t& available) {
  copied = available = 0;
  const int fd = ClientFd();
  if (fd < 0) return Fail(kErrorBadPipe);
  return PeekFd(fd, buffer, copied, available);
}

bool PipeServer::Read(std::span<uint8_t> buffer, uint32_t timeout_ms, uint32_t& read) {
  read = 0;
  const int fd = ClientFd();
  if (fd < 0) return Fail(kErrorBadPipe);
  return ReadFd(fd, buffer, timeout_ms, read);
}

bool PipeServer::WaitForInput(uint32_t timeout_ms, const StopToken* stop) {
  const int stop_fd = stop != nullptr ? stop->StopDescriptor() : -1;
  if (stop != nullptr && stop->StopRequested()) return true;
  int fd = -1;
  {
    std::lock_guard guard(instance_->mutex);
    if (!instance_->client.valid() && instance_->pending.valid()) return true;
    fd = instance_->client.get();
  }
  if (fd < 0) {
    const Deadline deadline(timeout_ms);
    pollfd entries[2] = {{instance_->admitted.get(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    while (::poll(entries, 2, static_cast<int>(deadline.RemainingMs(kLongestPollMs))) == 0 && !deadline.Passed()) {
    }
    uint64_t count = 0;
    // The count is only a wake-up; whom to serve is the pending client's.
    return ::read(instance_->admitted.get(), &count, sizeof count) == sizeof count ||
           (stop != nullptr && stop->StopRequested());
  }
  return AwaitReadable(fd, stop_fd, timeout_ms) || (stop != nullptr && stop->StopRequested());
}

bool PipeServer::ClientHungUp() {
  const int fd = ClientFd();
  if (fd < 0) return false;
  pollfd entry{fd, POLLRDHUP, 0};
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

bool PipeServer::Write(std::span<const uint8_t> bytes, uint32_t timeout_ms, uint32_t& written) {
  written = 0;
  const int fd = ClientFd();
  if (fd < 0) return Fail(kErrorBadPipe);
  return WriteFd(fd, bytes, timeout_ms, written);
}

bool PipeServer::Flush(uint32_t timeout_ms) {
  const int fd = ClientFd();
  if (fd < 0) return Fail(kErrorBadPipe);
  return FlushFd(fd, timeout_ms);
}

// ---------------------------------------------------------------------------
// Client

PipeClient::PipeClient(int fd) : fd_(fd) {}
PipeClient::~PipeClient() { ::close(fd_); }

std::unique_ptr<PipeClient> PipeClient::Open(std::string_view pipe_name) {
  const auto file = PipeFileName(pipe_name);
  if (!file) return nullptr;
  const UniqueFd folder = detail::OpenMachineFolder(MachineFolder::kPipes, false);
  if (!folder.valid()) return nullptr;
  const auto address = AddressOf(folder.get(), *file);
  if (!address) return nullptr;

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return NullWithErrno();
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    // A full backlog means the server is not keeping up with its callers.
    return errno == EAGAIN ? NullWith(kErrorPipeBusy) : NullWithErrno();
  }
  if (!ServerIsTrusted(fd.get())) return NullWith(kErrorAccessDenied);

  const Deadline deadline(kAdmissionWaitMs);
  for (;;) {
    char verdict = 0;
    const ssize_t n = ::recv(fd.get(), &verdict, 1, MSG_DONTWAIT);
    if (n == 1) {
      if (verdict == kAdmitted) return std::unique_ptr<PipeClient>(new PipeClient(fd.release()));
      return NullWith(verdict == kBusy ? kErrorPipeBusy : verdict == kRefused ? kErrorAccessDenied : kErrorBadPipe);
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return NullWith(kErrorFileNotFound);  // the server went away meanwhile
    }
    if (deadline.Passed()) return NullWith(kErrorPipeBusy);
    AwaitReady(fd.get(), POLLIN, deadline);
  }
}

bool PipeClient::WaitReadable(uint32_t timeout_ms) { return AwaitReadable(fd_, -1, timeout_ms); }

bool PipeClient::Peek(std::span<uint8_t> buffer, uint32_t& copied, uint32_t& available) {
  return PeekFd(fd_, buffer, copied, available);
}

bool PipeClient::Read(std::span<uint8_t> buffer, uint32_t timeout_ms, uint32_t& read) {
  return ReadFd(fd_, buffer, timeout_ms, read);
}

bool PipeClient::Write(std::span<const uint8_t> bytes, uint32_t timeout_ms, uint32_t& written) {
  return WriteFd(fd_, bytes, timeout_ms, written);
}

bool PipeClient::Flush(uint32_t timeout_ms) { return FlushFd(fd_, timeout_ms); }

PipeWatch::PipeWatch(std::string_view pipe_name) {
  const auto file = PipeFileName(pipe_name);
  if (!file) return;
  file_ = *file;
  notify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify_fd_ < 0) return;
  // The folder, not the files: a server that is not there yet has none.
  const std::string folder = MachineFolderPath(MachineFolder::kPipes).string();
  if (::inotify_add_watch(notify_fd_, folder.c_str(), IN_MODIFY | IN_MOVED_TO | IN_CREATE) < 0) {
    ::close(notify_fd_);
    notify_fd_ = -1;
  }
}

PipeWatch::~PipeWatch() {
  if (notify_fd_ >= 0) ::close(notify_fd_);
}

void PipeWatch::Wait(uint32_t timeout_ms) {
  if (notify_fd_ < 0) {
    Sleep(timeout_ms);
    return;
  }
  const std::string lock_file = file_ + ".lock";
  const Deadline deadline(timeout_ms);
  for (;;) {
    alignas(inotify_event) char events[4096];
    const ssize_t n = ::read(notify_fd_, events, sizeof events);
    for (ssize_t at = 0; n > 0 && at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      const std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
      // The socket placed under the pipe's name, or its server's lock file
      // written as the server lets a client go; other pipes do not count.
      if (name == file_ || name == lock_file) return;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (deadline.Passed()) return;
    pollfd entry{notify_fd_, POLLIN, 0};
    ::poll(&entry, 1, static_cast<int>(deadline.RemainingMs(kLongestPollMs)));
  }
}

bool WaitForPipe(std::string_view pipe_name, uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    // Taking the instance and letting it go at once is how to see that it is
    // free; the door forgets a client that left before being served.
    if (PipeClient::Open(pipe_name)) return true;
    if (GetLastError() != kErrorPipeBusy) return false;
    if (deadline.Passed()) return Fail(kErrorSemTimeout);
    Sleep(deadline.RemainingMs(10));
  }
}

}  // namespace platform::ipc
