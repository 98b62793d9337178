#include "Twl-ToolBox/serial_port_names.h"

#include "platform/core/ascii_case.h"

namespace twl::tb {

bool IsSerialPortName(std::string_view device_name, uint32_t number) {
  if (number == 0 || device_name.size() <= 3) return false;
  if (!platform::StartsWithIgnoreCase(device_name, "COM")) return false;
  // The digits after the prefix, as far as they go; a value past 32 bits is
  // no port's number.
  uint64_t value = 0;
  for (char c : device_name.substr(3)) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return false;
  }
  return value == number;
}

}  // namespace twl::tb
