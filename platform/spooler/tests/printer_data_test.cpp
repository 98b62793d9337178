#include "platform/spooler/printer_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/registry/registry.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace platform::spooler {
namespace {

using testing::kPrinterName;

constexpr const char* kKey = "TREVALO-DRIVER";

class PrinterDataTest : public testing::SpoolerTest {
 protected:
  void SetUp() override {
    InstallDriver();
    AddTestPrinter();
    full_ = ScopedPrinter(kPrinterName, PrinterAccess::kFull);
    use_ = ScopedPrinter(kPrinterName, PrinterAccess::kUse);
    ASSERT_TRUE(full_ && use_);
  }

  ScopedPrinter full_;
  ScopedPrinter use_;
};

TEST_F(PrinterDataTest, ValuesComeBackWithTheirTypeAndSizeThroughTheSizeQuery) {
  std::vector<uint8_t> settings(776);
  for (size_t i = 0; i < settings.size(); ++i) settings[i] = static_cast<uint8_t>(i * 7);
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> data;
  } const cases[] = {
      {"TREVALO-SETTINGS", registry::kRegBinary, settings},
      {"TREVALO-PM-STATE", registry::kRegDword, {0x78, 0x56, 0x34, 0x12}},
      {"Text", registry::kRegSz, {'a', 'b', 0}},
      {"Empty", registry::kRegBinary, {}},
      {"", 11, {1, 2, 3, 4, 5, 6, 7, 8}},  // the default value, of a type the registry has no name for
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetPrinterDataEx(full_.get(), kKey, c.name, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())),
              kErrorSuccess)
        << c.name;
    // Readable through a handle with use access.
    uint32_t type = 0;
    uint32_t needed = 0;
    const uint32_t size_query = GetPrinterDataEx(use_.get(), kKey, c.name, &type, nullptr, 0, &needed);
    EXPECT_EQ(size_query, c.data.empty() ? kErrorSuccess : kErrorMoreData) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(needed, c.data.size()) << c.name;
    if (!c.data.empty()) {
      std::vector<uint8_t> short_buffer(c.data.size() - 1, 0xEE);
      EXPECT_EQ(GetPrinterDataEx(use_.get(), kKey, c.name, &type, short_buffer.data(),
                                 static_cast<uint32_t>(short_buffer.size()), &needed),
                kErrorMoreData);
      EXPECT_EQ(GetLastError(), kErrorMoreData);
      EXPECT_EQ(needed, c.data.size());
      EXPECT_EQ(short_buffer, std::vector<uint8_t>(c.data.size() - 1, 0xEE)) << "a refused read writes nothing";
    }
    std::vector<uint8_t> buffer(c.data.size() + 8, 0xEE);
    type = 0;
    ASSERT_EQ(
        GetPrinterDataEx(use_.get(), kKey, c.name, &type, buffer.data(), static_cast<uint32_t>(buffer.size()), &needed),
        kErrorSuccess)
        << c.name;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(needed, c.data.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + needed), c.data) << c.name;
  }
  // Written where the tools that read the registry directly look for it.
  const registry::Key stored = registry::Key::Open(
      registry::Hive::kLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\M37 Lobby\\TREVALO-DRIVER");
  ASSERT_TRUE(stored);
  const std::optional<registry::Value> value = stored.GetValue("TREVALO-SETTINGS");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, registry::kRegBinary);
  EXPECT_EQ(value->data, settings);
}

TEST_F(PrinterDataTest, ChangingNeedsFullAccessAndReadingFailsClearly) {
  const uint8_t byte = 1;
  EXPECT_EQ(SetPrinterDataEx(use_.get(), kKey, "X", registry::kRegBinary, &byte, 1), kErrorAccessDenied);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  ASSERT_EQ(SetPrinterDataEx(full_.get(), kKey, "X", registry::kRegBinary, &byte, 1), kErrorSuccess);
  EXPECT_EQ(DeletePrinterDataEx(use_.get(), kKey, "X"), kErrorAccessDenied);

  uint32_t needed = 0;
  uint32_t type = 0;
  struct Case {
    const char* key;
    const char* value;
    uint32_t error;
  } const cases[] = {
      {kKey, "Y", kErrorFileNotFound},         {"OTHER-KEY", "X", kErrorFileNotFound},
      {"", "X", kErrorInvalidParameter},       {nullptr, "X", kErrorInvalidParameter},
      {"A\\\\B", "X", kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrinterDataEx(use_.get(), c.key, c.value, &type, nullptr, 0, &needed), c.error)
        << (c.key ? c.key : "null");
  }
  EXPECT_EQ(GetPrinterDataEx(use_.get(), kKey, "X", &type, nullptr, 0, nullptr), kErrorInvalidParameter);
  EXPECT_EQ(SetPrinterDataEx(full_.get(), kKey, "Z", registry::kRegBinary, nullptr, 4), kErrorInvalidParameter);
  EXPECT_EQ(GetPrinterDataEx(nullptr, kKey, "X", &type, nullptr, 0, &needed), kErrorInvalidHandle);

  EXPECT_EQ(DeletePrinterDataEx(full_.get(), kKey, "X"), kErrorSuccess);
  EXPECT_EQ(DeletePrinterDataEx(full_.get(), kKey, "X"), kErrorFileNotFound);
  EXPECT_EQ(GetPrinterDataEx(use_.get(), kKey, "X", &type, nullptr, 0, &needed), kErrorFileNotFound);

  // Nested keys are keys below the printer, never beside it.
  ASSERT_EQ(SetPrinterDataEx(full_.get(), "Outer\\Inner", "X", registry::kRegBinary, &byte, 1), kErrorSuccess);
  EXPECT_TRUE(registry::Key::Open(registry::Hive::kLocalMachine,
                                  "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\M37 Lobby\\Outer\\Inner"));

  ScopedPrinter doomed(kPrinterName, PrinterAccess::kFull);
  ASSERT_TRUE(DeletePrinter(doomed.get()));
  EXPECT_EQ(GetPrinterDataEx(use_.get(), kKey, "X", &type, nullptr, 0, &needed), kErrorInvalidPrinterName);
  EXPECT_EQ(SetPrinterDataEx(full_.get(), kKey, "X", registry::kRegBinary, &byte, 1), kErrorInvalidPrinterName);
}

}  // namespace
}  // namespace platform::spooler
