/*
 * Checks the table that binds port names to transport specs, through its own set, get, list and
 * delete calls and through the registry key it is kept in. Two readers of the table are then run
 * against it: the lookup of a serial line by device name, and the monitor's OpenPort. Nothing here
 * reaches a printer: the tests bind specs, or ask for opens and transfers that must fail. Results
 * are checked by return value first and then by GetLastError, which has to be read before another
 * call can change it.
 */
#include "platform/portmon/port_table.h"

#include <gtest/gtest.h>

#include "platform/core/last_error.h"
#include "platform/portmon/tests/test_support.h"
#include "platform/registry/registry.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::portmon {
namespace {

using testing::Monitor;

class PortTableTest : public ::testing::Test {
 protected:
  // Built anew with the fixture for each test, so tests can bind the same port names without
  // meeting each other's entries.
  platform::testing::ScopedMachineRoot root_;
};

TEST_F(PortTableTest, EntriesAreSetReplacedListedAndDeleted) {
  ASSERT_EQ(ListPorts(), std::vector<PortEntry>{});  // no table yet

  ASSERT_TRUE(SetPortTransport("COM1:", "serial:/dev/ttyUSB0"));
  ASSERT_TRUE(SetPortTransport("USB001", "usb:/dev/usb/lp0"));
  // Names match without regard to case, so this replaces the first entry instead of adding a
  // third.
  ASSERT_TRUE(SetPortTransport("com1:", "serial:/dev/ttyUSB1,baud=9600"));  // the same port

  EXPECT_EQ(GetPortTransport("Com1:"), "serial:/dev/ttyUSB1,baud=9600");
  // The replaced entry keeps the spelling it was first set under, "COM1:", and takes only the new
  // spec.
  EXPECT_EQ(ListPorts(), (std::vector<PortEntry>{{"COM1:", "serial:/dev/ttyUSB1,baud=9600"},
                                                 {"USB001", "usb:/dev/usb/lp0"}}));

  ASSERT_TRUE(DeletePortTransport("usb001"));
  EXPECT_FALSE(GetPortTransport("USB001"));
  EXPECT_EQ(GetLastError(), kErrorUnknownPort);
  // Deleting a name that is no longer bound is a failure, not a silent success.
  EXPECT_FALSE(DeletePortTransport("USB001"));
  EXPECT_EQ(GetLastError(), kErrorUnknownPort);
  EXPECT_EQ(ListPorts(), (std::vector<PortEntry>{{"COM1:", "serial:/dev/ttyUSB1,baud=9600"}}));
}

TEST_F(PortTableTest, BadEntriesAreRefusedAndLeaveTheTableAsItWas) {
  ASSERT_TRUE(SetPortTransport("TCP1", "tcp:10.0.0.5"));
  // 99999 is above 65535, the highest TCP port. TCP1 is already bound here, so the last check can
  // tell a refused replacement from one that dropped or overwrote the old entry.
  EXPECT_FALSE(SetPortTransport("TCP1", "tcp:10.0.0.5:99999"));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  EXPECT_FALSE(SetPortTransport("", "tcp:10.0.0.5"));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  EXPECT_EQ(GetPortTransport("TCP1"), "tcp:10.0.0.5");
}

TEST_F(PortTableTest, ThePortTableIsTheSystemsPortsKey) {
  ASSERT_TRUE(SetPortTransport("USB002", "usb:/dev/usb/lp1"));
  // The path is written out in full rather than taken from kPortsKeyPath, so moving the table to
  // another key fails here even if the constant moves along.
  const registry::Key key =
      registry::Key::Open(registry::Hive::kLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports");
  ASSERT_TRUE(key);
  const std::optional<registry::Value> value = key.GetValue("USB002");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, registry::kRegSz);
  EXPECT_EQ(key.GetString("USB002"), "usb:/dev/usb/lp1");
}

// The device "COM3" of a program that opens serial ports itself is the
// spooler's port "COM3:" of the same entry.
TEST_F(PortTableTest, DeviceNamesFindTheSerialLineOfTheirPort) {
  // One serial port is bound with the colon and one without, and the device lookup has to find
  // both; COM4: is bound, but not to a serial line.
  ASSERT_TRUE(SetPortTransport("COM3:", "serial:/dev/ttyUSB3,baud=9600"));
  ASSERT_TRUE(SetPortTransport("COM12", "serial:/dev/ttyS12"));
  ASSERT_TRUE(SetPortTransport("COM4:", "tcp:10.0.0.5"));
  struct Case {
    const char* device_name;
    const char* path;  // null: no serial line
    uint32_t error;
  };
  const Case cases[] = {
      {"COM3", "/dev/ttyUSB3", 0},
      {"com3", "/dev/ttyUSB3", 0},
      {"COM12", "/dev/ttyS12", 0},
      {"COM4", nullptr, kErrorFileNotFound},   // another transport
      {"COM5", nullptr, kErrorFileNotFound},   // nobody bound it
      {"COM3:", nullptr, kErrorFileNotFound},  // a port name, not a device name
      {"", nullptr, kErrorFileNotFound},
  };
  for (const Case& c : cases) {
    // Clears the code left by the case before, which would otherwise satisfy the check of a call
    // that set none.
    SetLastError(0);
    const std::optional<TransportSpec> spec = SerialDeviceTransport(c.device_name);
    if (c.path) {
      ASSERT_TRUE(spec) << c.device_name;
      EXPECT_EQ(spec->path, c.path);
    } else {
      EXPECT_FALSE(spec) << c.device_name;
      EXPECT_EQ(GetLastError(), c.error) << c.device_name;
    }
  }
  EXPECT_EQ(SerialDeviceTransport("COM3")->baud_rate, 9600u);
  // The opposite direction, from port name to device name: a closing colon is dropped, and a name
  // without one stays as it is.
  EXPECT_EQ(SerialDeviceName("COM3:"), "COM3");
  EXPECT_EQ(SerialDeviceName("COM12"), "COM12");

  // Written past SetPortTransport, as a hand edit of the registry would.
  const registry::Key key = registry::Key::Create(registry::Hive::kLocalMachine, kPortsKeyPath);
  // The path lacks its leading slash. A broken entry reports invalid data, which keeps it apart
  // from the file-not-found of a port nobody bound.
  ASSERT_TRUE(key.SetString("COM7:", "serial:ttyS7"));
  EXPECT_FALSE(SerialDeviceTransport("COM7"));
  EXPECT_EQ(GetLastError(), kErrorInvalidData);
}

TEST_F(PortTableTest, OpenPortFailsForAPortWithoutAUsableEntry) {
  // Starts as a non-null value, so the null check below proves that a failed open clears the
  // caller's handle.
  spooler::PortHandle handle = reinterpret_cast<spooler::PortHandle>(1);
  EXPECT_EQ(Monitor().OpenPort("COM9:", &handle), 0);
  EXPECT_EQ(GetLastError(), kErrorUnknownPort);
  EXPECT_EQ(handle, nullptr);

  // Written past SetPortTransport, as a hand edit of the registry would.
  const registry::Key key = registry::Key::Create(registry::Hive::kLocalMachine, kPortsKeyPath);
  ASSERT_TRUE(key.SetString("COM9:", "serial:ttyS0"));
  EXPECT_EQ(Monitor().OpenPort("COM9:", &handle), 0);
  EXPECT_EQ(GetLastError(), kErrorInvalidData);

  // A well-formed spec whose device is missing: the entry is accepted when set, and the failure
  // shows only at the open.
  ASSERT_TRUE(SetPortTransport("COM9:", "serial:/nonexistent/ttyS0"));
  EXPECT_EQ(Monitor().OpenPort("COM9:", &handle), 0);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);

  // COM9: has an entry by now, so the last of these calls fails for its missing handle pointer and
  // not for its name.
  EXPECT_EQ(Monitor().OpenPort(nullptr, &handle), 0);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  EXPECT_EQ(Monitor().OpenPort("", &handle), 0);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  EXPECT_EQ(Monitor().OpenPort("COM9:", nullptr), 0);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST_F(PortTableTest, EveryFunctionRefusesAHandleThatIsNotAnOpenPort) {
  const spooler::PortMonitorTable& monitor = Monitor();
  EXPECT_EQ(monitor.size, sizeof(spooler::PortMonitorTable));
  // Null and a made-up value that no open returned: a handle has to be recognised as an open port
  // before anything is read through it.
  for (spooler::PortHandle handle : {static_cast<spooler::PortHandle>(nullptr),
                                     reinterpret_cast<spooler::PortHandle>(0x7777777)}) {
    // The buffer, count and time-outs passed below are real objects, which leaves the handle as
    // the thing to refuse.
    uint8_t byte = 0;
    uint32_t count = 0;
    const spooler::CommTimeouts timeouts{};
    SetLastError(0);
    EXPECT_EQ(monitor.StartDocPort(handle, "P", 1, 1, nullptr), 0);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    SetLastError(0);
    EXPECT_EQ(monitor.WritePort(handle, &byte, 1, &count), 0);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    SetLastError(0);
    EXPECT_EQ(monitor.ReadPort(handle, &byte, 1, &count), 0);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    SetLastError(0);
    EXPECT_EQ(monitor.EndDocPort(handle), 0);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    SetLastError(0);
    EXPECT_EQ(monitor.SetPortTimeOuts(handle, &timeouts, 0), 0);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    SetLastError(0);
    EXPECT_EQ(monitor.GetPrinterDataFromPort(handle, spooler::kControlSetInformation, "", &byte, 1, nullptr, 0,
                                             &count),
              0);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    SetLastError(0);
    EXPECT_EQ(monitor.ClosePort(handle), 0);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  }
}

}  // namespace
}  // namespace platform::portmon
