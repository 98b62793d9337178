/*
 * Finds the device behind a port name, opens and takes it for one handle, and keeps its termios
 * record in step with the caller's line settings. Open pushes the table entry's settings through
 * SetLineSettings, the path later changes also take, so both get the same checks. Settings and
 * time-outs sit in Line under its mutex. Read and Write copy the time-outs under that mutex and
 * release it before they transfer, so a long wait does not block the getters and setters.
 */
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/core/last_error.h"
#include "platform/portmon/descriptor_transport.h"
#include "platform/portmon/port_table.h"
#include "platform/portmon/port_waits.h"
#include "platform/portmon/serial_line.h"
#include "platform/serial/termios_settings.h"

namespace platform::serial {
namespace {

namespace pm = platform::portmon;

constexpr std::string_view kDeviceNameSpaces[] = {"//./", "\\\\.\\"};

// Strips at most one prefix: "//./COM3" and "COM3" both give "COM3". The result points into the
// caller's characters and must not outlive them.
std::string_view DeviceName(std::string_view path) {
  for (std::string_view prefix : kDeviceNameSpaces) {
    if (path.starts_with(prefix)) return path.substr(prefix.size());
  }
  return path;
}

bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

tcflag_t SizeFlag(uint8_t byte_size) {
  switch (byte_size) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

bool IsValidLineSettings(const LineSettings& s) {
  if (s.byte_size < 5 || s.byte_size > 8 || s.parity > kSpaceParity || s.stop_bits > kTwoStopBits) return false;
  // termios has the single flag CSTOPB for both longer stops, so the byte size has to tell them
  // apart.
  if (s.stop_bits == kOneAndHalfStopBits && s.byte_size != 5) return false;
  if (s.stop_bits == kTwoStopBits && s.byte_size == 5) return false;
  // The rate is tried on a scratch record, so validation needs no device.
  termios probe{};
  return cfsetspeed(&probe, s.baud_rate) == 0;
}

// Raw transfers always: a serial port of the system has no line discipline,
// whatever the device's settings were before.
void ApplyLineSettings(const LineSettings& s, termios* t) {
  // Must come first: cfmakeraw() itself sets CS8 and clears PARENB, and would undo the choices
  // below.
  cfmakeraw(t);
  // The size is a field of several bits, so it is cleared before a new value is ORed in; CS5 over
  // the CS8 just set would otherwise still read as CS8.
  t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL ignores the carrier line and CREAD turns the receiver on.
  t->c_cflag |= SizeFlag(s.byte_size) | CLOCAL | CREAD;
  if (s.parity != kNoParity) t->c_cflag |= PARENB;
  if (s.parity == kOddParity || s.parity == kMarkParity) t->c_cflag |= PARODD;
  // With CMSPAR the parity bit is constant and PARODD picks its value: set for mark, clear for
  // space.
  if (s.parity == kMarkParity || s.parity == kSpaceParity) t->c_cflag |= CMSPAR;
  if (s.stop_bits != kOneStopBit) t->c_cflag |= CSTOPB;
  if (s.cts_output_flow) t->c_cflag |= CRTSCTS;
  // With IGNPAR and PARMRK off, a byte that fails an enabled parity check is read as NUL, not
  // dropped or marked.
  t->c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
  if (s.parity_check) t->c_iflag |= INPCK;
  if (s.xon_xoff_output) t->c_iflag |= IXON;
  if (s.xon_xoff_input) t->c_iflag |= IXOFF;
  // A read returns what is there; the waits are the port's own.
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
  cfsetspeed(t, s.baud_rate);
}

// The open device: the port monitor's serial line (so both kinds of port
// wait alike, and take the line alike) plus the settings as the program set
// them.
class SerialPort::Line final : public pm::SerialLine {
 public:
  using SerialLine::SerialLine;

  // Guards both fields below, and is held through all of SetLineSettings so that two callers
  // cannot interleave their device changes.
  mutable std::mutex mutex;
  LineSettings settings;
  CommTimeouts timeouts = pm::kDefaultPortTimeouts;
};

std::vector<std::string> ListSerialDevices() {
  std::vector<std::string> devices;
  const std::optional<std::vector<pm::PortEntry>> ports = pm::ListPorts();
  if (!ports) return devices;
  for (const pm::PortEntry& port : *ports) {
    const std::optional<pm::TransportSpec> spec = pm::ParseTransportSpec(port.transport_spec);
    struct stat info {};
    // An entry that does not parse is skipped without ending the list. Nothing is opened here, so
    // a listed port can still fail to open.
    if (!spec || spec->kind != pm::TransportKind::kSerial || stat(spec->path.c_str(), &info) != 0) continue;
    if (!S_ISCHR(info.st_mode)) continue;
    devices.push_back(pm::SerialDeviceName(port.port_name));
  }
  return devices;
}

std::unique_ptr<SerialPort> SerialPort::Open(std::string_view device_path) {
  const std::optional<pm::TransportSpec> spec = pm::SerialDeviceTransport(DeviceName(device_path));
  if (!spec) return nullptr;
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the line from
  // becoming the process's controlling terminal.
  pm::UniqueFd fd(::open(spec->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    Fail(pm::ErrorFromOpenErrno(errno));
    return nullptr;
  }
  // Not shared: one handle of the machine has the port at a time, the
  // spooler's port of the same line included.
  if (!pm::TakeSerialLine(fd.get())) return nullptr;
  // The line is taken before any setting is written, so a refused opener leaves the holder's
  // settings alone.
  auto line = std::make_unique<Line>(std::move(fd));
  termios probe{};
  // Only success matters here: /dev/null, for one, can be opened but has no termios record.
  if (tcgetattr(line->descriptor(), &probe) != 0) {
    Fail(kErrorOpenFailed);
    return nullptr;
  }
  std::unique_ptr<SerialPort> port(new SerialPort(std::move(line)));
  // Eight bits, no parity and one stop bit come from the defaults of LineSettings; the entry
  // supplies only rate and flow control.
  LineSettings initial;
  initial.baud_rate = spec->baud_rate;
  initial.cts_output_flow = spec->flow_control == pm::FlowControl::kHardware;
  initial.xon_xoff_output = initial.xon_xoff_input = spec->flow_control == pm::FlowControl::kSoftware;
  initial.dtr_on = initial.rts_on = true;
  if (!port->SetLineSettings(initial)) return nullptr;
  return port;
}

SerialPort::SerialPort(std::unique_ptr<Line> line) : line_(std::move(line)) {}

// Defined here because Line is incomplete in the header and unique_ptr needs the whole type to
// delete it.
SerialPort::~SerialPort() = default;

LineSettings SerialPort::GetLineSettings() const {
  std::lock_guard lock(line_->mutex);
  return line_->settings;
}

bool SerialPort::SetLineSettings(const LineSettings& settings) {
  if (!IsValidLineSettings(settings)) return Fail(kErrorInvalidParameter);
  std::lock_guard lock(line_->mutex);
  const int fd = line_->descriptor();
  termios t{};
  // Starts from the device's current record, so flags that ApplyLineSettings does not touch keep
  // their values.
  if (tcgetattr(fd, &t) != 0) return Fail(pm::ErrorFromTransferErrno(errno));
  ApplyLineSettings(settings, &t);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return Fail(pm::ErrorFromTransferErrno(errno));
  // tcsetattr() succeeds when any part was taken; a driver may refuse a rate.
  termios taken{};
  if (tcgetattr(fd, &taken) != 0) return Fail(pm::ErrorFromTransferErrno(errno));
  // Only the output rate is compared. Other flags that a driver drops raise no error, and the
  // stored settings keep the requested values.
  if (cfgetospeed(&taken) != cfgetospeed(&t)) return Fail(kErrorInvalidParameter);
  // Devices without modem lines (a pseudo-terminal) have none to set.
  const int dtr = TIOCM_DTR;
  const int rts = TIOCM_RTS;
  // Each call changes just the bit in its mask, and its result is ignored so that a device without
  // modem lines still succeeds.
  ioctl(fd, settings.dtr_on ? TIOCMBIS : TIOCMBIC, &dtr);
  ioctl(fd, settings.rts_on ? TIOCMBIS : TIOCMBIC, &rts);
  line_->settings = settings;
  return true;
}

CommTimeouts SerialPort::timeouts() const {
  std::lock_guard lock(line_->mutex);
  return line_->timeouts;
}

void SerialPort::SetTimeouts(const CommTimeouts& timeouts) {
  std::lock_guard lock(line_->mutex);
  line_->timeouts = timeouts;
}

bool SerialPort::Read(std::span<uint8_t> buffer, uint32_t* read) {
  *read = 0;
  size_t done = 0;
  // The wait is fixed before the transfer starts, so a SetTimeouts made meanwhile counts from the
  // next call.
  const bool ok = line_->Read(buffer, pm::ReadWaitFor(timeouts(), static_cast<uint32_t>(buffer.size())), &done);
  *read = static_cast<uint32_t>(done);
  return ok;
}

bool SerialPort::Write(std::span<const uint8_t> bytes, uint32_t* written) {
  *written = 0;
  size_t done = 0;
  const bool ok = line_->Write(bytes, pm::WriteWaitFor(timeouts(), static_cast<uint32_t>(bytes.size())), &done);
  *written = static_cast<uint32_t>(done);
  return ok;
}

}  // namespace platform::serial
