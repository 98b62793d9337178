// A printer's line has one opener at a time, whatever carries it. A serial
// line takes its device (platform/portmon/serial_line.h); the printers behind
// a USB device node, a TCP address or a simulated printer's socket are held
// through a lock file of the machine root named after that address, so two
// ports bound to one printer, or two queues on one port, never write into it
// at once: the second open fails with kErrorAccessDenied, as a second open of
// a held serial line does. The lock is an flock, which the system frees when
// its holder dies, so a killed spooler leaves its printer free.
// Internal to the port monitor.
#pragma once

#include <optional>
#include <string>

#include "platform/portmon/descriptor_transport.h"
#include "platform/portmon/transport_spec.h"

namespace platform::portmon {

class LineHold {
 public:
  LineHold() = default;
  explicit LineHold(UniqueFd fd) : fd_(std::move(fd)) {}
  bool held() const { return static_cast<bool>(fd_); }

 private:
  UniqueFd fd_;
};

// The name of the lock file that stands for the printer `spec` reaches; none
// for a serial line, which is held through its device.
std::optional<std::string> LineLockName(const TransportSpec& spec);

// Takes the line of `spec` for the caller alone. An empty hold for a serial
// line (its transport takes it). Nothing, with kErrorAccessDenied while
// another handle holds it, or the error of the lock file.
std::optional<LineHold> HoldLine(const TransportSpec& spec);

}  // namespace platform::portmon
