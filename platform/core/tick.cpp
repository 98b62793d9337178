/*
 * Supplies a 32-bit millisecond tick from the monotonic clock or, while a fake is installed, from
 * a process-wide value. Two atomics hold all the state: one selects the source on each TickCount
 * call, the other is the fake's time. FakeTickCounter objects carry no data and act on those
 * globals; Sleep ignores them.
 */
#include "platform/core/tick.h"

#include <atomic>
#include <cassert>
#include <ctime>
#include <thread>

namespace platform {
namespace {
std::atomic<bool> g_fake_active{false};
std::atomic<uint32_t> g_fake_value{0};

uint32_t RealTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  // The sum is made in 64 bits and then cut to the low 32, so 4294967301 ms reads as 5.
  return static_cast<uint32_t>(ms);  // wraps like the system's counter
}
}  // namespace

uint32_t TickCount() {
  if (g_fake_active.load(std::memory_order_acquire)) return g_fake_value.load(std::memory_order_acquire);
  return RealTickCount();
}

void Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

FakeTickCounter::FakeTickCounter(uint32_t start) {
  [[maybe_unused]] const bool was_active = g_fake_active.exchange(true);
  assert(!was_active && "only one FakeTickCounter at a time");
  g_fake_value.store(start, std::memory_order_release);
}

FakeTickCounter::~FakeTickCounter() { g_fake_active.store(false, std::memory_order_release); }

void FakeTickCounter::Set(uint32_t value) { g_fake_value.store(value, std::memory_order_release); }
void FakeTickCounter::Advance(uint32_t ms) { g_fake_value.fetch_add(ms, std::memory_order_acq_rel); }
uint32_t FakeTickCounter::Now() const { return g_fake_value.load(std::memory_order_acquire); }

}  // namespace platform
