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
#include <optional>
#include <thread>

#include "platform/spooler/service_control.h"

namespace platform::spooler::testing {

// Ends the machine root's service when it runs: asks it to stop, waiting up
// to `stop_wait_ms`, and kills it when it still runs then (or would not be
// asked), waiting a bounded time for its end. True when it was not running or
// stopped when asked; false when it had to be killed.
inline bool EndSpoolerService(uint32_t stop_wait_ms = 20000) {
  if (QuerySpoolerService() == ServiceState::kStopped || StopSpoolerService(stop_wait_ms)) return true;
  if (const std::optional<pid_t> pid = SpoolerServiceProcessId()) ::kill(*pid, SIGKILL);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (QuerySpoolerService() != ServiceState::kStopped && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace platform::spooler::testing
