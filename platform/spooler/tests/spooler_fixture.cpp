/*
 * Sets up what the spooler tests share: ports without a device behind them, a model driver and
 * printers that use it. A test calls InstallDriver before AddTestPrinter, since a printer can only
 * be added for a known driver. QueryBlock checks the two-step protocol of the information calls
 * while it fetches a block.
 */
#include "platform/spooler/tests/spooler_fixture.h"

#include <fstream>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/portmon/port_table.h"

namespace platform::spooler::testing {

std::vector<uint8_t> QueryBlock(const std::function<bool(uint8_t*, uint32_t, uint32_t*)>& call) {
  // A conspicuous start value, so a size query that succeeds without writing the size fails the
  // check for 0.
  uint32_t needed = 0xDEADBEEF;
  if (call(nullptr, 0, &needed)) {
    EXPECT_EQ(needed, 0u) << "a size query that succeeds has nothing to give";
    return {};
  }
  EXPECT_EQ(GetLastError(), kErrorInsufficientBuffer);
  // Repeats the check as a plain return: ASSERT macros cannot be used in a function that returns a
  // value, and without the right error `needed` is no usable size.
  if (GetLastError() != kErrorInsufficientBuffer) return {};
  // One byte short is still too small, and reports the same size.
  std::vector<uint8_t> block(needed);
  uint32_t again = 0;
  EXPECT_FALSE(call(block.data(), needed - 1, &again));
  EXPECT_EQ(again, needed);
  if (!call(block.data(), needed, &again)) {
    ADD_FAILURE() << "the call with the size it asked for failed with " << GetLastError();
    return {};
  }
  return block;
}

SpoolerTest::SpoolerTest() {
  // Known ports that lead to no device: a job of a test never reaches a real
  // line of the machine the tests run on.
  for (const char* port : {"COM1:", "COM2:", "COM7:", "COM9:"}) {
    EXPECT_TRUE(portmon::SetPortTransport(port, "serial:/dev/twl-no-such-line")) << port;
  }
}

void SpoolerTest::PutDriverFile(const std::string& name, std::string_view content) {
  // The stream is a temporary, closed at the end of the statement, so the content is written out
  // before the driver is registered.
  std::ofstream(MachineFolderPath(MachineFolder::kPrinterDrivers) / name, std::ios::binary) << content;
}

void SpoolerTest::InstallDriver(const char* name, const char* monitor) {
  PutDriverFile("Twl_M37_x64.dll");
  PutDriverFile("Twl_UserInterface_x64.dll");
  PutDriverFile(kDataFile, kModelData);
  DriverInfo3 info{};
  info.version = kDriverVersion3;
  info.name = name;
  info.environment = kEnvironmentX64;
  info.driver_path = "Twl_M37_x64.dll";
  info.data_file = kDataFile;
  info.config_file = "Twl_UserInterface_x64.dll";
  info.monitor_name = monitor;
  info.default_datatype = "RAW";
  ASSERT_TRUE(AddPrinterDriver(nullptr, 3, &info)) << GetLastError();
}

void SpoolerTest::AddTestPrinter(const char* name, const char* port, const char* driver) {
  PrinterInfo2 info{};
  info.printer_name = name;
  info.port_name = port;
  info.driver_name = driver;
  info.comment = "ticket printer";
  info.location = "lobby";
  // Closes the handle on return; the printer itself stays installed.
  ScopedPrinter printer(AddPrinter(nullptr, 2, &info));
  ASSERT_TRUE(printer) << GetLastError();
}

}  // namespace platform::spooler::testing
