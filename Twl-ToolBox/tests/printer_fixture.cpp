/*
 * Puts one printer in place and lets a test prepare or inspect its data without going through the
 * tool box: the INI file as plain text, and settings values straight in the spooler's printer
 * data. SetUp has to run first, because StoreValue and StoredValue both use the handle it opens.
 */
#include "Twl-ToolBox/tests/printer_fixture.h"

#include <fstream>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/profile/profile.h"
#include "platform/spooler/printer_data.h"

namespace twl::tb::testing {

void ToolBoxPrinterTest::SetUp() {
  InstallDriver();
  AddTestPrinter();
  printer_ = platform::spooler::ScopedPrinter(kPrinterName, platform::spooler::PrinterAccess::kFull);
  ASSERT_TRUE(printer_) << platform::GetLastError();
}

std::filesystem::path ToolBoxPrinterTest::IniPath() const {
  return platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / "Twl_M37.dat";
}

void ToolBoxPrinterTest::WriteIni(std::string_view text) const {
  // Binary mode keeps LF as LF; the temporary stream closes at the end of the statement, so the
  // text is in the file before the next call reads it.
  std::ofstream(IniPath(), std::ios::binary | std::ios::trunc) << text;
}

std::optional<std::string> ToolBoxPrinterTest::IniValue(std::string_view section, std::string_view key) const {
  return platform::profile::ReadProfileString(IniPath(), section, key);
}

void ToolBoxPrinterTest::StoreValue(const char* name, const void* data, uint32_t size, uint32_t type) const {
  ASSERT_EQ(platform::spooler::SetPrinterDataEx(printer_.get(), kDataKey, name, type,
                                                static_cast<const uint8_t*>(data), size),
            platform::kErrorSuccess);
}

std::optional<std::vector<uint8_t>> ToolBoxPrinterTest::StoredValue(const char* name, uint32_t* type) const {
  uint32_t needed = 0;
  uint32_t value_type = 0;
  const uint32_t query =
      platform::spooler::GetPrinterDataEx(printer_.get(), kDataKey, name, &value_type, nullptr, 0, &needed);
  // Asked without a buffer, a value that has bytes may answer kErrorMoreData and still report its
  // size; other errors count as absent.
  if (query != platform::kErrorSuccess && query != platform::kErrorMoreData) return std::nullopt;
  std::vector<uint8_t> bytes(needed);
  if (needed > 0 && platform::spooler::GetPrinterDataEx(printer_.get(), kDataKey, name, &value_type, bytes.data(),
                                                        needed, &needed) != platform::kErrorSuccess) {
    return std::nullopt;
  }
  // Set only on success, so the caller's variable keeps its old content when nothing is returned.
  if (type) *type = value_type;
  return bytes;
}

}  // namespace twl::tb::testing
