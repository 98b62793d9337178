// A printer's line has one opener at a time, whatever carries it. A serial
// line takes its device (platform/portmon/serial_line.h); the printers behind
// a USB device node, a TCP address or a simulated printer's socket are held
// through lock files of the machine root named after that address, so two
// ports bound to one printer, or two queues on one port, never write into it
// at once: the second open fails with kErrorAccessDenied, as a second open of
// a held serial line does. A path names its line by the file it leads to (its
// links followed, its dots and doubled slashes gone), a network printer by
// each address its host has, so every spelling of one line takes the same
// lock. The lock is an flock, which the system frees when its holder dies, so
// a killed spooler leaves its printer free.
// Internal to the port monitor.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/portmon/descriptor_transport.h"
#include "platform/portmon/transport_spec.h"

namespace platform::portmon {

class LineHold {
 public:
  LineHold() = default;
  explicit LineHold(std::vector<UniqueFd> locks) : locks_(std::move(locks)) {}
  bool held() const { return !locks_.empty(); }

 private:
  std::vector<UniqueFd> locks_;
};

// The names of the lock files that stand for the printer `spec` reaches (a
// network printer's host may have several addresses); none for a serial
// line, which is held through its device.
std::vector<std::string> LineLockNames(const TransportSpec& spec);

// Takes the line of `spec` for the caller alone. An empty hold for a serial
// line (its transport takes it). Nothing, with kErrorAccessDenied while
// another handle holds it, or the error of the lock file.
std::optional<LineHold> HoldLine(const TransportSpec& spec);

}  // namespace platform::portmon
