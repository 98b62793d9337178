/*
 * Turns a port's time-outs and a transfer's byte count into wait limits. The two special reads,
 * marked by an interval of kTimeoutMaximum, are sorted out first; everything else, writes
 * included, goes through the common sum in Total.
 */
#include "platform/portmon/port_waits.h"

namespace platform::portmon {
namespace {

// Unsigned 64 bits hold the largest product of two 32-bit numbers plus a
// third; a duration's signed count may not, and takes its largest value.
std::optional<Milliseconds> Total(uint32_t multiplier, uint32_t constant, uint32_t count) {
  // Tested on the settings, not the sum: multiplier 2, constant 0 and count 0 give a limit of 0
  // ms, not none.
  if (multiplier == 0 && constant == 0) return std::nullopt;
  // Widened before multiplying; 2 * 100 + 50 gives 250 ms.
  const uint64_t ms = uint64_t{multiplier} * count + constant;
  if (ms > static_cast<uint64_t>(Milliseconds::max().count())) return Milliseconds::max();
  return Milliseconds(static_cast<Milliseconds::rep>(ms));
}

}  // namespace

ReadWait ReadWaitFor(const spooler::CommTimeouts& timeouts, uint32_t count) {
  ReadWait wait;
  if (timeouts.read_interval == kTimeoutMaximum) {
    if (timeouts.read_total_multiplier == 0 && timeouts.read_total_constant == 0) {
      wait.total = Milliseconds(0);
      return wait;
    }
    // Other totals fall through, and the maximum interval then counts as an ordinary one of
    // 4294967295 ms.
    if (timeouts.read_total_multiplier == kTimeoutMaximum && timeouts.read_total_constant != 0 &&
        timeouts.read_total_constant != kTimeoutMaximum) {
      wait.total = Milliseconds(timeouts.read_total_constant);
      wait.return_when_any = true;
      return wait;
    }
  }
  wait.total = Total(timeouts.read_total_multiplier, timeouts.read_total_constant, count);
  if (timeouts.read_interval != 0) wait.interval = Milliseconds(timeouts.read_interval);
  return wait;
}

WriteWait WriteWaitFor(const spooler::CommTimeouts& timeouts, uint32_t count) {
  return WriteWait{Total(timeouts.write_total_multiplier, timeouts.write_total_constant, count)};
}

}  // namespace platform::portmon
