// A machine root with one printer of the product line, as the tool box meets
// it: the spooler test fixture's driver (its model data file
// "Twl_M37_x64.gpd" in the printer-driver directory) and printer, a handle
// with full access to it, and the driver's INI file beside the data file
// ("Twl_M37.dat"), which a test writes or leaves absent.
// Not thread-safe; use from the test thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/printer_handle.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace twl::tb::testing {

using platform::spooler::testing::kPrinterName;

inline constexpr const char* kDataKey = "TREVALO-DRIVER";

class ToolBoxPrinterTest : public platform::spooler::testing::SpoolerTest {
 protected:
  void SetUp() override;

  // The driver's INI file on this machine.
  std::filesystem::path IniPath() const;
  // Replaces the INI file with `text` (LF line ends are read as well).
  void WriteIni(std::string_view text) const;
  // A value of the INI file as the profile functions read it; nothing when absent.
  std::optional<std::string> IniValue(std::string_view section, std::string_view key) const;

  // Stores a printer-data value under "TREVALO-DRIVER" past the tool box.
  void StoreValue(const char* name, const void* data, uint32_t size, uint32_t type) const;
  // The stored value's bytes and type, read past the tool box; nothing when absent.
  std::optional<std::vector<uint8_t>> StoredValue(const char* name, uint32_t* type = nullptr) const;

  platform::spooler::ScopedPrinter printer_;  // full access
};

}  // namespace twl::tb::testing
