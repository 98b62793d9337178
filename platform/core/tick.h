// The system's millisecond tick counter: 32 bits, wrapping about every 49.7
// days, monotonic between wraps. Tests replace it process-wide with a fake
// they advance by hand, so code that waits or ages stamps runs without sleeping.
// Safe from any thread.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, modulo 2^32 (the real counter or the
// installed fake).
uint32_t TickCount();

// Blocks the calling thread for about `ms` real milliseconds; 0 yields.
void Sleep(uint32_t ms);

// Process-wide fake tick counter for tests. While one is alive, TickCount()
// returns its value; it starts at `start` and moves only when advanced.
// At most one may exist at a time. Sleep() still sleeps for real.
class FakeTickCounter {
 public:
  explicit FakeTickCounter(uint32_t start = 0);
  ~FakeTickCounter();
  FakeTickCounter(const FakeTickCounter&) = delete;
  FakeTickCounter& operator=(const FakeTickCounter&) = delete;

  void Set(uint32_t value);
  void Advance(uint32_t ms);  // wraps modulo 2^32
  uint32_t Now() const;
};

}  // namespace platform
