/*
 * Plays a printer for tests on two Unix sockets: one takes print data, the other, at the same path
 * with ".ctl" added, takes reset requests. The constructor starts a thread in Serve, which holds
 * one data connection at a time and appends what it reads to the last entry of connections_. Tests
 * steer that thread through limits kept under mutex_ and wait on changed_. A byte written to the
 * wake pipe ends the thread's poll early.
 */
#include "platform/spoolsv/tests/fake_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace platform::spoolsv::testing {

namespace {

// A listening Unix socket at `path`, or -1.
int Listen(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for a terminating zero, which the zeroed address supplies. The
  // control socket's path is four characters longer, so it reaches the limit first.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

FakePrinter::FakePrinter(std::string socket_path) : path_(std::move(socket_path)) {
  const int fd = Listen(path_);
  const int control = fd < 0 ? -1 : Listen(path_ + ".ctl");
  // If either socket or the pipe cannot be made, what was opened is closed and no thread starts.
  if (control < 0 || ::pipe2(wake_fds_, O_CLOEXEC) != 0) {
    for (const int open : {fd, control}) {
      if (open >= 0) ::close(open);
    }
    return;
  }
  listen_fd_ = fd;
  control_fd_ = control;
  thread_ = std::thread([this] { Serve(); });
}

FakePrinter::~FakePrinter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (wake_fds_[1] >= 0) [[maybe_unused]]
    const ssize_t ignored = ::write(wake_fds_[1], "x", 1);
  // The join comes before the descriptors are closed, because Serve still polls them until it sees
  // stop_.
  if (thread_.joinable()) thread_.join();
  for (const int fd : {listen_fd_, control_fd_, wake_fds_[0], wake_fds_[1]}) {
    if (fd >= 0) ::close(fd);
  }
  ::unlink(path_.c_str());
  ::unlink((path_ + ".ctl").c_str());
}

std::vector<FakePrinter::Connection> FakePrinter::Connections() {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool FakePrinter::WaitFor(const std::function<bool(const std::vector<Connection>&)>& condition, uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  // The condition runs with mutex_ held, so it must use the list it is given and not call
  // Connections(), which locks mutex_ too.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return condition(connections_); });
}

void FakePrinter::PauseAfter(size_t bytes) {
  std::lock_guard lock(mutex_);
  // Counts from the start of a connection, not from this call: with 80 bytes received, a limit of
  // 100 lets 20 more in.
  pause_after_ = bytes;
}

void FakePrinter::Resume() {
  {
    std::lock_guard lock(mutex_);
    pause_after_ = SIZE_MAX;
  }
  [[maybe_unused]] const ssize_t ignored = ::write(wake_fds_[1], "x", 1);
}

void FakePrinter::HangUpAfter(size_t bytes) {
  std::lock_guard lock(mutex_);
  hang_up_after_ = bytes;
}

size_t FakePrinter::Resets() {
  std::lock_guard lock(mutex_);
  return resets_;
}

// One request line on the control socket, answered at once; a line other
// than "reset" is refused.
void FakePrinter::AnswerControl() {
  const int connection = ::accept4(control_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return;
  std::string line;
  char c = 0;
  // The loop below gives up after a second without a byte or at 64 characters, since the thread
  // that reads print data waits here meanwhile.
  pollfd entry{connection, POLLIN, 0};
  while (line.size() < 64 && ::poll(&entry, 1, 1000) == 1 && ::read(connection, &c, 1) == 1 && c != '\n') line += c;
  const bool reset = line == "reset";
  const std::string answer = reset ? "OK\n" : "ERROR unknown\n";
  [[maybe_unused]] const ssize_t ignored = ::write(connection, answer.data(), answer.size());
  ::close(connection);
  if (!reset) return;
  std::lock_guard lock(mutex_);
  ++resets_;
  changed_.notify_all();
}

void FakePrinter::Serve() {
  int connection = -1;
  std::vector<uint8_t> buffer(65536);
  for (;;) {
    size_t received = 0;
    size_t pause_after = SIZE_MAX;
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      if (connection >= 0) received = connections_.back().bytes.size();
      pause_after = pause_after_;
    }
    const bool reading = connection >= 0 && received < pause_after;
    pollfd entries[3] = {{wake_fds_[0], POLLIN, 0},
                         {connection >= 0 ? connection : listen_fd_, POLLIN, 0},
                         {control_fd_, POLLIN, 0}};
    if (connection >= 0 && !reading) entries[1].events = 0;  // paused: the port's writes back up
    // The 100 ms limit lets the loop pick up a new pause_after_, for which PauseAfter writes no
    // wake byte.
    if (::poll(entries, 3, 100) < 0) continue;
    if (entries[0].revents & POLLIN) {
      char drain[16];
      [[maybe_unused]] const ssize_t ignored = ::read(wake_fds_[0], drain, sizeof drain);
    }
    if (entries[2].revents & POLLIN) AnswerControl();
    if (connection < 0) {
      if (!(entries[1].revents & POLLIN)) continue;
      connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.push_back({});
      changed_.notify_all();
      continue;
    }
    // poll reports POLLHUP and POLLERR even with events at 0, so a paused connection is passed
    // over until reading resumes.
    if (!reading || !(entries[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    // Never reads past the pause limit; the subtraction cannot wrap, since reading means received
    // is below pause_after.
    const size_t want = std::min(buffer.size(), pause_after - received);
    const ssize_t n = ::read(connection, buffer.data(), want);
    std::lock_guard lock(mutex_);
    Connection& current = connections_.back();
    if (n > 0) current.bytes.insert(current.bytes.end(), buffer.begin(), buffer.begin() + n);
    // Tested after the bytes are stored, so a connection can end with more than the limit: 80 held
    // and 50 read against 100 leaves 130.
    const bool hang_up = current.bytes.size() >= hang_up_after_;
    if (n <= 0 || hang_up) {
      // Applies once; the next connection is read without a limit unless HangUpAfter is called
      // again.
      if (hang_up) hang_up_after_ = SIZE_MAX;
      ::close(connection);
      connection = -1;
      current.ended = true;
    }
    changed_.notify_all();
  }
  if (connection >= 0) ::close(connection);
}

}  // namespace platform::spoolsv::testing
