// Results of waiting for a named event or mutex, and the time-out that never
// ends. Plain values; safe from any thread.
#pragma once

#include <cstdint>

namespace platform::ipc {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult {
  kSignaled,   // the event is set, or the mutex is now owned by the caller
  kAbandoned,  // the mutex is owned by the caller; its previous holder died holding it
  kTimeout,    // the time-out passed first
  kFailed,     // the wait itself failed; the last error says why
};

}  // namespace platform::ipc
