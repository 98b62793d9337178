/*
 * Finds and cuts glyph cells, and recognises the picture sizes they come in. CutGlyphs walks the
 * indices in order, takes each cell's corner from GlyphCellOrigin and has PackCell write the bits
 * into that glyph's own slice of the output. The assertions tie the size tables to the packing
 * rules at compile time.
 */
#include "common/upload_pictures/glyph_grids.h"

namespace twl::pictures {

static_assert(kFontSizes[0].Grid().DataBytes() == 5632);
static_assert(kFontSizes[1].Grid().DataBytes() == 16896);
static_assert(kFontSizes[2].Grid().DataBytes() == 22528);
static_assert(kFontSizes[3].Grid().DataBytes() == 42240);
// Each size ends before the next begins, and the last inside the block area.
static_assert(kFontSizes[0].block_offset + 5632 <= kFontSizes[1].block_offset);
// The 12x24 glyphs end at 6144 + 16896 = 23040, below the next offset, 24576.
static_assert(kFontSizes[1].block_offset + 16896 <= kFontSizes[2].block_offset);
static_assert(kFontSizes[2].block_offset + 22528 <= kFontSizes[3].block_offset);
static_assert(kFontSizes[3].block_offset + 42240 <= kFontBlockArea);
// The wide pictures hold exactly their glyphs' cells.
static_assert(kWideFontSizes[0].picture_width == kWideFontColumns * 21 &&
              kWideFontSizes[0].picture_height * kWideFontColumns == kWideFontSizes[0].glyph_count * 21);
static_assert(kWideFontSizes[1].picture_width == kWideFontColumns * 25 &&
              kWideFontSizes[1].picture_height * kWideFontColumns == kWideFontSizes[1].glyph_count * 25);
static_assert(kWideFontSizes[0].Grid().DataBytes() == 518400);
static_assert(kWideFontSizes[1].Grid().DataBytes() == 524160);

PixelPoint GlyphCellOrigin(const GlyphGrid& grid, uint32_t index) {
  return {(index % grid.columns) * (grid.glyph_width + 1), (index / grid.columns) * (grid.glyph_height + 1)};
}

bool CutGlyphs(const PixelGrid& picture, const GlyphGrid& grid, std::span<uint8_t> out,
               const std::function<bool(uint32_t index)>& glyph_done) {
  const size_t glyph_bytes = grid.BytesPerGlyph();
  for (uint32_t index = 0; index < grid.glyph_count; ++index) {
    const PixelPoint origin = GlyphCellOrigin(grid, index);
    PackCell(picture, origin.x, origin.y, grid.glyph_width, grid.glyph_height,
             out.subspan(index * glyph_bytes, glyph_bytes));
    // The glyph is already in `out` when the callback runs, so a stop keeps it; a stop at the last
    // glyph still returns false.
    if (glyph_done && !glyph_done(index)) return false;
  }
  return true;
}

bool IsCharacterSetGridValid(uint32_t width, uint32_t height, const FontSize& size) {
  // Eight rows hold only 256 of the 352 glyphs; CutGlyphs then leaves the other 96 blank, because
  // PackCell zeroes cells below the picture.
  return width == size.PictureWidth() && (height == size.PictureHeight(8) || height == size.PictureHeight(11));
}

std::optional<WideFontSize> WideFontSizeOf(uint32_t width, uint32_t height) {
  for (const WideFontSize& size : kWideFontSizes) {
    if (width == size.picture_width && height == size.picture_height) return size;
  }
  return std::nullopt;
}

}  // namespace twl::pictures
