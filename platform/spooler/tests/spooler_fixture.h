// Test fixture of the spooler library: a fresh machine root with the serial
// ports COM1:, COM2:, COM7: and COM9: in the port table, a model driver to
// install (its files in the printer-driver directory, its model driver data
// among them) and helpers for the two-step information calls.
// Not thread-safe; use from the test thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/drivers.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/printers.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::spooler::testing {

inline constexpr const char* kDriverName = "Quarnholt Trevalo M37";
inline constexpr const char* kDataFile = "Twl_M37_x64.gpd";
inline constexpr const char* kPrinterName = "M37 Lobby";
inline constexpr const char* kPort = "COM1:";

// Model driver data of the fixture's driver: two bins and two papers.
inline constexpr std::string_view kModelData =
    "# Trevalo M37\n"
    "model-data 1\n"
    "driver-version 1\n"
    "resolution 203\n"
    "printable-width 640\n"
    "bin 1 \"UPPER\"\n"
    "bin 15 \"M37 DEFAULT\"\n"
    "paper 256 \"M37: 80mm x 3000mm\" 800 30000\n"
    "paper 257 \"M37: 80mm x 200mm\" 800 2000\n"
    "default-bin 15\n"
    "private-devmode 18000000 FFFFFFFF 01000000 000000000000000000000000\n";

// Runs a two-step information call: `call(buffer, size, &needed)` is made
// once with no buffer, must fail for want of room (or succeed with nothing
// to give), and again with the size it asked for. The block, empty when the
// call failed otherwise (the test then sees the failure).
std::vector<uint8_t> QueryBlock(const std::function<bool(uint8_t*, uint32_t, uint32_t*)>& call);

class SpoolerTest : public ::testing::Test {
 protected:
  SpoolerTest();

  // Writes a file into the printer-driver directory.
  void PutDriverFile(const std::string& name, std::string_view content = "driver file");
  // Installs the fixture's driver (files and registration).
  void InstallDriver(const char* name = kDriverName, const char* monitor = nullptr);
  // Adds a printer of the driver on a port; the handle is closed again.
  void AddTestPrinter(const char* name = kPrinterName, const char* port = kPort, const char* driver = kDriverName);

  platform::testing::ScopedMachineRoot root_;
};

}  // namespace platform::spooler::testing
