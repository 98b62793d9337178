// A machine root with printers of the product line and of another make, as
// the access library meets them: drivers "Quarnholt Trevalo M37" and
// "Quarnholt M-24 Classic" of the product line, "Acme Laser 5" and
// "quarnholt trevalo m99" (the product-line test is case-sensitive) of others.
// Not thread-safe; use from the test thread.
#pragma once

#include <cstdint>

#include "platform/spooler/tests/spooler_fixture.h"

namespace twl::api::testing {

inline constexpr const char* kM37Driver = "Quarnholt Trevalo M37";
inline constexpr const char* kM24Driver = "Quarnholt M-24 Classic";
inline constexpr const char* kForeignDriver = "Acme Laser 5";
inline constexpr const char* kLowerCaseDriver = "quarnholt trevalo m99";

// The monitor's pipe of port "COM1:", spelled out rather than computed, so that
// a client that names it differently cannot meet it.
inline constexpr const char* kCom1Pipe = "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-COM1:";

class ApiPrintersTest : public platform::spooler::testing::SpoolerTest {
 protected:
  void SetUp() override {
    for (const char* driver : {kM37Driver, kM24Driver, kForeignDriver, kLowerCaseDriver}) InstallDriver(driver);
  }

  // Printers listed in the order of their names: a foreign one first, then
  // ours and others mixed.
  void AddMixedPrinters() {
    AddTestPrinter("Acme Office", "COM2:", kForeignDriver);
    AddTestPrinter("M37 Lobby", "COM1:", kM37Driver);
    AddTestPrinter("Office Laser", "COM9:", kForeignDriver);
    AddTestPrinter("Zeta Bar", "COM7:", kM24Driver);
  }
};

}  // namespace twl::api::testing
