#include "platform/ipc/broadcast.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/ipc/unix_support.h"

namespace platform::ipc {
namespace {
using detail::Deadline;
using detail::NullWith;
using detail::NullWithErrno;
using detail::UniqueFd;

// The byte a receiver answers a packet with.
constexpr char kHandled = 'H';
// What a socket file is called while it is being set up; a sender leaves it
// alone unless nobody listens there.
constexpr std::string_view kUnplaced = ".new";
// How long a receiver waits for the packet of a sender that connected, and
// how many such senders it waits for at once.
constexpr auto kPacketWait = std::chrono::milliseconds(1000);
constexpr size_t kMaxWaitingSenders = 64;
// Longest single poll() of a sender's wait.
constexpr uint32_t kLongestPollMs = 60000;

std::string OwnPrefix() { return std::to_string(::getpid()) + "-"; }

// The names in the folder open as `folder` (its own descriptor stays open),
// or nullopt when it cannot be read.
std::optional<std::vector<std::string>> NamesIn(int folder) {
  UniqueFd own(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!own.valid()) return std::nullopt;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(own.get()), &::closedir);
  if (!listing) return std::nullopt;
  own.release();  // the listing closes it now
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

UniqueFd PacketSocket() { return UniqueFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)); }

}  // namespace

BroadcastReceipt::~BroadcastReceipt() {
  ::send(fd_, &kHandled, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  ::close(fd_);
}

struct BroadcastReceiver::Listener {
  BroadcastHandler handler;
  UniqueFd folder;
  UniqueFd socket;
  UniqueFd stop;  // eventfd: readable once the receiver ends
  std::optional<detail::PlacedSocket> placed;
  pid_t pid = ::getpid();
  std::thread thread;

  struct Waiting {
    UniqueFd fd;
    std::chrono::steady_clock::time_point until;
  };

  void Run() {
    std::vector<Waiting> waiting;
    std::vector<pollfd> entries;
    std::vector<char> buffer(kMaxBroadcastPacket + 1);
    for (;;) {
      entries.assign({{stop.get(), POLLIN, 0}, {socket.get(), POLLIN, 0}});
      for (const Waiting& w : waiting) entries.push_back({w.fd.get(), POLLIN, 0});
      int timeout = -1;  // nobody to wait for: until something happens
      const auto now = std::chrono::steady_clock::now();
      for (const Waiting& w : waiting) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(w.until - now).count();
        const int bounded = static_cast<int>(std::max<decltype(left)>(left, 0));
        if (timeout < 0 || bounded < timeout) timeout = bounded;
      }
      if (::poll(entries.data(), entries.size(), timeout) < 0 && errno != EINTR) ::poll(nullptr, 0, 10);
      if (entries[0].revents != 0) return;
      // Packets first: a sender that connected is already waiting.
      for (size_t i = 0; i < waiting.size(); ++i) {
        if (entries[i + 2].revents == 0) continue;
        msghdr message{};
        iovec part{buffer.data(), buffer.size()};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(waiting[i].fd.get(), &message, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        UniqueFd sender = std::move(waiting[i].fd);
        if (n <= 0 || (message.msg_flags & MSG_TRUNC) != 0) continue;
        try {
          handler(std::string_view(buffer.data(), static_cast<size_t>(n)),
                  std::shared_ptr<BroadcastReceipt>(new BroadcastReceipt(sender.release())));
        } catch (...) {
          // Out of memory: the sender's answer went with the receipt.
        }
      }
      const auto later = std::chrono::steady_clock::now();
      std::erase_if(waiting, [&](const Waiting& w) { return !w.fd.valid() || w.until <= later; });
      if (entries[1].revents != 0) Accept(waiting);
    }
  }

  void Accept(std::vector<Waiting>& waiting) {
    for (;;) {
      UniqueFd sender(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!sender.valid()) {
        // Out of descriptors or memory: give the system a moment instead of spinning.
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) ::poll(nullptr, 0, 10);
        return;
      }
      if (!detail::PeerIsAllowed(sender.get()) || waiting.size() >= kMaxWaitingSenders) continue;
      waiting.push_back({std::move(sender), std::chrono::steady_clock::now() + kPacketWait});
    }
  }

  ~Listener() {
    if (thread.joinable()) {
      if (pid == ::getpid()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stop.get(), &one, sizeof one);
        thread.join();
      } else {
        thread.detach();  // a copy made by fork(): the thread is the parent's
        return;
      }
    }
    socket.reset();
    if (placed) detail::RemovePlacedSocket(folder.get(), *placed);
  }
};

BroadcastReceiver::BroadcastReceiver(std::unique_ptr<Listener> listener) : listener_(std::move(listener)) {}
BroadcastReceiver::~BroadcastReceiver() = default;

std::unique_ptr<BroadcastReceiver> BroadcastReceiver::Create(BroadcastHandler handler) {
  std::error_code ec;
  if (!std::filesystem::is_directory(MachineRoot(), ec)) return NullWith(kErrorPathNotFound);
  auto listener = std::make_unique<Listener>();
  listener->handler = std::move(handler);
  listener->folder = detail::OpenMachineFolder(MachineFolder::kBroadcast, true);
  if (!listener->folder.valid()) return nullptr;
  const int folder = listener->folder.get();

  char random[17];
  std::snprintf(random, sizeof random, "%016llx",
                static_cast<unsigned long long>(std::random_device{}()) << 32 | std::random_device{}());
  const std::string file = OwnPrefix() + random;
  const std::string unplaced = file + std::string(kUnplaced);
  const auto address = detail::SocketAddress(MachineFolder::kBroadcast, folder, unplaced);
  if (!address) return nullptr;
  listener->socket = PacketSocket();
  if (!listener->socket.valid()) return NullWithErrno();
  // Listening before the socket takes its name: a name that refuses a
  // connection is always one of a process that is gone.
  if (::bind(listener->socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(listener->socket.get(), 16) != 0) {
    const int error = errno;
    ::unlinkat(folder, unplaced.c_str(), 0);
    errno = error;
    return NullWithErrno();
  }
  listener->placed = detail::PlaceSocket(folder, unplaced, file);
  if (!listener->placed) return nullptr;
  listener->stop.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!listener->stop.valid()) return NullWithErrno();
  try {
    Listener* raw = listener.get();
    listener->thread = std::thread([raw] { raw->Run(); });
  } catch (...) {
    return NullWith(kErrorNotEnoughMemory);
  }
  SetLastError(kErrorSuccess);
  return std::unique_ptr<BroadcastReceiver>(new BroadcastReceiver(std::move(listener)));
}

bool Broadcast(std::span<const uint8_t> packet, uint32_t timeout_ms) {
  if (packet.empty() || packet.size() > kMaxBroadcastPacket) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  const Deadline deadline(timeout_ms);
  const UniqueFd folder = detail::OpenMachineFolder(MachineFolder::kBroadcast, false);
  if (!folder.valid()) return true;  // nobody ever listened
  const std::optional<std::vector<std::string>> listed = NamesIn(folder.get());
  if (!listed) return true;
  const std::vector<std::string>& files = *listed;

  const std::string own = OwnPrefix();
  bool answered = true;
  std::vector<UniqueFd> waiting;
  for (const std::string& file : files) {
    if (file.starts_with(own)) continue;
    const auto address = detail::SocketAddress(MachineFolder::kBroadcast, folder.get(), file);
    UniqueFd receiver = PacketSocket();
    if (!address || !receiver.valid()) {
      answered = false;
      continue;
    }
    if (::connect(receiver.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
      if (errno == ECONNREFUSED) {
        ::unlinkat(folder.get(), file.c_str(), 0);  // left by a process that is gone
      } else if (errno != ENOENT) {
        answered = false;  // a full backlog: that receiver is not keeping up
      }
      continue;
    }
    // One being set up is reached under its own name once it has it.
    if (file.ends_with(kUnplaced) || !detail::PeerIsAllowed(receiver.get())) continue;
    if (::send(receiver.get(), packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL) !=
        static_cast<ssize_t>(packet.size())) {
      answered = false;
      continue;
    }
    waiting.push_back(std::move(receiver));
  }

  std::vector<pollfd> entries;
  while (!waiting.empty()) {
    entries.clear();
    for (const UniqueFd& fd : waiting) entries.push_back({fd.get(), POLLIN, 0});
    const int ready = ::poll(entries.data(), entries.size(), static_cast<int>(deadline.RemainingMs(kLongestPollMs)));
    if (ready == 0 && deadline.Passed()) break;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].revents == 0) continue;
      char answer = 0;
      const ssize_t n = ::recv(waiting[i].get(), &answer, 1, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n != 1 || answer != kHandled) answered = false;  // it ended without an answer
      waiting[i].reset();
    }
    std::erase_if(waiting, [](const UniqueFd& fd) { return !fd.valid(); });
    if (ready < 0 && deadline.Passed()) break;
  }
  return answered && waiting.empty();
}

}  // namespace platform::ipc
