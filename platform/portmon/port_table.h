// The machine's port table: which transport each port name stands for. It
// lives in the registry, one string value per port under
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Ports: the value name is
// the port name ("COM1:", "USB001", "TCP1", ...), the value the transport
// spec (platform/portmon/transport_spec.h). Port names compare without regard
// to case and keep the case they were set with.
//
// Safe from any thread and any process of the machine (the registry is).
// Failures return false or std::nullopt with the thread last error set.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/portmon/transport_spec.h"

namespace platform::portmon {

inline constexpr const char* kPortsKeyPath = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";

// Maps the port to the transport, replacing an earlier entry of the same
// name. kErrorInvalidParameter for an empty port name or a spec that does
// not parse (ParseTransportSpec tells why).
bool SetPortTransport(std::string_view port_name, std::string_view transport_spec);

// The port's transport spec as stored; kErrorUnknownPort when the port has
// no entry.
std::optional<std::string> GetPortTransport(std::string_view port_name);

struct PortEntry {
  std::string port_name;
  std::string transport_spec;

  bool operator==(const PortEntry&) const = default;
};

// Every entry, in the order the ports were first set; an empty list when
// the table does not exist yet. Values that are not strings are skipped.
std::optional<std::vector<PortEntry>> ListPorts();

// Removes the port's entry; kErrorUnknownPort when there is none.
bool DeletePortTransport(std::string_view port_name);

// Serial ports are known to the system by their device name ("COM3") and to
// the spooler by the port name ("COM3:"); one entry of the table binds both.
// The device name of a port name: the name without its trailing ':'.
std::string SerialDeviceName(std::string_view port_name);

// The transport of the device name's entry (port "COM3:" first, else "COM3")
// when it is a serial line. kErrorFileNotFound when the table binds no serial
// line to that name (no entry, or an entry of another transport),
// kErrorInvalidData for an entry that does not parse.
std::optional<TransportSpec> SerialDeviceTransport(std::string_view device_name);

}  // namespace platform::portmon
