// The text that names a port's transport in the machine's port table, and its
// parsed form. One of:
//
//   serial:/dev/ttyUSB0[,baud=115200][,flow=none|rtscts|xonxoff]
//                           a serial line, 8 data bits, no parity, 1 stop bit,
//                           raw; 115200 baud and no flow control by default
//   usb:/dev/usb/lp0        a USB printer-class device
//   tcp:host[:port]         raw TCP, port 9100 by default; an IPv6 address
//                           stands in brackets: tcp:[::1]:9100
//   sim:/path/to/socket     the Unix socket of a simulated printer, whose
//                           control socket is the same path plus ".ctl"
//
// Device and socket paths are absolute and end at the first ','; the options
// after it are key=value words, each at most once. Pure functions, safe from
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::portmon {

enum class TransportKind { kSerial, kUsb, kTcp, kSimulatedPrinter };

enum class FlowControl { kNone, kHardware, kSoftware };

inline constexpr uint32_t kDefaultBaudRate = 115200;
inline constexpr uint16_t kDefaultTcpPort = 9100;
// What a simulated printer's socket path gets for its control socket.
inline constexpr std::string_view kSimulatorControlSuffix = ".ctl";

struct TransportSpec {
  TransportKind kind = TransportKind::kSerial;
  std::string path;  // serial, usb and sim: the device or socket path
  std::string host;  // tcp: name or address, without IPv6 brackets
  uint16_t tcp_port = kDefaultTcpPort;
  uint32_t baud_rate = kDefaultBaudRate;           // serial only
  FlowControl flow_control = FlowControl::kNone;  // serial only

  bool operator==(const TransportSpec&) const = default;
};

// The parsed spec, or std::nullopt with a one-line reason in *error (may be
// null) for text that is not a well-formed spec of a known transport.
std::optional<TransportSpec> ParseTransportSpec(std::string_view text, std::string* error = nullptr);

// The baud rates a serial line can be set to.
bool IsSupportedBaudRate(uint32_t rate);

}  // namespace platform::portmon
