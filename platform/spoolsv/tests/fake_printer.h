// Test helper: a printer at the far end of a Unix socket, as the port
// monitor's simulated-printer transport reaches it. It accepts one connection
// at a time (a port opened for a job), keeps every byte each connection
// brought, and on request stops reading for a while or hangs up, the way a
// busy or vanishing printer does. Its control socket (the path plus ".ctl")
// takes the port monitor's reset request and counts it. Every wait is
// bounded.
// Thread-safe: its own thread serves the socket while the test asks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::spoolsv::testing {

class FakePrinter {
 public:
  struct Connection {
    std::vector<uint8_t> bytes;
    bool ended = false;  // the port closed it, or the printer hung up
  };

  explicit FakePrinter(std::string socket_path);
  ~FakePrinter();
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  bool listening() const { return listen_fd_ >= 0; }

  std::vector<Connection> Connections();
  // Waits up to `timeout_ms` for the connections to satisfy `condition`.
  bool WaitFor(const std::function<bool(const std::vector<Connection>&)>& condition, uint32_t timeout_ms = 30000);

  // Stops reading once the current connection brought `bytes`, until Resume().
  void PauseAfter(size_t bytes);
  void Resume();
  // Hangs up the connection that reaches `bytes`, once.
  void HangUpAfter(size_t bytes);

  // The reset requests that came so far.
  size_t Resets();

 private:
  void Serve();
  void AnswerControl();

  std::string path_;
  int listen_fd_ = -1;
  int control_fd_ = -1;
  int wake_fds_[2] = {-1, -1};
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Connection> connections_;
  size_t pause_after_ = SIZE_MAX;
  size_t hang_up_after_ = SIZE_MAX;
  size_t resets_ = 0;
  bool stop_ = false;
};

}  // namespace platform::spoolsv::testing
