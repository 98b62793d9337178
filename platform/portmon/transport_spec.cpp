/*
 * Turns the text form of a port's transport, a kind, a colon and the kind's own part, into a
 * TransportSpec. ParseTransportSpec splits at the first colon. A tcp address goes to
 * ParseTcpAddress and returns from there; the other kinds share ParsePath and SplitOptions, after
 * which a switch applies each kind's rules. The helpers fill one local spec that is handed out
 * only when every check has passed, so a caller never sees a half-filled one. The first failed
 * check ends the parse and stores its reason, if the caller gave a string for it.
 */
#include "platform/portmon/transport_spec.h"

#include <sys/un.h>

#include <charconv>
#include <vector>

namespace platform::portmon {
namespace {

// Returns nullopt so that a caller can store the reason and leave in one statement.
std::nullopt_t Refuse(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

// A decimal number without sign, blanks or leading '+'.
std::optional<uint64_t> Decimal(std::string_view text) {
  // Ten digits are enough for the largest 32-bit number, 4294967295, and can't overflow the 64-bit
  // value. Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character that is no digit, so "9600x" would pass as
  // 9600 without the comparison of end.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool HasControlCharacter(std::string_view text) {
  // Unsigned, because where char is signed the bytes of UTF-8 text from 0x80 up would be negative
  // and count as below 0x20.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Sockets are reached through sockaddr_un, whose path has a fixed room.
constexpr size_t kSocketPathRoom = sizeof(sockaddr_un{}.sun_path) - 1;

// Both views point into the text being parsed, so an Option must not outlive it.
struct Option {
  std::string_view key;
  std::string_view value;
};

// Splits "baud=9600,flow=none" into two pairs without judging the keys, which is left to the
// caller. An empty text succeeds with no options, so the caller has to notice a lone comma itself.
bool SplitOptions(std::string_view text, std::vector<Option>* options, std::string* error) {
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view word = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const size_t equals = word.find('=');
    // In order: nothing between two commas, no key, no '=', no value. Only the first '=' divides
    // the word; a later one becomes part of the value.
    if (word.empty() || equals == 0 || equals == std::string_view::npos || equals + 1 == word.size()) {
      if (error) *error = "option \"" + std::string(word) + "\" is not key=value";
      return false;
    }
    const Option option{word.substr(0, equals), word.substr(equals + 1)};
    for (const Option& seen : *options) {
      if (seen.key == option.key) {
        if (error) *error = "option \"" + std::string(option.key) + "\" given twice";
        return false;
      }
    }
    options->push_back(option);
    // A comma with nothing behind it leaves text empty, and the loop would end without noticing
    // it. This catches "baud=9600,".
    if (comma != std::string_view::npos && text.empty()) {
      if (error) *error = "empty option after ','";
      return false;
    }
  }
  return true;
}

bool ParsePath(std::string_view path, TransportSpec* spec, std::string* error) {
  if (path.empty() || path.front() != '/') {
    if (error) *error = "the path must be absolute";
    return false;
  }
  if (HasControlCharacter(path)) {
    if (error) *error = "the path holds a control character";
    return false;
  }
  spec->path = std::string(path);
  return true;
}

bool ParseSerialOptions(const std::vector<Option>& options, TransportSpec* spec, std::string* error) {
  for (const Option& option : options) {
    if (option.key == "baud") {
      const std::optional<uint64_t> rate = Decimal(option.value);
      // The range is checked before the cast, since 4294967296 would narrow to 0 and the rate
      // check would judge the wrong number.
      if (!rate || *rate > UINT32_MAX || !IsSupportedBaudRate(static_cast<uint32_t>(*rate))) {
        if (error) *error = "baud rate \"" + std::string(option.value) + "\" is not supported";
        return false;
      }
      spec->baud_rate = static_cast<uint32_t>(*rate);
    } else if (option.key == "flow") {
      if (option.value == "none") {
        spec->flow_control = FlowControl::kNone;
      } else if (option.value == "rtscts") {
        spec->flow_control = FlowControl::kHardware;
      } else if (option.value == "xonxoff") {
        spec->flow_control = FlowControl::kSoftware;
      } else {
        if (error) *error = "flow control \"" + std::string(option.value) + "\" is not none, rtscts or xonxoff";
        return false;
      }
    } else {
      if (error) *error = "unknown serial option \"" + std::string(option.key) + "\"";
      return false;
    }
  }
  return true;
}

bool IsHostNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// Looks at characters only, not at whether they form a valid address. The dot admits forms that
// end in an IPv4 address; a zone suffix with '%' is refused.
bool IsIpv6Character(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

// Accepts host, host:port, [IPv6] and [IPv6]:port. Without a port, spec->tcp_port keeps the
// default it came with.
bool ParseTcpAddress(std::string_view address, TransportSpec* spec, std::string* error) {
  std::string_view host;
  std::string_view port;
  bool has_port = false;
  if (!address.empty() && address.front() == '[') {
    const size_t close = address.find(']');
    if (close == std::string_view::npos) {
      if (error) *error = "'[' of an IPv6 address without ']'";
      return false;
    }
    // For "[::1]:515" the bracket closes at index 4, so host is the 3 characters "::1" and rest is
    // ":515".
    host = address.substr(1, close - 1);
    const std::string_view rest = address.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        if (error) *error = "unexpected text after the IPv6 address";
        return false;
      }
      port = rest.substr(1);
      // Kept apart from the port text so that "host:" differs from "host": the first has an empty
      // port and is refused, the second takes the default.
      has_port = true;
    }
    if (host.empty() || host.find(':') == std::string_view::npos) {
      if (error) *error = "the brackets hold no IPv6 address";
      return false;
    }
    for (char c : host) {
      if (!IsIpv6Character(c)) {
        if (error) *error = "the IPv6 address holds a character it cannot have";
        return false;
      }
    }
  } else {
    const size_t colon = address.find(':');
    host = address.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = address.substr(colon + 1);
      has_port = true;
      // A second colon means an unbracketed IPv6 address: "::1" splits into an empty host and the
      // port ":1". Testing this before the empty host gives the more useful reason.
      if (port.find(':') != std::string_view::npos) {
        if (error) *error = "an IPv6 address must stand in brackets";
        return false;
      }
    }
    if (host.empty()) {
      if (error) *error = "the host is missing";
      return false;
    }
    for (char c : host) {
      if (!IsHostNameCharacter(c)) {
        if (error) *error = "the host name holds a character it cannot have";
        return false;
      }
    }
  }
  if (has_port) {
    const std::optional<uint64_t> number = Decimal(port);
    // Zero is refused along with anything too large for 16 bits, so the cast below loses nothing.
    if (!number || *number == 0 || *number > 65535) {
      if (error) *error = "TCP port \"" + std::string(port) + "\" is not a number from 1 to 65535";
      return false;
    }
    spec->tcp_port = static_cast<uint16_t>(*number);
  }
  spec->host = std::string(host);
  return true;
}

}  // namespace

// The kind is matched exactly, so "SERIAL:" is unknown. Only the first colon divides the text;
// later ones stay in the rest, where tcp needs them.
std::optional<TransportSpec> ParseTransportSpec(std::string_view text, std::string* error) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return Refuse(error, "no transport kind before ':'");
  const std::string_view kind = text.substr(0, colon);
  const std::string_view rest = text.substr(colon + 1);

  TransportSpec spec;
  if (kind == "tcp") {
    // Host names and addresses hold no ',', and TCP takes no options.
    spec.kind = TransportKind::kTcp;
    // Checked first so that "host:9100,baud=9600" is refused for its options and not for a bad
    // port number.
    if (rest.find(',') != std::string_view::npos) return Refuse(error, "tcp takes no options");
    if (!ParseTcpAddress(rest, &spec, error)) return std::nullopt;
    return spec;
  }

  if (kind == "serial") {
    spec.kind = TransportKind::kSerial;
  } else if (kind == "usb") {
    spec.kind = TransportKind::kUsb;
  } else if (kind == "sim") {
    spec.kind = TransportKind::kSimulatedPrinter;
  } else {
    return Refuse(error, "unknown transport kind \"" + std::string(kind) + "\"");
  }

  const size_t comma = rest.find(',');
  // The path ends at the first comma, so a path can't contain one.
  if (!ParsePath(rest.substr(0, comma), &spec, error)) return std::nullopt;
  std::vector<Option> options;
  if (comma != std::string_view::npos) {
    if (!SplitOptions(rest.substr(comma + 1), &options, error)) return std::nullopt;
    // Reached for "serial:/dev/ttyS0,": the text after the comma is empty, and SplitOptions
    // accepts that with no options.
    if (options.empty()) return Refuse(error, "empty option after ','");
  }

  switch (spec.kind) {
    case TransportKind::kSerial:
      if (!ParseSerialOptions(options, &spec, error)) return std::nullopt;
      break;
    case TransportKind::kUsb:
      if (!options.empty()) return Refuse(error, "usb takes no options");
      break;
    case TransportKind::kSimulatedPrinter:
      if (!options.empty()) return Refuse(error, "sim takes no options");
      // The control socket's path is this one plus the suffix, so the longer of the two has to
      // fit. Checking here refuses the spec when it is parsed, before a socket is involved.
      if (spec.path.size() + kSimulatorControlSuffix.size() > kSocketPathRoom) {
        return Refuse(error, "the socket path is too long for a Unix socket");
      }
      break;
    // Not reached, since tcp returned above; it completes the switch over the kinds.
    case TransportKind::kTcp:
      break;
  }
  return spec;
}

}  // namespace platform::portmon
