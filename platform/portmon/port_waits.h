// How long one read or write of a port may wait, worked out from the port's
// time-outs the way a serial port defines them:
//
// - read: the total time-out is multiplier * count + constant milliseconds;
//   both 0 means no total time-out. A non-zero interval ends a read once that
//   many milliseconds pass between two bytes. An interval of 0xFFFFFFFF with
//   both totals 0 returns at once with what has arrived; with multiplier
//   0xFFFFFFFF and a constant between 0 and 0xFFFFFFFF it returns as soon as
//   any byte is there, waiting at most the constant for the first one.
// - write: the total time-out is multiplier * count + constant; both 0 means
//   none.
//
// Pure functions, safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/spooler/monitor_interface.h"

namespace platform::portmon {

using Milliseconds = std::chrono::milliseconds;

struct ReadWait {
  std::optional<Milliseconds> total;     // no value: no limit
  std::optional<Milliseconds> interval;  // no value: not used
  bool return_when_any = false;          // end the read at the first bytes

  bool operator==(const ReadWait&) const = default;
};

struct WriteWait {
  std::optional<Milliseconds> total;  // no value: no limit

  bool operator==(const WriteWait&) const = default;
};

inline constexpr uint32_t kTimeoutMaximum = 0xFFFFFFFF;

ReadWait ReadWaitFor(const spooler::CommTimeouts& timeouts, uint32_t count);
WriteWait WriteWaitFor(const spooler::CommTimeouts& timeouts, uint32_t count);

// The time-outs of a port that was never given any: a read returns what has
// arrived, a write waits up to a minute, so nothing waits forever by default.
inline constexpr spooler::CommTimeouts kDefaultPortTimeouts = {
    .read_interval = kTimeoutMaximum,
    .read_total_multiplier = 0,
    .read_total_constant = 0,
    .write_total_multiplier = 0,
    .write_total_constant = 60000,
};

}  // namespace platform::portmon
