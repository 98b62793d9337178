#include "sim/server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/tick.h"

namespace twl::sim {
namespace {

std::string ErrnoText() { return std::strerror(errno); }

bool MakeAddress(const std::filesystem::path& path, sockaddr_un& address, std::string& error) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.empty() || text.size() >= sizeof address.sun_path) {
    error = "socket path " + text + " is empty or longer than " + std::to_string(sizeof address.sun_path - 1) + " bytes";
    return false;
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// A listening socket at `path` whose file has the permissions `mode`. A socket
// left behind by a dead simulator is replaced; a live one, or a file that is
// not a socket, is left alone and refused.
int Listen(const std::filesystem::path& path, mode_t mode, std::string& error) {
  sockaddr_un address;
  if (!MakeAddress(path, address, error)) return -1;
  struct stat info{};
  if (lstat(address.sun_path, &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      error = path.string() + " exists and is not a socket";
      return -1;
    }
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) close(probe);
    if (alive) {
      error = "another program is listening on " + path.string();
      return -1;
    }
    unlink(address.sun_path);
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = "socket: " + ErrnoText();
    return -1;
  }
  // The file gets its final permissions at once, never a moment of wider ones.
  const mode_t previous = umask(static_cast<mode_t>(~mode & 0777));
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const int bind_errno = errno;
  umask(previous);
  if (!bound || listen(fd, 4) != 0) {
    errno = bound ? errno : bind_errno;
    error = "cannot listen on " + path.string() + ": " + ErrnoText();
    close(fd);
    return -1;
  }
  return fd;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

Server::Server(Printer& printer, ServerOptions options) : printer_(printer), options_(std::move(options)) {}

Server::~Server() {
  CloseFd(host_fd_);
  CloseFd(pty_slave_fd_);
  for (ControlClient& client : control_clients_) CloseFd(client.fd);
  if (host_listen_fd_ >= 0) {
    CloseFd(host_listen_fd_);
    unlink(options_.socket_path->c_str());
  }
  if (control_listen_fd_ >= 0) {
    CloseFd(control_listen_fd_);
    unlink(options_.control_path.c_str());
  }
  CloseFd(signal_fd_);
  CloseFd(log_fd_);
}

bool Server::Open(std::string& error) {
  if (options_.byte_log_path) {
    log_fd_ = open(options_.byte_log_path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (log_fd_ < 0) {
      error = "cannot open the byte log " + options_.byte_log_path->string() + ": " + ErrnoText();
      return false;
    }
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Blocked here and read through a descriptor, so a signal can only end the
  // loop between two steps, never inside one.
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  signal_fd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd_ < 0) {
    error = "signalfd: " + ErrnoText();
    return false;
  }
  signal(SIGPIPE, SIG_IGN);
  if (options_.pty ? !OpenPty(error) : !OpenHostSocket(error)) return false;
  return OpenControlSocket(error);
}

bool Server::OpenHostSocket(std::string& error) {
  if (!options_.socket_path) {
    error = "no socket path";
    return false;
  }
  // Like a device node: the owner and the owner's group may use the printer.
  host_listen_fd_ = Listen(*options_.socket_path, 0660, error);
  return host_listen_fd_ >= 0;
}

bool Server::OpenPty(std::string& error) {
  host_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (host_fd_ < 0 || grantpt(host_fd_) != 0 || unlockpt(host_fd_) != 0) {
    error = "cannot open a pseudo-terminal: " + ErrnoText();
    return false;
  }
  const char* name = ptsname(host_fd_);
  if (name == nullptr) {
    error = "ptsname: " + ErrnoText();
    return false;
  }
  pty_path_ = name;
  // Holding the slave open keeps the line up between clients, and raw mode
  // keeps the line discipline from echoing or translating printer bytes.
  pty_slave_fd_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (pty_slave_fd_ < 0 || tcgetattr(pty_slave_fd_, &mode) != 0) {
    error = "cannot open " + pty_path_ + ": " + ErrnoText();
    return false;
  }
  cfmakeraw(&mode);
  tcsetattr(pty_slave_fd_, TCSANOW, &mode);
  SetNonBlocking(host_fd_);
  ++connections_;
  return true;
}

bool Server::OpenControlSocket(std::string& error) {
  control_listen_fd_ = Listen(options_.control_path, 0600, error);
  return control_listen_fd_ >= 0;
}

bool Server::ReadingPaused(int& wait_ms) const {
  if (slow_bytes_ == 0) return false;
  const int32_t remaining = static_cast<int32_t>(next_read_tick_ - platform::TickCount());
  if (remaining <= 0) return false;
  wait_ms = remaining;
  return true;
}

int Server::Run() {
  for (;;) {
    ResumePrinting();
    std::vector<pollfd> fds;
    int wait_ms = -1;
    const bool paused = host_fd_ >= 0 && ReadingPaused(wait_ms);
    // A printer that cannot print and has filled its buffer reads no more: the
    // host's bytes wait in the socket (and its writes block) until a fault
    // switch on the control socket frees it.
    const bool buffer_full = host_fd_ >= 0 && printer_.ReceiveRoom() == 0;
    fds.push_back({signal_fd_, POLLIN, 0});
    const size_t host_index = fds.size();
    if (buffer_full || (host_hung_up_ && paused)) {
      // A closed socket is always "ready" (hung up); looking at it during a
      // pause would spin, and would take its last bytes faster than the link.
      fds.push_back({-1, 0, 0});
    } else if (host_fd_ >= 0) {
      const bool answers_waiting = !host_output_.empty() && !host_hung_up_;
      fds.push_back({host_fd_, static_cast<short>((paused ? 0 : POLLIN) | (answers_waiting ? POLLOUT : 0)), 0});
    } else if (host_listen_fd_ >= 0) {
      fds.push_back({host_listen_fd_, POLLIN, 0});  // only while no host is served
    } else {
      fds.push_back({-1, 0, 0});
    }
    const size_t control_index = fds.size();
    fds.push_back({control_listen_fd_, POLLIN, 0});
    const size_t clients_index = fds.size();
    for (const ControlClient& client : control_clients_) {
      fds.push_back({client.fd, static_cast<short>(POLLIN | (client.output.empty() ? 0 : POLLOUT)), 0});
    }

    if (poll(fds.data(), fds.size(), wait_ms) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "printer-sim: poll: %s\n", ErrnoText().c_str());
      return 1;
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      [[maybe_unused]] const ssize_t n = read(signal_fd_, &info, sizeof info);
      printer_.PowerOff();
      return 0;
    }
    const pollfd host = fds[host_index];
    if (host.fd >= 0 && host.fd == host_fd_) {
      if (host.revents & POLLOUT) FlushHost();
      // A hang-up shows during a pause too; the bytes behind it wait for their turn.
      if (host_fd_ >= 0 && (host.revents & (POLLHUP | POLLERR)) && !options_.pty) HostHungUp();
      if (host_fd_ >= 0 && !paused && (host.revents & (POLLIN | POLLHUP | POLLERR))) ReadHost();
    } else if (host.fd >= 0 && host.fd == host_listen_fd_ && (host.revents & POLLIN)) {
      AcceptHost();
    }
    if (fds[control_index].revents & POLLIN) AcceptControl();
    // Clients are looked at by their descriptors: a command may have dropped some.
    for (size_t i = clients_index; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const auto it = std::find_if(control_clients_.begin(), control_clients_.end(),
                                   [&](const ControlClient& c) { return c.fd == fds[i].fd; });
      if (it == control_clients_.end()) continue;
      if (fds[i].revents & POLLOUT) FlushControl(*it);
      if (it->fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) ReadControl(*it);
    }
    std::erase_if(control_clients_, [](const ControlClient& c) { return c.fd < 0; });
  }
}

void Server::AcceptHost() {
  const int fd = accept4(host_listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  host_fd_ = fd;
  host_hung_up_ = false;
  host_output_.clear();
  next_read_tick_ = platform::TickCount();
  ++connections_;
}

void Server::ReadHost() {
  static constexpr size_t kReadSize = 65536;
  uint8_t buffer[kReadSize];
  size_t limit = std::min(printer_.ReceiveRoom(), kReadSize);
  if (slow_bytes_ > 0) limit = std::min<size_t>(limit, slow_bytes_);
  if (limit == 0) return;
  const ssize_t n = read(host_fd_, buffer, limit);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    // A pseudo-terminal has no end: its slave is held open here. A socket
    // host that hung up (or failed) frees the printer for the next one once
    // everything it sent has been taken.
    if (!options_.pty) CloseHost(n == 0 || errno == ECONNRESET ? "hung up" : "read failed");
    return;
  }
  if (slow_bytes_ > 0) next_read_tick_ = platform::TickCount() + slow_delay_ms_;
  LogBytes(buffer, static_cast<size_t>(n));
  std::vector<uint8_t> answers;
  printer_.Receive(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), answers);
  QueueAnswers(answers);
}

void Server::ResumePrinting() {
  std::vector<uint8_t> answers;
  printer_.Resume(answers);
  // Answers to a host that has gone are dropped, as the printer's would be.
  if (host_fd_ >= 0) QueueAnswers(answers);
}

void Server::HostHungUp() {
  if (host_hung_up_) return;
  host_hung_up_ = true;
  host_output_.clear();
}

void Server::QueueAnswers(const std::vector<uint8_t>& answers) {
  if (answers.empty() || host_hung_up_) return;
  if (host_output_.size() + answers.size() > kMaxPendingAnswers) {
    // A terminal cannot be hung up on; its answers are dropped instead.
    CloseHost("does not read its answers");
    return;
  }
  host_output_.insert(host_output_.end(), answers.begin(), answers.end());
  FlushHost();
}

void Server::FlushHost() {
  while (!host_output_.empty() && host_fd_ >= 0) {
    const ssize_t n = options_.pty ? write(host_fd_, host_output_.data(), host_output_.size())
                                   : send(host_fd_, host_output_.data(), host_output_.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;  // the rest when the host reads
    if (n <= 0) {
      if (options_.pty) {
        host_output_.clear();
      } else if (errno == EPIPE || errno == ECONNRESET) {
        // The host has gone, not the line: the bytes it sent before are
        // still on their way into the printer.
        HostHungUp();
      } else {
        CloseHost("write failed");
      }
      return;
    }
    host_output_.erase(host_output_.begin(), host_output_.begin() + n);
  }
}

void Server::CloseHost(const char* why) {
  if (options_.pty || host_fd_ < 0) return;
  CloseFd(host_fd_);
  host_hung_up_ = false;
  host_output_.clear();
  ++disconnects_;
  std::fprintf(stderr, "printer-sim: host connection closed (%s)\n", why);
}

bool Server::Disconnect(std::string& error) {
  if (options_.pty) {
    error = "a pseudo-terminal cannot be disconnected";
    return false;
  }
  if (host_fd_ < 0) {
    error = "no host is connected";
    return false;
  }
  CloseHost("disconnect requested");
  return true;
}

void Server::SetSlowReading(uint32_t bytes_per_read, uint32_t delay_ms) {
  slow_bytes_ = bytes_per_read;
  slow_delay_ms_ = bytes_per_read > 0 ? delay_ms : 0;
  next_read_tick_ = platform::TickCount();
}

void Server::DropPendingInput() {
  if (host_fd_ < 0) return;
  // Only what waits now: a host that keeps sending cannot hold the reset up.
  int waiting = 0;
  if (ioctl(host_fd_, FIONREAD, &waiting) != 0 || waiting <= 0) return;
  size_t left = static_cast<size_t>(waiting);
  uint8_t buffer[65536];
  while (left > 0) {
    const ssize_t n = read(host_fd_, buffer, std::min(left, sizeof buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    LogBytes(buffer, static_cast<size_t>(n));
    left -= static_cast<size_t>(n);
  }
}

std::string Server::Describe() const {
  std::string words = options_.pty ? "transport=pty" : "transport=socket";
  words += std::string(" host=") + (host_fd_ < 0 ? "none" : host_hung_up_ ? "hung-up" : "connected");
  words += " connections=" + std::to_string(connections_);
  words += " disconnects=" + std::to_string(disconnects_);
  words += " slow=" + (slow_bytes_ > 0 ? std::to_string(slow_bytes_) + "/" + std::to_string(slow_delay_ms_) : "off");
  return words;
}

void Server::AcceptControl() {
  const int fd = accept4(control_listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  // The socket file is the owner's alone; the peer check holds even if
  // somebody widens its permissions.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid() ||
      control_clients_.size() >= kMaxControlClients) {
    close(fd);
    return;
  }
  control_clients_.push_back({fd, {}, {}, false});
}

void Server::ReadControl(ControlClient& client) {
  char buffer[1024];
  const ssize_t n = read(client.fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    CloseFd(client.fd);
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    const char c = buffer[i];
    if (c == '\n') {
      if (client.discarding) {
        client.output += "ERROR line longer than " + std::to_string(kMaxControlLine) + " characters\n";
      } else {
        client.output += ExecuteControlLine(client.input, printer_, *this) + "\n";
      }
      client.input.clear();
      client.discarding = false;
    } else if (!client.discarding) {
      client.input += c;
      if (client.input.size() > kMaxControlLine) {
        client.input.clear();
        client.discarding = true;
      }
    }
  }
  FlushControl(client);
}

void Server::FlushControl(ControlClient& client) {
  while (!client.output.empty() && client.fd >= 0) {
    const ssize_t n = send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A control client that never reads its answers is not kept forever.
      if (client.output.size() > 65536) CloseFd(client.fd);
      return;
    }
    if (n <= 0) {
      CloseFd(client.fd);
      return;
    }
    client.output.erase(0, static_cast<size_t>(n));
  }
}

void Server::LogBytes(const uint8_t* bytes, size_t count) {
  if (log_fd_ < 0) return;
  while (count > 0) {
    const ssize_t n = write(log_fd_, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!log_failed_) std::fprintf(stderr, "printer-sim: byte log write failed: %s\n", ErrnoText().c_str());
      log_failed_ = true;
      return;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

}  // namespace twl::sim
