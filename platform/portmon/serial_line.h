// A serial line is held by one opener of the machine at a time: the port
// monitor's serial transport and a program's serial port (platform/serial)
// take the same device, so a tool and the spooler never write into one line
// at once. The opener takes an exclusive file lock (flock) on the device,
// which every opener of this system checks and the system frees when its
// holder dies, and marks the terminal exclusive (TIOCEXCL), which keeps out
// other programs that open it without the lock (the system's administrator
// excepted). Internal to the port monitor and the serial ports.
#pragma once

#include "platform/portmon/descriptor_transport.h"

namespace platform::portmon {

// Takes the open terminal device `fd` for its holder alone. False with
// kErrorAccessDenied when another handle has the line, or the device's
// error.
bool TakeSerialLine(int fd);

// The descriptor transfers of a serial line taken by TakeSerialLine; the line
// is given back when it closes.
class SerialLine : public DescriptorTransport {
 public:
  explicit SerialLine(UniqueFd fd) : DescriptorTransport(std::move(fd), DescriptorKind::kTerminal) {}
  ~SerialLine() override;

  bool Reset() override { return Fail(kErrorNotSupported); }

  int descriptor() const { return fd(); }
};

}  // namespace platform::portmon
