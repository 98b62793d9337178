// The end of a test's spooler service. The service runs detached from the
// test that started it (directly, or through the code under test), so a
// fixture ends it in its TearDown or destructor, which run also after a
// failed assertion or an exception: no service outlives its machine root.
// Not thread-safe; use from the test thread, in the machine root the service
// runs in.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/spooler/service_control.h"

namespace platform::spooler::testing {

// True once process `pid` has ended (or only waits to be reaped).
inline bool ServiceProcessEnded(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string line{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
  return line.find(") Z") != std::string::npos;
}

// Ends the machine root's service when it runs: asks it to stop, waiting up
// to `stop_wait_ms`, and kills it when it still runs then. Either way waits a
// bounded time for its process to end, since the process lets go of the
// service's lock before it has ended (and kills it when it lingers). True when
// it was not running or stopped when asked; false when it had to be killed.
inline bool EndSpoolerService(uint32_t stop_wait_ms = 20000) {
  const std::optional<pid_t> pid = SpoolerServiceProcessId();
  if (!pid) return true;
  const auto ended_in_time = [&pid] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ServiceProcessEnded(*pid)) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  };
  const bool stopped = StopSpoolerService(stop_wait_ms);
  if (!stopped || !ended_in_time()) {
    ::kill(*pid, SIGKILL);
    ended_in_time();
  }
  return stopped;
}

}  // namespace platform::spooler::testing
