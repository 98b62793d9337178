// The conversions the upload-file builders share, on synthetic pictures whose
// packed bytes are known: rows packed most significant bit first, only pure
// black set; glyph cells found and cut where the grids put them; the
// capacity bounds of the image area at their exact edges.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/upload_pictures/glyph_grids.h"
#include "common/upload_pictures/image_capacity.h"
#include "common/upload_pictures/one_bit_packing.h"
#include "common/upload_pictures/testing/function_grid.h"

namespace twl::pictures {
namespace {

using pictures::testing::FunctionGrid;

using Bytes = std::vector<uint8_t>;

// A picture drawn in text: '#' is black, anything else white.
class TextGrid final : public PixelGrid {
 public:
  explicit TextGrid(std::vector<std::string> rows) : rows_(std::move(rows)) {}
  // The first row sets the width, and IsBlack indexes unchecked, so every row must be at least as
  // long as the first.
  uint32_t width() const override { return rows_.empty() ? 0 : static_cast<uint32_t>(rows_[0].size()); }
  uint32_t height() const override { return static_cast<uint32_t>(rows_.size()); }
  bool IsBlack(uint32_t x, uint32_t y) const override { return rows_[y][x] == '#'; }

 private:
  std::vector<std::string> rows_;
};

TEST(OneBitPacking, RowsMostSignificantBitFirstWithBlankTail) {
  const struct {
    const char* row;
    Bytes bytes;
  } cases[] = {
      {"#", {0x80}},
      {"........", {0x00}},
      {"#......#", {0x81}},
      // Width 9: two bytes, pixel 8 is bit 7 of the second; the tail stays 0.
      {"........#", {0x00, 0x80}},
      {"#########", {0xFF, 0x80}},
      {".#.#.#.#.#.#.#.#", {0x55, 0x55}},
      {"##########.....#", {0xFF, 0xC1}},
  };
  for (const auto& c : cases) {
    const TextGrid grid({c.row});
    ASSERT_EQ(RowBytes(grid.width()), c.bytes.size()) << c.row;
    // The 0xEE fill shows that PackRow clears blank bits itself instead of relying on a zeroed
    // buffer; the extra byte shows a write past the row.
    Bytes row(c.bytes.size() + 1, 0xEE);
    PackRow(grid, 0, row);
    EXPECT_EQ(Bytes(row.begin(), row.end() - 1), c.bytes) << c.row;
    EXPECT_EQ(row.back(), 0xEE) << "wrote past the row: " << c.row;
  }
}

// IsPureBlack ORs the three colours together, so a value of 1 in a single one is enough to make
// the pixel white. The last three cases raise one colour at a time.
TEST(OneBitPacking, OnlyPureBlackCounts) {
  using platform::imaging::Bgra;
  EXPECT_TRUE(IsPureBlack(Bgra{0, 0, 0, 255}));
  EXPECT_TRUE(IsPureBlack(Bgra{0, 0, 0, 0}));  // alpha plays no part
  EXPECT_FALSE(IsPureBlack(Bgra{1, 1, 1, 255}));  // dark grey is white
  EXPECT_FALSE(IsPureBlack(Bgra{0, 0, 1, 255}));
  EXPECT_FALSE(IsPureBlack(Bgra{0, 1, 0, 255}));
  EXPECT_FALSE(IsPureBlack(Bgra{1, 0, 0, 255}));
}

// Cells inside, across and outside the edges of a 4 x 3 grid. For the cell at (2, 1), row 1 gives
// "#." and row 2 gives "##", each filled out with blanks to 0x80 and 0xC0; the third row lies
// below the grid and gives 0x00.
TEST(OneBitPacking, CellsPastTheGridAreBlank) {
  const TextGrid grid({
      "#..#",
      ".##.",
      "####",
  });
  struct Case {
    uint32_t left, top, width, height;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, 0, 4, 3, {0x90, 0x60, 0xF0}},
      {1, 1, 2, 2, {0xC0, 0xC0}},
      // Partly right of and below the grid.
      {2, 1, 4, 3, {0x80, 0xC0, 0x00}},
      // Wholly outside.
      {4, 0, 3, 2, {0x00, 0x00}},
      {0, 3, 9, 1, {0x00, 0x00}},
  };
  for (const Case& c : cases) {
    // Starting from 0xEE makes blank rows count as a result: PackCell has to write their zeros.
    Bytes out(c.bytes.size(), 0xEE);
    PackCell(grid, c.left, c.top, c.width, c.height, out);
    EXPECT_EQ(out, c.bytes) << c.left << "," << c.top;
  }
}

// The expected points follow from the index alone. In 32 columns, index 33 is column 1 of row 1,
// and cells of 9 x 17 pixels put it at (9, 17). In 16 columns, 7279 = 454 * 16 + 15 is the last
// cell of the 24-pixel font.
TEST(GlyphGrids, CellOriginsInReadingOrder) {
  const struct {
    GlyphGrid grid;
    uint32_t index;
    PixelPoint origin;
  } cases[] = {
      {kFontSizes[0].Grid(), 0, {0, 0}},
      {kFontSizes[0].Grid(), 33, {9, 17}},
      {kFontSizes[0].Grid(), 351, {31 * 9, 10 * 17}},
      {kFontSizes[3].Grid(), 32, {0, 41}},
      {kWideFontSizes[0].Grid(), 17, {21, 21}},
      {kWideFontSizes[1].Grid(), 7279, {15 * 25, 454 * 25}},
  };
  for (const auto& c : cases) EXPECT_EQ(GlyphCellOrigin(c.grid, c.index), c.origin) << c.index;
}

// Rows are rounded up to whole bytes, so a 12-pixel row takes two bytes and a 12x24 glyph takes 24
// * 2 = 48; 352 of them make 16896.
TEST(GlyphGrids, SizesAndByteCountsOfTheTwoTools) {
  const struct {
    GlyphGrid grid;
    size_t per_glyph;
    size_t total;
  } cases[] = {
      {kFontSizes[0].Grid(), 16, 5632},       {kFontSizes[1].Grid(), 48, 16896},
      {kFontSizes[2].Grid(), 64, 22528},      {kFontSizes[3].Grid(), 120, 42240},
      {kWideFontSizes[0].Grid(), 60, 518400}, {kWideFontSizes[1].Grid(), 72, 524160},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.grid.BytesPerGlyph(), c.per_glyph);
    EXPECT_EQ(c.grid.DataBytes(), c.total);
  }
}

// Every glyph of an 8-row 08x16 character set carries its own index in its
// first row and a frame pixel in its last row; the gaps are black, which
// must never leak into a glyph.
TEST(GlyphGrids, CutsEachCellAndLeavesTheMissingRowsBlank) {
  const FontSize& size = kFontSizes[0];
  // Eight cell rows give 256 glyphs, so every index drawn here fits the eight pixels of a glyph's
  // first row.
  const FunctionGrid picture(size.PictureWidth(), size.PictureHeight(8), [](uint32_t x, uint32_t y) {
    const uint32_t cx = x % 9, cy = y % 17;
    if (cx == 8 || cy == 16) return true;  // the gaps
    // The inverse of GlyphCellOrigin for this size: cells are 9 x 17 pixels with their gaps.
    const uint32_t index = (y / 17) * 32 + x / 9;
    // Column 0 shows bit 7 of the index, matching the packing order, so the packed byte equals the
    // index: glyph 5 has columns 5 and 7 black and packs to 0x05.
    if (cy == 0) return ((index >> (7 - cx)) & 1) != 0;
    return cy == 15 && cx == 7;
  });
  const GlyphGrid grid = size.Grid();
  Bytes out(grid.DataBytes(), 0xEE);
  uint32_t reported = 0;
  ASSERT_TRUE(CutGlyphs(picture, grid, out, [&](uint32_t index) {
    // Comparing with a running count proves that no index is skipped, repeated or out of order.
    EXPECT_EQ(index, reported++);
    return true;
  }));
  EXPECT_EQ(reported, 352u);
  for (uint32_t k = 0; k < 352; ++k) {
    const uint8_t* glyph = out.data() + k * 16;
    Bytes expected(16, 0);
    // Glyphs 256 to 351 would lie in cell rows 8 to 10, below the picture; they must come out as
    // zeros, not as the 0xEE the buffer began with.
    if (k < 256) {
      expected[0] = static_cast<uint8_t>(k);
      expected[15] = 0x01;
    }
    ASSERT_EQ(Bytes(glyph, glyph + 16), expected) << "glyph " << k;
  }
}

// The callback first returns false at index 9, which is the tenth call, and CutGlyphs must make no
// further call after it.
TEST(GlyphGrids, AStopEndsTheCutting) {
  const FontSize& size = kFontSizes[1];
  const FunctionGrid picture(size.PictureWidth(), size.PictureHeight(11), [](uint32_t, uint32_t) { return true; });
  Bytes out(size.Grid().DataBytes());
  uint32_t calls = 0;
  EXPECT_FALSE(CutGlyphs(picture, size.Grid(), out, [&](uint32_t index) {
    ++calls;
    return index < 9;
  }));
  EXPECT_EQ(calls, 10u);
}

// Widths are 32 * (glyph width + 1) and heights 8 or 11 times (glyph height + 1): 08x16 gives 288
// by 136 or 187. One pixel more in either direction is refused, since the match is exact.
TEST(GlyphGrids, CharacterSetPictureSizes) {
  const struct {
    size_t slot;
    uint32_t width, height;
    bool valid;
  } cases[] = {
      {0, 288, 136, true},  {0, 288, 187, true},  {0, 288, 137, false}, {0, 289, 136, false},
      {0, 416, 200, false},  // a 12x24 picture in the 08x16 slot
      {1, 416, 200, true},  {1, 416, 275, true},  {2, 544, 264, true},  {2, 544, 363, true},
      {3, 672, 328, true},  {3, 672, 451, true},  {3, 672, 452, false}, {3, 0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCharacterSetGridValid(c.width, c.height, kFontSizes[c.slot]), c.valid)
        << c.slot << ": " << c.width << "x" << c.height;
  }
}

TEST(GlyphGrids, WideFontPictureSizes) {
  EXPECT_EQ(WideFontSizeOf(336, 11340)->glyph_size, 20u);
  EXPECT_EQ(WideFontSizeOf(400, 11375)->glyph_size, 24u);
  EXPECT_FALSE(WideFontSizeOf(336, 11341));
  // The width of one size with the height of the other: both must match the same table entry.
  EXPECT_FALSE(WideFontSizeOf(400, 11340));
  EXPECT_FALSE(WideFontSizeOf(337, 11340));
}

TEST(ImageCapacity, AreasAndTheirExactBounds) {
  const struct {
    uint32_t kind;
    // Kinds 3 and 0xFFFFFFFF are not in the enum and take the switch's default, the 512 KB area.
    uint32_t kilobytes;
  } areas[] = {{0, 512}, {1, 1024}, {2, 3072}, {3, 512}, {0xFFFFFFFF, 512}};
  for (const auto& a : areas) {
    EXPECT_EQ(ImageAreaKilobytes(a.kind), a.kilobytes);
    EXPECT_EQ(MaxImageDataBytes(a.kind), a.kilobytes * 1024ull - 30);
  }
  // 512 * 1024 - 30. This is below the 524287 bytes checked next, so passing UsedBytesAllowCreate
  // does not by itself mean that the data fits the smallest area.
  EXPECT_EQ(MaxImageDataBytes(kFirmwareTrevalo), 524258u);

  EXPECT_FALSE(UsedBytesAllowCreate(0));
  EXPECT_TRUE(UsedBytesAllowCreate(1));
  EXPECT_TRUE(UsedBytesAllowCreate(524287));
  EXPECT_FALSE(UsedBytesAllowCreate(524288));

  // 38400 * 1000 / 524288 is 73.2, rounded down. The last case would come to 1589 of 1000 and is
  // held at the bar's end.
  EXPECT_EQ(OccupationPerMille(38400, kFirmwareTrevalo), 73);
  EXPECT_EQ(OccupationPerMille(524288, kFirmwareTrevalo), 1000);
  EXPECT_EQ(OccupationPerMille(524288, kFirmwareQz2Mb), 500);
  EXPECT_EQ(OccupationPerMille(5'000'000, kFirmwareQz4Mb), 1000);
}

}  // namespace
}  // namespace twl::pictures
