/*
 * Keeps the port table in one registry key that each call opens afresh, so no state is shared
 * between calls. A transport text is parsed before it is stored and returned as stored; only the
 * serial lookup parses it again, since the registry may hold a text that was not set through here.
 * Lookup and removal turn a missing key or value into kErrorUnknownPort, while listing takes a
 * missing key as an empty table.
 */
#include "platform/portmon/port_table.h"

#include <algorithm>

#include "platform/core/last_error.h"
#include "platform/portmon/transport_spec.h"
#include "platform/registry/registry.h"

namespace platform::portmon {
namespace {

using registry::Access;
using registry::Hive;
using registry::Key;

bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

// A missing key or value is a port nobody set.
uint32_t UnknownPortIfMissing(uint32_t error) { return error == kErrorFileNotFound ? kErrorUnknownPort : error; }

}  // namespace

bool SetPortTransport(std::string_view port_name, std::string_view transport_spec) {
  if (port_name.empty() || !ParseTransportSpec(transport_spec)) return Fail(kErrorInvalidParameter);
  const Key key = Key::Create(Hive::kLocalMachine, kPortsKeyPath, Access::kAll);
  return key && key.SetString(port_name, transport_spec);
}

std::optional<std::string> GetPortTransport(std::string_view port_name) {
  if (port_name.empty()) {
    Fail(kErrorInvalidParameter);
    return std::nullopt;
  }
  const Key key = Key::Open(Hive::kLocalMachine, kPortsKeyPath);
  std::optional<std::string> spec = key ? key.GetString(port_name) : std::nullopt;
  // Covers a failed open as well as a failed read, as both leave their error in the thread's last
  // error.
  if (!spec) SetLastError(UnknownPortIfMissing(GetLastError()));
  return spec;
}

std::optional<std::vector<PortEntry>> ListPorts() {
  std::vector<PortEntry> ports;
  const Key key = Key::Open(Hive::kLocalMachine, kPortsKeyPath);
  if (!key) {
    if (GetLastError() == kErrorFileNotFound) return ports;
    return std::nullopt;
  }
  std::string name;
  registry::Value value;
  for (uint32_t index = 0; key.EnumValue(index, &name, &value); ++index) {
    if (value.type != registry::kRegSz) continue;
    // The text ends at the first NUL, or at the end of the data when there is none: the bytes 'u',
    // 's', 'b', 0 give "usb".
    const auto end = std::find(value.data.begin(), value.data.end(), uint8_t{0});
    ports.push_back({name, std::string(value.data.begin(), end)});
  }
  // The loop ends on any failure, so only this error proves the list complete; a partial one is
  // dropped.
  if (GetLastError() != kErrorNoMoreItems) return std::nullopt;
  return ports;
}

bool DeletePortTransport(std::string_view port_name) {
  if (port_name.empty()) return Fail(kErrorInvalidParameter);
  const Key key = Key::Open(Hive::kLocalMachine, kPortsKeyPath, Access::kAll);
  if (key && key.DeleteValue(port_name)) return true;
  return Fail(UnknownPortIfMissing(GetLastError()));
}

std::string SerialDeviceName(std::string_view port_name) {
  if (port_name.ends_with(':')) port_name.remove_suffix(1);
  return std::string(port_name);
}

std::optional<TransportSpec> SerialDeviceTransport(std::string_view device_name) {
  // With the colon let through, "COM3:" would miss as "COM3::" and then match the port name in the
  // second lookup.
  if (device_name.empty() || device_name.ends_with(':')) {
    Fail(kErrorFileNotFound);
    return std::nullopt;
  }
  const std::string name(device_name);
  std::optional<std::string> text = GetPortTransport(name + ":");
  // Only a missing entry leads to the second name; any other failure is reported as it is.
  if (!text && GetLastError() == kErrorUnknownPort) text = GetPortTransport(name);
  if (!text) {
    // To whoever opens a device, a name nobody bound is a file that is not there.
    if (GetLastError() == kErrorUnknownPort) SetLastError(kErrorFileNotFound);
    return std::nullopt;
  }
  std::optional<TransportSpec> spec = ParseTransportSpec(*text);
  if (!spec) {
    Fail(kErrorInvalidData);
    return std::nullopt;
  }
  if (spec->kind != TransportKind::kSerial) {
    Fail(kErrorFileNotFound);
    return std::nullopt;
  }
  return spec;
}

}  // namespace platform::portmon
