// Fuzz target of the transport text of a port. Besides not crashing, a text
// that is taken must describe only what a transport can open (an absolute
// path without control characters or ',', a host of host-name or IPv6
// characters, a supported baud rate, a socket path that fits its address),
// and the transport text written back as text in its full form must read back to the
// same spec. A refused text must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/portmon/transport_spec.h"

namespace {
using platform::portmon::FlowControl;
using platform::portmon::TransportKind;
using platform::portmon::TransportSpec;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Room of sockaddr_un::sun_path without its NUL.
constexpr size_t kSocketPathRoom = 107;

// The transport text with every option spelled out, so the option reader is exercised
// on every accepted spec and not only on the texts that had options.
std::string Write(const TransportSpec& spec) {
  switch (spec.kind) {
    case TransportKind::kSerial: {
      const char* flow = spec.flow_control == FlowControl::kHardware   ? "rtscts"
                         : spec.flow_control == FlowControl::kSoftware ? "xonxoff"
                                                                       : "none";
      return "serial:" + spec.path + ",flow=" + flow + ",baud=" + std::to_string(spec.baud_rate);
    }
    case TransportKind::kUsb: return "usb:" + spec.path;
    case TransportKind::kSimulatedPrinter: return "sim:" + spec.path;
    case TransportKind::kTcp: {
      const bool ipv6 = spec.host.find(':') != std::string::npos;
      return "tcp:" + (ipv6 ? "[" + spec.host + "]" : spec.host) + ":" + std::to_string(spec.tcp_port);
    }
  }
  return {};
}

void CheckAccepted(const TransportSpec& spec) {
  if (spec.kind == TransportKind::kTcp) {
    Check(!spec.host.empty() && spec.path.empty() && spec.tcp_port != 0);
    for (const char c : spec.host) {
      const bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_' || c == ':';
      Check(name);
    }
  } else {
    Check(spec.host.empty() && !spec.path.empty() && spec.path.front() == '/');
    for (const unsigned char c : spec.path) Check(c >= 0x20 && c != 0x7F && c != ',');
  }
  if (spec.kind == TransportKind::kSerial) {
    Check(platform::portmon::IsSupportedBaudRate(spec.baud_rate));
  } else {
    Check(spec.baud_rate == platform::portmon::kDefaultBaudRate && spec.flow_control == FlowControl::kNone);
  }
  if (spec.kind == TransportKind::kSimulatedPrinter) {
    Check(spec.path.size() + platform::portmon::kSimulatorControlSuffix.size() <= kSocketPathRoom);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<TransportSpec> spec = platform::portmon::ParseTransportSpec(text, &error);
  if (!spec) {
    Check(!error.empty());
    return 0;
  }
  CheckAccepted(*spec);

  const std::string written = Write(*spec);
  std::string again_error;
  const std::optional<TransportSpec> again = platform::portmon::ParseTransportSpec(written, &again_error);
  Check(again.has_value() && *again == *spec);
  // Without an error pointer the answer is the same.
  Check(platform::portmon::ParseTransportSpec(text) == spec);
  return 0;
}
