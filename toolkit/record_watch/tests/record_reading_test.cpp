// Which stored values count as a record for the watching tools.
#include "toolkit/record_watch/record_reading.h"

#include <gtest/gtest.h>

#include "toolkit/record_watch/tests/stored_record.h"
#include "platform/registry/registry.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace twl::watch {
namespace {

namespace spl = platform::spooler;
using spl::testing::kPrinterName;

// The printer must exist before any test body runs, as Store writes to its driver data.
class RecordReadingTest : public spl::testing::SpoolerTest {
 protected:
  void SetUp() override {
    InstallDriver();
    AddTestPrinter();
  }
  // Every call writes the same value name, so each case replaces the one before. A failed
  // ASSERT_EQ leaves only this helper, not the calling test.
  static void Store(const std::vector<uint8_t>& bytes, uint32_t type = platform::registry::kRegBinary) {
    ASSERT_EQ(testing::StoreDriverValue(kPrinterName, "TREVALO-TEST-RECORD", bytes.data(),
                                        static_cast<uint32_t>(bytes.size()), type),
              0u);
  }
};

TEST_F(RecordReadingTest, ABinaryValueOfTheSizeAndVersionIsARecord) {
  // The size field says nothing; only the version byte is looked at.
  const std::vector<uint8_t> record = {0xEE, 0xEE, 0xEE, 0xEE, 1, 10, 20, 30};
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;
    uint32_t type;
    uint32_t size;
    uint8_t version;
    bool counts;
  };
  // Each row after the first differs in one respect: the version asked for, the value's type, then
  // 9 and 7 stored bytes against the 8 asked for. Byte 4 is 1 in all of them, so the two length
  // rows cannot fail on their version.
  const Case cases[] = {
      {"the record", record, platform::registry::kRegBinary, 8, 1, true},
      {"another version", record, platform::registry::kRegBinary, 8, 0, false},
      {"a number value", record, platform::registry::kRegDword, 8, 1, false},
      {"longer than the record", {0, 0, 0, 0, 1, 2, 3, 4, 5}, platform::registry::kRegBinary, 8, 1, false},
      {"shorter than the record", {0, 0, 0, 0, 1, 2, 3}, platform::registry::kRegBinary, 8, 1, false},
  };
  for (const Case& c : cases) {
    Store(c.stored, c.type);
    const auto read = ReadDriverRecord(kPrinterName, "TREVALO-TEST-RECORD", c.size, c.version);
    EXPECT_EQ(read.has_value(), c.counts) << c.what;
    // EXPECT_EQ does not stop the test, so read is checked again before it is dereferenced.
    if (c.counts && read) {
      EXPECT_EQ(*read, c.stored);
    }
  }
  // A missing value and an unknown printer both read as no record.
  EXPECT_FALSE(ReadDriverRecord(kPrinterName, "TREVALO-NO-SUCH-RECORD", 8, 1));
  EXPECT_FALSE(ReadDriverRecord("No such printer", "TREVALO-TEST-RECORD", 8, 1));
}

// Needs no printer, so it runs without the fixture.
TEST(RegistryEntryText, NamesTheValueUnderTheDriversKey) {
  EXPECT_EQ(RegistryEntryText("TREVALO-PM-PRINT-MON-INFO"), "...\\TREVALO-DRIVER\\TREVALO-PM-PRINT-MON-INFO");
}

}  // namespace
}  // namespace twl::watch
