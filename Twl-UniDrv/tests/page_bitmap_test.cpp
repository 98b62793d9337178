/*
 * Builds page bitmaps of three kinds and checks the raw bytes of the block that holds the two
 * headers, the palette and the rows, in that order. A bitmap comes from PageBitmap::Create, which
 * answers null for sizes it refuses. Later calls work on the same block: SetHeight rewrites header
 * fields, and the whitening calls fill rows or the bytes behind their pixels. White is 0xFF in
 * colour and grey rows but 0x00 in dot rows, so the expected fill depends on the kind.
 */
#include "Twl-UniDrv/page_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace twl::unidrv {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the first count bytes without a bounds check, so count must not exceed the block size.
// The smallest block it is used on has 70 bytes.
Bytes Head(const PageBitmap& b, size_t count) {
  return {b.block().begin(), b.block().begin() + static_cast<std::ptrdiff_t>(count)};
}

TEST(PageBitmap, HeadersOfTheThreeKinds) {
  struct Case {
    PageBitmapKind kind;
    // Rows are padded to multiples of 4 bytes: 3 pixels take 9 bytes in colour, padded to 12, 3 in
    // grey and 1 in dots, both padded to 4. The pixel offset is 54 plus 4 bytes for each palette
    // entry: 54 + 101 * 4 = 458 for grey, 54 + 2 * 4 = 62 for dots.
    size_t block_size;
    Bytes head;  // both headers
  } const cases[] = {
      {PageBitmapKind::kColour, 54 + 2 * 12,
       {0x42, 0x4D, 14, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                    // BM, header offset, reserved, pixels
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,  // 3 x 2, 24 bits, 24 bytes
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {PageBitmapKind::kGrey, 458 + 2 * 4,
       {0x42, 0x4D, 14, 0, 0, 0, 0, 0, 0, 0, 0xCA, 0x01, 0, 0,               // pixels at 458
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 8, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 101, 0, 0, 0, 101, 0, 0, 0}},
      {PageBitmapKind::kDots, 62 + 2 * 4,
       {0x42, 0x4D, 14, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 8, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto bitmap = PageBitmap::Create(c.kind, 3, 2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->block().size(), c.block_size);
    EXPECT_EQ(Head(*bitmap, 54), c.head);
    EXPECT_EQ(bitmap->width(), 3);
    EXPECT_EQ(bitmap->height(), 2);
  }
}

TEST(PageBitmap, PalettesAndWhiteRows) {
  const auto grey = PageBitmap::Create(PageBitmapKind::kGrey, 5, 3);
  ASSERT_NE(grey, nullptr);
  // The palette follows the 54 header bytes, with four bytes an entry: three equal colour bytes
  // and a zero.
  const uint8_t* palette = grey->block().data() + 54;
  for (int i = 0; i <= 100; ++i) {
    // Integer division rounds down, so level 50 gives 12750 / 100 = 127 and level 100 gives 255.
    const uint8_t level = static_cast<uint8_t>(i * 255 / 100);
    EXPECT_EQ(Bytes(palette + 4 * i, palette + 4 * i + 4), (Bytes{level, level, level, 0})) << i;
  }
  // Fixed numbers guard against a mistake shared by the loop's formula and the code it checks.
  EXPECT_EQ(palette[4 * 1], 2);
  EXPECT_EQ(palette[4 * 50], 127);
  EXPECT_EQ(grey->pitch(), 8u);
  // The loop runs over the padding too: 5 pixels in a pitch of 8 leave 3 bytes behind them in a
  // row.
  for (size_t i = 458; i < grey->block().size(); ++i) EXPECT_EQ(grey->block()[i], 0xFF);

  // 33 dots need 5 bytes, one more than a 4-byte unit, so the pitch becomes 8. Palette entry 0 is
  // white, which is why white rows hold zeros.
  const auto dots = PageBitmap::Create(PageBitmapKind::kDots, 33, 2);
  ASSERT_NE(dots, nullptr);
  EXPECT_EQ(Bytes(dots->block().begin() + 54, dots->block().begin() + 62),
            (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(dots->pitch(), 8u);
  for (size_t i = 62; i < dots->block().size(); ++i) EXPECT_EQ(dots->block()[i], 0x00);

  const auto colour = PageBitmap::Create(PageBitmapKind::kColour, 5, 1);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->pitch(), 16u);
  for (size_t i = 54; i < colour->block().size(); ++i) EXPECT_EQ(colour->block()[i], 0xFF);
}

TEST(PageBitmap, TrimmingChangesTheHeadersOnly) {
  const auto colour = PageBitmap::Create(PageBitmapKind::kColour, 4, 10);
  ASSERT_NE(colour, nullptr);
  // Kept to show that trimming neither shrinks nor reallocates to another size: the rows past the
  // new height stay in the block.
  const size_t block = colour->block().size();
  colour->SetHeight(3);
  EXPECT_EQ(colour->height(), 3);
  EXPECT_EQ(colour->pitch(), 12u);
  EXPECT_EQ(colour->block()[22], 3);
  EXPECT_EQ(colour->block()[34], 36);  // image size 3 x 12
  EXPECT_EQ(colour->block().size(), block);
  colour->SetHeight(0);
  EXPECT_EQ(colour->height(), 0);
  EXPECT_EQ(colour->pitch(), 12u) << "no division by a height of 0";
  // The limit is the 10 rows of creation, not the current height, so a height of 0 can grow again.
  colour->SetHeight(50);
  EXPECT_EQ(colour->height(), 10) << "never beyond the rows that exist";
}

TEST(PageBitmap, RowsLeftToTheCallerAreWhitenedWhereAsked) {
  const auto grey = PageBitmap::Create(PageBitmapKind::kGrey, 5, 4, InitialRows::kLeftToCaller);
  ASSERT_NE(grey, nullptr);
  // Fills whole rows including padding, 8 bytes for a width of 5, so that the bytes whitened
  // afterwards stand out.
  for (int32_t y = 0; y < 4; ++y) std::fill_n(grey->row(y), 8, 0x11);
  // Touches rows 0 and 1 from byte 5 on. The next call starts at row 3 and reaches past the last
  // row, which must stay harmless. Row 2 lies between both ranges and keeps its fill.
  grey->WhitenPadding(0, 2, 5);
  grey->WhitenRows(3, 9);
  EXPECT_EQ(Bytes(grey->row(0), grey->row(0) + 8), (Bytes{0x11, 0x11, 0x11, 0x11, 0x11, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(grey->row(1), grey->row(1) + 8), (Bytes{0x11, 0x11, 0x11, 0x11, 0x11, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(grey->row(2), grey->row(2) + 8), Bytes(8, 0x11));
  EXPECT_EQ(Bytes(grey->row(3), grey->row(3) + 8), Bytes(8, 0xFF));
  const auto dots = PageBitmap::Create(PageBitmapKind::kDots, 5, 2, InitialRows::kLeftToCaller);
  dots->WhitenRows(0, 2);
  EXPECT_EQ(Bytes(dots->row(0), dots->row(0) + 8), Bytes(8, 0x00)) << "white dots are zero";
}

TEST(PageBitmap, SizesBeyondTheHeadersAreRefusedBeforeAllocating) {
  // The first two sizes would look small or zero if the product were kept in 32 bits. INT32_MAX
  // also overflows when the row length is rounded up in 32-bit arithmetic, and zero or negative
  // sizes are refused in the same way.
  struct Case {
    PageBitmapKind kind;
    int32_t width, height;
  } const cases[] = {
      {PageBitmapKind::kColour, 640, 2236963},        // 1920 x 2236963 passes 2^32 by 1665
      {PageBitmapKind::kGrey, 65536, 65536},          // exactly 2^32 bytes of rows
      {PageBitmapKind::kDots, INT32_MAX, INT32_MAX},
      {PageBitmapKind::kColour, INT32_MAX, 1},
      {PageBitmapKind::kColour, 0, 5},
      {PageBitmapKind::kGrey, 5, 0},
      {PageBitmapKind::kDots, -8, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageBitmap::Create(c.kind, c.width, c.height), nullptr) << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace twl::unidrv
