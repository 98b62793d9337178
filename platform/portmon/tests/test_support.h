// Helpers of the port monitor's tests: an open port that closes itself, and
// bounded waits on the far end of a connection (the test standing for the
// printer). Every wait ends after its time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/portmon/port_monitor.h"

namespace platform::portmon::testing {

using spooler::CommTimeouts;
using spooler::PortMonitorTable;

inline const PortMonitorTable& Monitor() { return *LocalPortMonitor(); }

// Long enough for any machine; a wait that takes this long has failed.
inline constexpr int kPatienceMs = 10000;

// An open port of the local port monitor, closed on destruction.
class OpenedPort {
 public:
  OpenedPort() = default;
  ~OpenedPort();
  OpenedPort(const OpenedPort&) = delete;
  OpenedPort& operator=(const OpenedPort&) = delete;

  // OpenPort; false leaves the thread last error of the call.
  bool Open(const std::string& port_name);
  spooler::PortHandle handle() const { return handle_; }

  // WritePort / ReadPort with the result and the count.
  bool Write(const std::vector<uint8_t>& bytes, uint32_t* written);
  bool Read(uint32_t count, std::vector<uint8_t>* bytes);
  bool SetTimeouts(const CommTimeouts& timeouts);
  // The printer-class reset request.
  bool Reset();

 private:
  spooler::PortHandle handle_ = nullptr;
};

// A descriptor that closes on destruction.
class TestFd {
 public:
  explicit TestFd(int fd = -1) : fd_(fd) {}
  ~TestFd() { Close(); }
  TestFd(TestFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TestFd& operator=(TestFd&& other) noexcept;
  TestFd(const TestFd&) = delete;
  TestFd& operator=(const TestFd&) = delete;
  int get() const { return fd_; }
  void Close();

 private:
  int fd_;
};

// accept() on a listening socket within kPatienceMs; -1 on time-out.
TestFd AcceptWithin(int listen_fd);

// Reads until `count` bytes came or kPatienceMs passed; returns what came.
std::vector<uint8_t> ReadUpTo(int fd, size_t count);

// Writes all bytes (blocking socket or terminal); false on error.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes);

// A listening Unix stream socket at `path`.
TestFd ListenUnix(const std::string& path);

// A loopback listener on a port the system picks; its number in *port.
TestFd ListenTcp(uint16_t* port);

std::vector<uint8_t> Bytes(std::string_view text);

// Milliseconds since `start`.
int64_t ElapsedMs(std::chrono::steady_clock::time_point start);

}  // namespace platform::portmon::testing
