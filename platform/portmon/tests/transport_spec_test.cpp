/*
 * Pins down the text form of a transport spec by running ParseTransportSpec over tables of
 * strings. Accepted strings are compared with a whole TransportSpec built by the helpers Serial,
 * WithPath and Tcp. Refused strings must also yield a reason. A last test fixes the exact length
 * at which a simulated printer's path stops being accepted.
 */
#include "platform/portmon/transport_spec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::portmon {
namespace {

// The default arguments state what the parser must leave in place when the text names no baud rate
// or flow control.
TransportSpec Serial(std::string path, uint32_t baud = kDefaultBaudRate, FlowControl flow = FlowControl::kNone) {
  TransportSpec spec;
  spec.kind = TransportKind::kSerial;
  spec.path = std::move(path);
  spec.baud_rate = baud;
  spec.flow_control = flow;
  return spec;
}

TransportSpec WithPath(TransportKind kind, std::string path) {
  TransportSpec spec;
  spec.kind = kind;
  spec.path = std::move(path);
  return spec;
}

// An IPv6 host is expected without its brackets, which belong to the text form only.
TransportSpec Tcp(std::string host, uint16_t port = kDefaultTcpPort) {
  TransportSpec spec;
  spec.kind = TransportKind::kTcp;
  spec.host = std::move(host);
  spec.tcp_port = port;
  return spec;
}

struct GoodCase {
  const char* text;
  TransportSpec expected;
};

// Whole specs are compared, so a field the text doesn't mention must keep its default. The two
// serial options are given in both orders because their order must not matter.
TEST(TransportSpecTest, WellFormedSpecsParseToTheirTransport) {
  const std::vector<GoodCase> cases = {
      {"serial:/dev/ttyUSB0", Serial("/dev/ttyUSB0")},
      {"serial:/dev/ttyS1,baud=9600", Serial("/dev/ttyS1", 9600)},
      {"serial:/dev/ttyS1,baud=115200,flow=rtscts", Serial("/dev/ttyS1", 115200, FlowControl::kHardware)},
      {"serial:/dev/ttyS1,flow=xonxoff,baud=38400", Serial("/dev/ttyS1", 38400, FlowControl::kSoftware)},
      {"serial:/dev/ttyS1,flow=none", Serial("/dev/ttyS1")},
      {"serial:/dev/pts/3,baud=4000000", Serial("/dev/pts/3", 4000000)},
      {"usb:/dev/usb/lp0", WithPath(TransportKind::kUsb, "/dev/usb/lp0")},
      {"sim:/tmp/twl-root-x/printer.sock", WithPath(TransportKind::kSimulatedPrinter, "/tmp/twl-root-x/printer.sock")},
      {"tcp:printer-7.example.net", Tcp("printer-7.example.net")},
      {"tcp:192.168.1.40", Tcp("192.168.1.40")},
      {"tcp:192.168.1.40:9101", Tcp("192.168.1.40", 9101)},
      {"tcp:host:1", Tcp("host", 1)},
      {"tcp:host:65535", Tcp("host", 65535)},
      {"tcp:[::1]", Tcp("::1")},
      {"tcp:[fe80::1:2]:515", Tcp("fe80::1:2", 515)},
  };
  for (const GoodCase& c : cases) {
    std::string error;
    const std::optional<TransportSpec> spec = ParseTransportSpec(c.text, &error);
    // Has to be an ASSERT: the next line dereferences the optional.
    ASSERT_TRUE(spec.has_value()) << c.text << ": " << error;
    EXPECT_EQ(*spec, c.expected) << c.text;
  }
}

TEST(TransportSpecTest, MalformedSpecsAreRefusedWithAReason) {
  // Most entries differ from a good spec in one detail, so each reaches its own check. For
  // instance, 4294967296 has ten digits and passes the digit parser, but is one more than 32 bits
  // hold; "tcp::9100" has a port but no host.
  const std::vector<std::string> cases = {
      "",
      "/dev/ttyUSB0",
      "serial",
      "SERIAL:/dev/ttyS0",
      "parallel:/dev/lp0",
      "serial:",
      "serial:dev/ttyS0",                    // relative
      "serial:/dev/ttyS0,",                  // empty option
      "serial:/dev/ttyS0,,baud=9600",
      "serial:/dev/ttyS0,baud=9600,",
      "serial:/dev/ttyS0,baud",              // not key=value
      "serial:/dev/ttyS0,baud=",
      "serial:/dev/ttyS0,=9600",
      "serial:/dev/ttyS0,baud=12345",        // no such rate
      "serial:/dev/ttyS0,baud=-9600",
      "serial:/dev/ttyS0,baud=+9600",
      "serial:/dev/ttyS0,baud=9600x",
      "serial:/dev/ttyS0,baud=4294967296",   // beyond 32 bits
      "serial:/dev/ttyS0,baud=9600,baud=19200",
      "serial:/dev/ttyS0,flow=hardware",
      "serial:/dev/ttyS0,parity=even",
      std::string("serial:/dev/tty\nS0"),
      "usb:/dev/usb/lp0,baud=9600",
      "usb:",
      "sim:relative.sock",
      "sim:/tmp/x.sock,flow=none",
      "tcp:",
      "tcp::9100",
      "tcp:host:",
      "tcp:host:0",
      "tcp:host:65536",
      "tcp:host:91a0",
      "tcp:host:9100,baud=9600",
      "tcp:::1",                             // IPv6 without brackets
      "tcp:[::1",
      "tcp:[]:9100",
      "tcp:[::1]9100",
      "tcp:[host]:9100",
      "tcp:bad host",
      "tcp:host/path",
  };
  for (const std::string& text : cases) {
    // Fresh for each case, so that a reason left by an earlier string can't satisfy the check
    // below.
    std::string error;
    EXPECT_FALSE(ParseTransportSpec(text, &error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// A Unix socket path has 107 bytes of room; the control socket adds ".ctl".
TEST(TransportSpecTest, ASocketPathParsesOnlyWhileItsControlSocketStillFits) {
  // The slash and 102 letters make 103 bytes, and 4 more for the suffix give exactly 107. One
  // further letter makes 108 and must be refused.
  const std::string longest = "/" + std::string(102, 'a');
  EXPECT_TRUE(ParseTransportSpec("sim:" + longest).has_value());
  EXPECT_FALSE(ParseTransportSpec("sim:" + longest + "b").has_value());
}

}  // namespace
}  // namespace platform::portmon
