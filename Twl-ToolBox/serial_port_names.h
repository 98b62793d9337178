// Which device name is the serial port of a number: the names of the form
// "COM" + number that the tool box's port listing looks for. Pure function;
// safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace twl::tb {

// True when `device_name` is longer than three characters, begins with "COM"
// in any case and the decimal digits after it make `number`; never for 0.
bool IsSerialPortName(std::string_view device_name, uint32_t number);

}  // namespace twl::tb
