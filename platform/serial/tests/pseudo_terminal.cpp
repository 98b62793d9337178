/*
 * Creates a pseudo-terminal pair and moves bytes through its master side. Only the master
 * descriptor and the slave's path are kept; the slave is opened by path elsewhere. A failed setup
 * leaves master_ at -1, which ok() reports.
 */
#include "platform/serial/tests/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace platform::serial::testing {

PseudoTerminal::PseudoTerminal() {
  const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  char name[128];
  // The slave cannot be opened until unlockpt() has succeeded, so the path is published only after
  // all three steps.
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    close(fd);
    return;
  }
  master_ = fd;
  slave_path_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  if (master_ >= 0) close(master_);
}

termios PseudoTerminal::LineSettings() const {
  termios settings{};
  tcgetattr(master_, &settings);
  return settings;
}

bool PseudoTerminal::Send(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried from the same offset; a short one advances it.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::vector<uint8_t> PseudoTerminal::Receive(size_t count, int timeout_ms) {
  std::vector<uint8_t> bytes;
  while (bytes.size() < count) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) break;
    uint8_t chunk[4096];
    // Never asks for more than is still missing, so later bytes stay queued for the next call: for
    // 5000, a full first read of 4096 leaves 904.
    const size_t want = count - bytes.size() < sizeof chunk ? count - bytes.size() : sizeof chunk;
    const ssize_t n = read(master_, chunk, want);
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

}  // namespace platform::serial::testing
