#include "sim/server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
#include <charconv>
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

// A listening TCP socket on the first of `address`'s addresses that takes it;
// `port` gets the port listened on (the one chosen, for port 0).
int ListenTcp(const TcpAddress& address, uint16_t& port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string shown = FormatTcpAddress(address);
  const int rc = getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found);
  if (rc != 0) {
    error = "cannot listen on " + shown + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  std::string reason = "no address";
  for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      reason = ErrnoText();
      continue;
    }
    // A printer switched off and on again listens on its port at once, even
    // while connections of its last run linger in TIME_WAIT; a second
    // listener on the port is still refused.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
      reason = ErrnoText();
      close(fd);
      fd = -1;
      continue;
    }
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  }
  freeaddrinfo(found);
  if (fd < 0) error = "cannot listen on " + shown + ": " + reason;
  return fd;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::optional<TcpAddress> ParseTcpAddress(std::string_view text, std::string& error) {
  TcpAddress address;
  std::string_view port;
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    const std::string_view host = close == std::string_view::npos ? std::string_view() : text.substr(1, close - 1);
    if (host.find(':') == std::string_view::npos || text.substr(close + 1, 1) != ":") {
      error = "\"" + std::string(text) + "\" is not [IPv6-ADDRESS]:PORT";
      return std::nullopt;
    }
    address.host = host;
    port = text.substr(close + 2);
  } else {
    const size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
      error = "\"" + std::string(text) + "\" is not HOST:PORT (an IPv6 address in brackets)";
      return std::nullopt;
    }
    address.host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  for (const char c : address.host) {
    if (c <= ' ' || c == 0x7F) {
      error = "the host of \"" + std::string(text) + "\" holds a blank or a control character";
      return std::nullopt;
    }
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || port.size() > 5 || ec != std::errc() || end != port.data() + port.size() || value > 65535) {
    error = "the port of \"" + std::string(text) + "\" is not a number 0..65535";
    return std::nullopt;
  }
  address.port = static_cast<uint16_t>(value);
  return address;
}

std::string FormatTcpAddress(const TcpAddress& address) {
  const std::string port = std::to_string(address.port);
  if (address.host.find(':') != std::string::npos) return "[" + address.host + "]:" + port;
  return address.host + ":" + port;
}

Server::Server(Printer& printer, ServerOptions options) : printer_(printer), options_(std::move(options)) {}

Server::~Server() {
  CloseFd(host_fd_);
  CloseFd(pty_slave_fd_);
  for (ControlClient& client : control_clients_) CloseFd(client.fd);
  if (host_listen_fd_ >= 0) {
    CloseFd(host_listen_fd_);
    if (options_.link == HostLink::kUnixSocket) unlink(options_.socket_path.c_str());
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
  bool opened = false;
  switch (options_.link) {
    case HostLink::kUnixSocket: opened = OpenHostSocket(error); break;
    case HostLink::kTcp: opened = OpenTcpListener(error); break;
    case HostLink::kPty: opened = OpenPty(error); break;
  }
  return opened && OpenControlSocket(error);
}

bool Server::OpenHostSocket(std::string& error) {
  // Like a device node: the owner and the owner's group may use the printer.
  host_listen_fd_ = Listen(options_.socket_path, 0660, error);
  return host_listen_fd_ >= 0;
}

bool Server::OpenTcpListener(std::string& error) {
  // As a printer on the network: whoever reaches the port may print.
  host_listen_fd_ = ListenTcp(options_.tcp_address, tcp_port_, error);
  return host_listen_fd_ >= 0;
}

std::string Server::HostAddress() const {
  switch (options_.link) {
    case HostLink::kUnixSocket: return options_.socket_path.string();
    case HostLink::kTcp: return FormatTcpAddress({options_.tcp_address.host, tcp_port_});
    case HostLink::kPty: return pty_path_;
  }
  return {};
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
    // An unplugged line is read as fast as the host sends: nothing of it is
    // taken by the printer, so neither its pace nor its buffer holds it up.
    const bool unplugged = Unplugged();
    const bool paused = host_fd_ >= 0 && !unplugged && ReadingPaused(wait_ms);
    // A printer that cannot print and has filled its buffer reads no more: the
    // host's bytes wait in the socket (and its writes block) until a fault
    // switch on the control socket frees it.
    const bool buffer_full = host_fd_ >= 0 && !unplugged && printer_.ReceiveRoom() == 0;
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
      if (host_fd_ >= 0 && (host.revents & (POLLHUP | POLLERR)) && ConnectedHosts()) HostHungUp();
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
  if (options_.link == HostLink::kTcp) {
    // Answers are a few bytes each and must not wait for the host's ACK.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  host_fd_ = fd;
  host_hung_up_ = false;
  host_output_.clear();
  next_read_tick_ = platform::TickCount();
  ++connections_;
}

void Server::ReadHost() {
  if (Unplugged()) return LoseLineInput();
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
    if (ConnectedHosts()) CloseHost(n == 0 || errno == ECONNRESET ? "hung up" : "read failed");
    return;
  }
  if (slow_bytes_ > 0) next_read_tick_ = platform::TickCount() + slow_delay_ms_;
  LogBytes(buffer, static_cast<size_t>(n));
  std::vector<uint8_t> answers;
  printer_.Receive(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), answers);
  QueueAnswers(answers);
}

void Server::LoseLineInput() {
  // Bounded, so that a host that never stops sending cannot hold the control
  // socket up; the rest is read at the next turn of the loop.
  uint8_t buffer[65536];
  for (int reads = 0; reads < 16 && host_fd_ >= 0; ++reads) {
    const ssize_t n = read(host_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      if (ConnectedHosts()) CloseHost(n == 0 || errno == ECONNRESET ? "hung up" : "read failed");
      return;
    }
    line_lost_bytes_ += static_cast<uint64_t>(n);
  }
}

bool Server::Unplugged() const {
  // A signed distance, so that the 32-bit tick counter may wrap meanwhile.
  return unplugged_ && static_cast<int32_t>(unplugged_until_ - platform::TickCount()) > 0;
}

bool Server::Unplug(uint32_t milliseconds, std::string&) {
  unplugged_ = milliseconds > 0;
  unplugged_until_ = platform::TickCount() + milliseconds;
  if (!unplugged_) return true;
  // What was still on its way out when the cable came off never arrives, and
  // neither does what the host had sent that the printer had not read yet.
  line_lost_answer_bytes_ += host_output_.size();
  host_output_.clear();
  if (host_fd_ >= 0) LoseLineInput();
  return true;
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
  if (Unplugged()) {
    line_lost_answer_bytes_ += answers.size();
    return;
  }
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
    const ssize_t n = ConnectedHosts() ? send(host_fd_, host_output_.data(), host_output_.size(), MSG_NOSIGNAL)
                                       : write(host_fd_, host_output_.data(), host_output_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;  // the rest when the host reads
    if (n <= 0) {
      if (!ConnectedHosts()) {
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
  if (!ConnectedHosts() || host_fd_ < 0) return;
  CloseFd(host_fd_);
  host_hung_up_ = false;
  host_output_.clear();
  ++disconnects_;
  std::fprintf(stderr, "printer-sim: host connection closed (%s)\n", why);
}

bool Server::Disconnect(std::string& error) {
  if (!ConnectedHosts()) {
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
  std::string words = "transport=";
  switch (options_.link) {
    case HostLink::kUnixSocket: words += "socket"; break;
    case HostLink::kTcp: words += "tcp"; break;
    case HostLink::kPty: words += "pty"; break;
  }
  words += std::string(" host=") + (host_fd_ < 0 ? "none" : host_hung_up_ ? "hung-up" : "connected");
  words += " connections=" + std::to_string(connections_);
  words += " disconnects=" + std::to_string(disconnects_);
  words += " slow=" + (slow_bytes_ > 0 ? std::to_string(slow_bytes_) + "/" + std::to_string(slow_delay_ms_) : "off");
  words += std::string(" line=") + (Unplugged() ? "unplugged" : "plugged");
  words += " line-lost-bytes=" + std::to_string(line_lost_bytes_);
  words += " line-lost-answer-bytes=" + std::to_string(line_lost_answer_bytes_);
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
