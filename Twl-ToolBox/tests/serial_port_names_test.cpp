// Which device names the listing takes for the serial port of a number.
#include "Twl-ToolBox/serial_port_names.h"

#include <gtest/gtest.h>

namespace twl::tb {
namespace {

TEST(SerialPortNames, COMAndTheDigitsThatMakeTheNumber) {
  struct Case {
    const char* name;
    uint32_t number;
    bool is_port;
  };
  const Case cases[] = {
      {"COM1", 1, true},      {"com1", 1, true},       {"Com17", 17, true},   {"COM17", 1, false},
      {"COM1", 17, false},    {"COM01", 1, true},      {"COM3X", 3, true},    {"COM", 0, false},
      {"COM0", 0, false},     {"COMX", 0, false},      {"LPT1", 1, false},    {"XCOM1", 1, false},
      {"COM4294967295", 4294967295u, true},             {"COM4294967297", 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSerialPortName(c.name, c.number), c.is_port) << c.name << " " << c.number;
}

}  // namespace
}  // namespace twl::tb
