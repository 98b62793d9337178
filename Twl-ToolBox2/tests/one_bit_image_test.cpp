// Pictures to one-bit printer images: where each pixel's bit goes, and that
// only exactly black pixels are set.
#include "Twl-ToolBox2/one_bit_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace twl::tb2 {
namespace {

// A picture drawn as text rows: '#' black, anything else white.
TrevaloImage* FromRows(const std::vector<std::string>& rows) {
  return MakeTrevaloImage(static_cast<uint32_t>(rows[0].size()), static_cast<uint32_t>(rows.size()),
                          [&](uint32_t x, uint32_t y) { return rows[y][x] == '#'; });
}

std::vector<uint8_t> Bytes(const TrevaloImage* image) {
  const size_t row = (image->width + 7u) / 8u;
  return std::vector<uint8_t>(image->data, image->data + row * image->height);
}

TEST(OneBitImage, PixelsToBitsTable) {
  struct Case {
    std::vector<std::string> rows;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {{"#........"}, {0x80, 0x00}},                  // 9 wide: two bytes a row
      {{"........#"}, {0x00, 0x80}},                  // pixel 8 is bit 7 of the second byte
      {{"########"}, {0xFF}},
      {{"#.#.#.#.#.#"}, {0xAA, 0xA0}},                // bits past the width stay 0
      {{"#", ".", "#"}, {0x80, 0x00, 0x80}},          // rows top first
      {{"...#", "#..."}, {0x10, 0x80}},
      {{"................#"}, {0x00, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    TrevaloImage* image = FromRows(c.rows);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.rows[0].size());
    EXPECT_EQ(image->height, c.rows.size());
    EXPECT_EQ(Bytes(image), c.bytes) << c.rows[0];
    FreeTrevaloImage(image);
  }
}

TEST(OneBitImage, OnlyExactlyBlackIsBlack) {
  EXPECT_TRUE(IsExactlyBlack(0, 0, 0));
  EXPECT_FALSE(IsExactlyBlack(1, 0, 0));
  EXPECT_FALSE(IsExactlyBlack(0, 1, 0));
  EXPECT_FALSE(IsExactlyBlack(0, 0, 1));
  EXPECT_FALSE(IsExactlyBlack(255, 255, 255));
}

TEST(OneBitImage, SizesOutsideTheRecordGiveNothing) {
  auto black = [](uint32_t, uint32_t) { return true; };
  EXPECT_EQ(MakeTrevaloImage(70000, 1, black), nullptr);
  EXPECT_EQ(MakeTrevaloImage(1, 65536, black), nullptr);
  EXPECT_EQ(MakeTrevaloImage(0, 5, black), nullptr);
  TrevaloImage* widest = MakeTrevaloImage(65535, 1, black);
  ASSERT_NE(widest, nullptr);
  EXPECT_EQ(widest->width, 65535);
  EXPECT_EQ(widest->data[8191], 0xFE);  // the last byte holds 7 pixels
  FreeTrevaloImage(widest);
  FreeTrevaloImage(nullptr);
}

}  // namespace
}  // namespace twl::tb2
