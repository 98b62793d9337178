// What a person types read back into the record (clamped, in tenths) and
// shown again, and the upload data built from a record, byte for byte.
#include "Twl-ValidationTool/validation_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace twl::validation_tool {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ValidationConversions, TypedValuesClampedStoredAndShown) {
  const struct {
    const char* typed;
    int8_t stored;
    const char* shown;
  } corrections[] = {
      {"-4.2", -30, "-3.0 mm"}, {"3", 30, "3.0 mm"},   {"2.96", 29, "2.9 mm"}, {"0.3", 3, "0.3 mm"},
      {"-0.3", -3, "-0.3 mm"},  {"1.5 mm", 15, "1.5 mm"}, {"nonsense", 0, "0.0 mm"}, {"", 0, "0.0 mm"},
  };
  for (const auto& c : corrections) {
    EXPECT_EQ(CorrectionFromText(c.typed), c.stored) << c.typed;
    EXPECT_EQ(MillimetreText(CorrectionFromText(c.typed)), c.shown) << c.typed;
  }
  const struct {
    const char* typed;
    uint16_t stored;
  } offsets[] = {{"12.34", 123}, {"12.3 mm", 123}, {"500", 5000}, {"501", 5000}, {"-1", 0}, {"0.7", 7}};
  for (const auto& c : offsets) EXPECT_EQ(OffsetFromText(c.typed), c.stored) << c.typed;
  EXPECT_EQ(MillimetreText(OffsetFromText("12.34")), "12.3 mm");
  EXPECT_EQ(VoltageFromText("2.4 V"), 24);
  EXPECT_EQ(VoltageFromText("7"), 50);
  EXPECT_EQ(VoltText(VoltageFromText("0.1")), "0.1 V");
  EXPECT_EQ(ImageNumberFromText("300"), 44);
  EXPECT_EQ(ImageNumberFromText("7"), 7);
  EXPECT_EQ(ImageNumberFromText("x"), 0);
  // What is shown reads back as itself.
  for (int tenths = -30; tenths <= 30; ++tenths) {
    EXPECT_EQ(CorrectionFromText(MillimetreText(tenths)), tenths) << tenths;
  }
  for (int tenths = 0; tenths <= 5000; tenths += 7) EXPECT_EQ(OffsetFromText(MillimetreText(tenths)), tenths);
}

TEST(ValidationUploadData, HeaderAndEntriesByteForByte) {
  ValidationRecord record{};
  record.top_of_ticket_correction = -12;
  ValidationEntry& used = record.entries[2];
  used.availability = 1;
  used.image_number = 44;
  used.y_offset.set(0x1234);
  used.x_offset.set(0x0102);
  used.flags = 0xA3;  // centre, 180 degrees, double width and height
  used.sensor_voltage = 33;
  // Not used: written with its length only, whatever its fields hold.
  ValidationEntry& unused = record.entries[5];
  unused.image_number = 9;
  unused.x_offset.set(77);
  unused.flags = 0xFF;
  unused.sensor_voltage = 50;

  const Bytes bytes = ValidationUploadBytes(record);
  ASSERT_EQ(bytes.size(), 1581u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12),
            (Bytes{45, 0, 0x00, 0x06, 0, 0, 0xBE, 0x34, 0xC1, 0x78, 0xF4, 32}));
  EXPECT_TRUE(std::all_of(bytes.begin() + 12, bytes.begin() + 45, [](uint8_t b) { return b == 0; }));
  for (size_t j = 0; j < 32; ++j) {
    const auto entry = bytes.begin() + 45 + static_cast<long>(48 * j);
    Bytes expected(48, 0);
    expected[0] = 48;
    if (j == 2) {
      expected[6] = 1;
      expected[7] = 44;
      expected[9] = 0x02;  // X before Y, unlike the record
      expected[10] = 0x01;
      expected[11] = 0x34;
      expected[12] = 0x12;
      expected[13] = 0xA3;
      expected[14] = 33;
    }
    EXPECT_EQ(Bytes(entry, entry + 48), expected) << "entry " << j;
  }
}

}  // namespace
}  // namespace twl::validation_tool
