/*
 * Gives the port monitor's tests both ends of a connection. OpenedPort and its methods turn calls
 * on Monitor()'s function table, which report success as 1, into bool results and byte vectors.
 * The far end is a TestFd: ListenTcp or ListenUnix makes the listener, AcceptWithin takes the
 * connection from it, and ReadUpTo and WriteAll move bytes over it. Failures come back as values,
 * an fd of -1, false or a short vector, so the calling test has to check them.
 */
#include "platform/portmon/tests/test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::portmon::testing {

// A port that was never opened has a null handle, and there is nothing to close.
OpenedPort::~OpenedPort() {
  if (handle_) Monitor().ClosePort(handle_);
}

// Call it once per object: the destructor closes only the handle stored last.
bool OpenedPort::Open(const std::string& port_name) { return Monitor().OpenPort(port_name.c_str(), &handle_) == 1; }

bool OpenedPort::Write(const std::vector<uint8_t>& bytes, uint32_t* written) {
  return Monitor().WritePort(handle_, bytes.data(), static_cast<uint32_t>(bytes.size()), written) == 1;
}

bool OpenedPort::Read(uint32_t count, std::vector<uint8_t>* bytes) {
  // The buffer gets its full size first because ReadPort writes into it directly; the resize below
  // cuts it to the bytes reported, so old content never survives.
  bytes->assign(count, 0);
  uint32_t read = 0;
  const bool ok = Monitor().ReadPort(handle_, bytes->data(), count, &read) == 1;
  bytes->resize(read);
  return ok;
}

bool OpenedPort::SetTimeouts(const CommTimeouts& timeouts) {
  return Monitor().SetPortTimeOuts(handle_, &timeouts, 0) == 1;
}

bool OpenedPort::Reset() {
  const uint8_t init = spooler::kParallelInit;
  uint32_t returned = 99;
  return Monitor().GetPrinterDataFromPort(handle_, spooler::kControlSetInformation, "", &init, 1, nullptr, 0,
                                          &returned) == 1;
}

TestFd& TestFd::operator=(TestFd&& other) noexcept {
  // Without this test, self-assignment would close the descriptor it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void TestFd::Close() {
  if (fd_ >= 0) close(fd_);
  // Makes a second Close, or the destructor after it, do nothing; the number may belong to another
  // open file by then.
  fd_ = -1;
}

TestFd AcceptWithin(int listen_fd) {
  pollfd p{listen_fd, POLLIN, 0};
  if (poll(&p, 1, kPatienceMs) != 1) return TestFd();
  return TestFd(accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

std::vector<uint8_t> ReadUpTo(int fd, size_t count) {
  std::vector<uint8_t> bytes;
  const auto start = std::chrono::steady_clock::now();
  while (bytes.size() < count) {
    // The time-out covers the whole call, not each poll: after 4000 ms of waiting, 6000 ms remain.
    const int left = kPatienceMs - static_cast<int>(ElapsedMs(start));
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) != 1) break;
    uint8_t buffer[4096];
    // Capped at what is still wanted, so later bytes stay queued for the next call: for a count of
    // 5000, 4096 at most, then the other 904.
    const ssize_t got = read(fd, buffer, std::min(sizeof(buffer), count - bytes.size()));
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part: if 4 of 6 bytes go out, the next round starts at offset 4.
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

TestFd ListenUnix(const std::string& path) {
  TestFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Refusing an equal length keeps the last byte of the zeroed array as the terminator.
  if (path.size() >= sizeof(address.sun_path)) return TestFd();
  std::memcpy(address.sun_path, path.data(), path.size());
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return TestFd();
  if (listen(fd.get(), 4) != 0) return TestFd();
  return fd;
}

TestFd ListenTcp(uint16_t* port) {
  TestFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  // The zeroed sin_port asks the system for a free port, so getsockname must follow bind to learn
  // which one it chose.
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd.get(), 4) != 0 || getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return TestFd();
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// A literal passed here ends at its first zero byte, since string_view measures it that way.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

int64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace platform::portmon::testing
