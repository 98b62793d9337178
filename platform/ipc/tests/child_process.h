// Test helpers for cross-process cases: a forked child that runs one function,
// and a one-shot signal between two processes. Every wait is bounded; a child
// that outlives its test is killed. Not thread-safe; use from the test thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform::ipc::testing {

inline constexpr uint32_t kChildWaitMs = 10000;

class ChildProcess {
 public:
  // Forks; the child runs `body` and ends with its result as exit status
  // (99 when it throws). The child must not use GoogleTest assertions.
  explicit ChildProcess(std::function<int()> body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The child's exit status once it has ended, waiting up to `timeout_ms`;
  // nothing when it ended by a signal or did not end in time (it is then killed).
  std::optional<int> Join(uint32_t timeout_ms = kChildWaitMs);

  // Kills the child at once and reaps it.
  void Kill();

 private:
  pid_t pid_ = -1;
};

// A byte through a pipe: one process notifies, the other awaits.
class CrossProcessSignal {
 public:
  CrossProcessSignal();
  ~CrossProcessSignal();
  CrossProcessSignal(const CrossProcessSignal&) = delete;
  CrossProcessSignal& operator=(const CrossProcessSignal&) = delete;

  void Notify();
  // True when a notification came within `timeout_ms`.
  bool Await(uint32_t timeout_ms = kChildWaitMs);

 private:
  int fds_[2] = {-1, -1};
};

// Ends the calling (child) process's right to be root: it becomes user
// `uid` with primary group `gid` and exactly the supplementary `groups`.
// False when any step fails.
bool BecomeUser(uint32_t uid, uint32_t gid, std::initializer_list<uint32_t> groups);

}  // namespace platform::ipc::testing
