// The font block data: sizes placed at their offsets in an area preset to
// 0xFF and cut behind the last present size, glyphs cut from character sets
// drawn from a real font equal to the font's own bitmaps, and the block type
// of each font group.
#include "Twl-FontTool/font_upload_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "toolkit/upload_builder/testing/tool_testing.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_pictures/testing/function_grid.h"
#include "platform/imaging/picture.h"

namespace twl::font_tool {
namespace {

using pictures::testing::FunctionGrid;

using Bytes = std::vector<uint8_t>;
using pictures::kFontSizes;

// A character set of `size` whose every glyph pixel is black and every gap white.
FunctionGrid SolidCharacterSet(const pictures::FontSize& size, uint32_t cell_rows) {
  return FunctionGrid(size.PictureWidth(), size.PictureHeight(cell_rows), [&size](uint32_t x, uint32_t y) {
    return x % (size.width + 1) != size.width && y % (size.height + 1) != size.height;
  });
}

TEST(FontBlockData, SizesAtTheirOffsetsAndTheAreaCutBehindTheLast) {
  const FunctionGrid small = SolidCharacterSet(kFontSizes[0], 8);
  const FunctionGrid large = SolidCharacterSet(kFontSizes[3], 11);
  const FunctionGrid middle = SolidCharacterSet(kFontSizes[2], 11);

  // Only 20x40: 0x10000 bytes of 0xFF, then its 42240 bytes.
  builder::BlockDataResult result = BuildFontBlockData({nullptr, nullptr, nullptr, &large});
  ASSERT_EQ(result.data.size(), 0x10000u + 42240);
  EXPECT_TRUE(std::all_of(result.data.begin(), result.data.begin() + 0x10000, [](uint8_t b) { return b == 0xFF; }));
  // A solid 20-pixel row: 0xFF 0xFF 0xF0.
  EXPECT_EQ(Bytes(result.data.begin() + 0x10000, result.data.begin() + 0x10003), (Bytes{0xFF, 0xFF, 0xF0}));

  // Only 08x16: n = 5632; the last 96 glyphs of an 8-row picture are blank.
  result = BuildFontBlockData({&small, nullptr, nullptr, nullptr});
  ASSERT_EQ(result.data.size(), 5632u);
  EXPECT_TRUE(std::all_of(result.data.begin(), result.data.begin() + 256 * 16, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::all_of(result.data.begin() + 256 * 16, result.data.end(), [](uint8_t b) { return b == 0x00; }));

  // 08x16 and 16x32: the gap between them stays 0xFF; 16x32 rows are 0xFF 0xFF.
  result = BuildFontBlockData({&small, nullptr, &middle, nullptr});
  ASSERT_EQ(result.data.size(), 0x6000u + 22528);
  EXPECT_TRUE(std::all_of(result.data.begin() + 5632, result.data.begin() + 0x6000, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::all_of(result.data.begin() + 0x6000, result.data.end(), [](uint8_t b) { return b == 0xFF; }));

  EXPECT_TRUE(BuildFontBlockData({}).data.empty());
}

TEST(FontBlockData, ProgressOverAllSizesAndAStop) {
  const FunctionGrid a = SolidCharacterSet(kFontSizes[0], 8);
  const FunctionGrid b = SolidCharacterSet(kFontSizes[1], 8);
  std::vector<int> seen;
  ASSERT_TRUE(BuildFontBlockData({&a, &b, nullptr, nullptr}, [&](int per_mille) {
                seen.push_back(per_mille);
                return false;
              }).error.empty());
  ASSERT_EQ(seen.size(), 704u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen[351], 351 * 1000 / 704);
  EXPECT_EQ(seen[352], 500);
  EXPECT_EQ(seen.back(), 351 * 1000 / 704 + 500);
  EXPECT_TRUE(BuildFontBlockData({&a, &b, nullptr, nullptr}, [](int per_mille) { return per_mille > 300; }).stopped);
}

TEST(FontBlockData, GroupsAndTheirBlockTypes) {
  EXPECT_EQ(FontBlockType(0), upload::kContentFont1);
  EXPECT_EQ(FontBlockType(1), upload::kContentFont2);
  EXPECT_EQ(FontBlockType(2), upload::kContentFont1);
}

// Character sets drawn from DejaVu Sans Mono (fixtures/make_charset_fixture.cpp):
// what the tool cuts from the picture equals what the font drew for each glyph.
TEST(FontBlockData, GlyphsCutFromARealFontsCharacterSet) {
  const struct {
    const char* stem;
    size_t slot;
  } cases[] = {{"dejavu-sans-mono.08x16", 0}, {"dejavu-sans-mono.16x32", 2}};
  for (const auto& c : cases) {
    const std::string base = std::string(TWL_FONT_FIXTURES) + "/" + c.stem;
    std::optional<platform::imaging::Picture> picture = platform::imaging::LoadPicture(base + ".TwlCs");
    ASSERT_TRUE(picture) << base;
    const pictures::FontSize& size = kFontSizes[c.slot];
    ASSERT_TRUE(pictures::IsCharacterSetGridValid(picture->width(), picture->height(), size));
    const Bytes expected = builder::testing::ReadFileBytes(base + ".glyphs");
    ASSERT_EQ(expected.size(), size.Grid().DataBytes());

    const pictures::PicturePixels grid(*picture);
    SizePictures sizes{};
    sizes[c.slot] = &grid;
    const builder::BlockDataResult result = BuildFontBlockData(sizes);
    ASSERT_EQ(result.data.size(), size.block_offset + expected.size());
    const Bytes cut(result.data.begin() + static_cast<long>(size.block_offset), result.data.end());
    const size_t per_glyph = size.Grid().BytesPerGlyph();
    for (size_t k = 0; k < pictures::kFontGlyphs; ++k) {
      ASSERT_TRUE(std::equal(cut.begin() + k * per_glyph, cut.begin() + (k + 1) * per_glyph,
                             expected.begin() + k * per_glyph))
          << c.stem << ": glyph " << k;
    }
    // Real shapes: the blank, and 'I' (glyph 41) with ink in the middle of its rows.
    EXPECT_TRUE(std::all_of(cut.begin(), cut.begin() + per_glyph, [](uint8_t b) { return b == 0; }));
    EXPECT_GT(std::count_if(cut.begin() + 41 * per_glyph, cut.begin() + 42 * per_glyph, [](uint8_t b) { return b; }),
              static_cast<long>(per_glyph / 3));
  }
}

}  // namespace
}  // namespace twl::font_tool
