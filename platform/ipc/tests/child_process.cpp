/*
 * Runs a function in a forked copy of the test process and brings its result back as an exit
 * status, with a one-byte pipe as the signal between processes. In the parent, pid_ is above zero
 * only while a child is left to reap; Join and Kill both clear it, so the destructor may follow
 * either.
 */
#include "platform/ipc/tests/child_process.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace platform::ipc::testing {

ChildProcess::ChildProcess(std::function<int()> body) {
  pid_ = ::fork();
  // The child leaves by _exit even when body throws, so it never returns into the test runner it
  // was copied from.
  if (pid_ == 0) {
    int status = 99;
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status);
  }
}

ChildProcess::~ChildProcess() { Kill(); }

std::optional<int> ChildProcess::Join(uint32_t timeout_ms) {
  if (pid_ <= 0) return std::nullopt;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Kill();
  return std::nullopt;
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

CrossProcessSignal::CrossProcessSignal() {
  if (::pipe(fds_) != 0) std::abort();
}

CrossProcessSignal::~CrossProcessSignal() {
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void CrossProcessSignal::Notify() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(fds_[1], &byte, 1);
}

bool CrossProcessSignal::Await(uint32_t timeout_ms) {
  pollfd entry{fds_[0], POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(timeout_ms)) != 1) return false;
  char byte = 0;
  return ::read(fds_[0], &byte, 1) == 1;
}

bool BecomeUser(uint32_t uid, uint32_t gid, std::initializer_list<uint32_t> groups) {
  const std::vector<gid_t> list(groups.begin(), groups.end());
  // The order matters: once setuid has given up root, setgroups and setgid would be refused.
  return ::setgroups(list.size(), list.data()) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
         ::getuid() == uid && ::geteuid() == uid;
}

}  // namespace platform::ipc::testing
