// The machine's serial ports as a program that opens them itself sees them:
// a device name ("COM3") stands for the serial line that the machine's port
// table binds to the port of that name ("COM3:", platform/portmon/port_table.h),
// the same entry the port monitor opens for the spooler. A port is opened for
// this handle alone (not even the spooler's port may hold it meanwhile), takes the entry's line settings (baud rate, 8N1, flow
// control) and raw transfers, and is then configured, timed, read and written
// with the system's semantics for serial ports:
//
// - Configure sets the rate, byte size, parity and stop bits by the system's
//   codes and the handful of switches that a program sets; what a terminal
//   device has no notion of (abort on error, DSR sensitivity, NUL stripping)
//   is accepted and has nothing to do.
// - Reads and writes wait as the port's time-outs say (port_waits.h of the
//   port monitor counts them, so both kinds of port agree): a read returns
//   what arrived when its time-out ends, a write what went out. Until
//   SetTimeouts a read returns what has arrived and a write waits up to a
//   minute, so nothing waits forever by default.
//
// Thread safety: ListSerialDevices and Open are safe from any thread. On one
// port a read and a write may run at the same time on two threads; every
// other call wants the port to itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/monitor_interface.h"

namespace platform::serial {

// Parity and stop-bit codes of the system's line settings.
enum Parity : uint8_t { kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3, kSpaceParity = 4 };
enum StopBits : uint8_t { kOneStopBit = 0, kOneAndHalfStopBits = 1, kTwoStopBits = 2 };

struct LineSettings {
  uint32_t baud_rate = 0;
  uint8_t byte_size = 8;  // 5 to 8
  uint8_t parity = kNoParity;
  uint8_t stop_bits = kOneStopBit;  // one and a half only with 5 bits, as on a real line
  bool parity_check = false;        // input bytes checked against the parity
  bool abort_on_error = false;
  bool cts_output_flow = false;
  bool dsr_output_flow = false;
  bool dtr_on = false;  // the data-terminal-ready line held up
  bool rts_on = false;  // the request-to-send line held up
  bool dsr_sensitivity = false;
  bool xon_xoff_output = false;
  bool xon_xoff_input = false;
  bool null_stripping = false;

  bool operator==(const LineSettings&) const = default;
};

using CommTimeouts = spooler::CommTimeouts;

// Device names ("COM3") of the table's serial ports whose device exists, in
// the table's order; empty when there are none or the table cannot be read.
std::vector<std::string> ListSerialDevices();

class SerialPort {
 public:
  // Opens the device named `device_path`: a device name ("COM3") or the same
  // in the device name space ("//./COM3", "\\.\COM3"). Null with the thread
  // last error: kErrorFileNotFound when no serial line is bound to the name
  // or its device is missing, kErrorAccessDenied when another handle has the
  // line (the spooler's port of it included, platform/portmon/serial_line.h),
  // kErrorInvalidData for an entry that does not parse, kErrorOpenFailed for
  // a device that is no serial line.
  static std::unique_ptr<SerialPort> Open(std::string_view device_path);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // The line as it was last set: at the open from the port's entry, then by
  // SetLineSettings.
  LineSettings GetLineSettings() const;
  // Sets the line; false with kErrorInvalidParameter (rate, size, parity or
  // stop bits the line cannot take, the line then left as it was) or the
  // device's error. A device without a wire (a pseudo-terminal) keeps only
  // the rate, stop bits and flow control of it, as its driver does.
  bool SetLineSettings(const LineSettings& settings);

  CommTimeouts timeouts() const;
  void SetTimeouts(const CommTimeouts& timeouts);

  // Transfers within the time-outs. True with the count done (0 included,
  // fewer than asked when the time-out ended the call); false with the thread
  // last error when the device fails or is gone.
  bool Read(std::span<uint8_t> buffer, uint32_t* read);
  bool Write(std::span<const uint8_t> bytes, uint32_t* written);

 private:
  class Line;
  explicit SerialPort(std::unique_ptr<Line> line);

  std::unique_ptr<Line> line_;
};

}  // namespace platform::serial
