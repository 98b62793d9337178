// A serial line: a terminal device set to raw 8N1 at the port's baud rate.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/core/last_error.h"
#include "platform/portmon/descriptor_transport.h"
#include "platform/portmon/serial_line.h"

namespace platform::portmon {
namespace {

struct BaudRate {
  uint32_t rate;
  speed_t speed;
};

constexpr BaudRate kBaudRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

const BaudRate* FindBaudRate(uint32_t rate) {
  for (const BaudRate& entry : kBaudRates) {
    if (entry.rate == rate) return &entry;
  }
  return nullptr;
}

// Raw 8N1: no echo, no line editing, no translation of bytes. CLOCAL keeps a
// line without carrier usable; VMIN 1 makes a read of 0 bytes mean a hang-up.
bool Configure(int fd, const TransportSpec& spec, speed_t speed) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return Fail(errno == ENOTTY ? kErrorOpenFailed : ErrorFromOpenErrno(errno));
  cfmakeraw(&settings);
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (spec.flow_control == FlowControl::kHardware) settings.c_cflag |= CRTSCTS;
  if (spec.flow_control == FlowControl::kSoftware) settings.c_iflag |= IXON | IXOFF;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0) return Fail(kErrorInvalidParameter);
  if (tcsetattr(fd, TCSANOW, &settings) != 0) return Fail(ErrorFromOpenErrno(errno));
  // tcsetattr() succeeds when any part was taken; a driver may refuse a rate.
  termios taken{};
  if (tcgetattr(fd, &taken) != 0) return Fail(ErrorFromOpenErrno(errno));
  if (cfgetospeed(&taken) != speed) return Fail(kErrorInvalidParameter);
  return true;
}

}  // namespace

bool TakeSerialLine(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return Fail(errno == EWOULDBLOCK ? kErrorAccessDenied : ErrorFromOpenErrno(errno));
  if (ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    flock(fd, LOCK_UN);
    return Fail(error == ENOTTY ? kErrorOpenFailed : ErrorFromOpenErrno(error));
  }
  return true;
}

// The exclusive mark belongs to the terminal, not to this descriptor: a
// pseudo-terminal keeps it while its other side stays open, so it is taken
// off before the descriptor closes (and the lock with it).
SerialLine::~SerialLine() { ioctl(fd(), TIOCNXCL); }

bool IsSupportedBaudRate(uint32_t rate) { return FindBaudRate(rate) != nullptr; }

std::unique_ptr<Transport> OpenSerialTransport(const TransportSpec& spec) {
  const BaudRate* baud = FindBaudRate(spec.baud_rate);
  if (!baud) {
    Fail(kErrorInvalidParameter);
    return nullptr;
  }
  UniqueFd fd(open(spec.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    Fail(ErrorFromOpenErrno(errno));
    return nullptr;
  }
  // Not shared: a program's serial port may hold the same line.
  if (!TakeSerialLine(fd.get())) return nullptr;
  auto line = std::make_unique<SerialLine>(std::move(fd));
  if (!Configure(line->descriptor(), spec, baud->speed)) return nullptr;
  return line;
}

}  // namespace platform::portmon
