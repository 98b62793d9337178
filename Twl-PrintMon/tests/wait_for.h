// Waiting for another thread of the test to get somewhere, with a bounded
// real wait: a condition that never comes fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <thread>

namespace twl::pm::testing {

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace twl::pm::testing
