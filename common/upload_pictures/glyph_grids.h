// Character-set pictures: grids of glyph cells drawn in black on white, each
// cell followed by a one-pixel gap to the right and below, numbered from 0 in
// reading order. The font tool cuts 352 glyphs of one of four sizes from a
// grid 32 cells across; the wide font tool cuts several thousand square
// glyphs from a grid 16 cells across. A glyph is stored as its rows packed
// as one_bit_packing.h says, one glyph right after the other.
//
// Pure functions and constants; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "common/upload_pictures/one_bit_packing.h"
#include "common/upload_pictures/pixel_grid.h"

namespace twl::pictures {

// The shape of one grid: glyph size, cells across and how many glyphs are cut.
struct GlyphGrid {
  uint32_t glyph_width = 0;
  uint32_t glyph_height = 0;
  uint32_t columns = 0;
  uint32_t glyph_count = 0;

  constexpr size_t BytesPerGlyph() const { return size_t{glyph_height} * RowBytes(glyph_width); }
  constexpr size_t DataBytes() const { return BytesPerGlyph() * glyph_count; }
};

struct PixelPoint {
  uint32_t x = 0;
  uint32_t y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// The top-left pixel of glyph `index`'s cell: column index mod columns, cell
// row index div columns, each cell a pixel wider and higher than its glyph.
PixelPoint GlyphCellOrigin(const GlyphGrid& grid, uint32_t index);

// Cuts every glyph of `grid` from `picture` into `out` (grid.DataBytes()
// bytes), glyph 0 first; cells that lie outside the picture are blank.
// `glyph_done`, when given, is called after each glyph with its index and
// returns false to stop cutting there (the rest of `out` is then unspecified);
// the result is false exactly when it stopped.
bool CutGlyphs(const PixelGrid& picture, const GlyphGrid& grid, std::span<uint8_t> out,
               const std::function<bool(uint32_t index)>& glyph_done = {});

// ---- The font tool's four glyph sizes --------------------------------------

inline constexpr uint32_t kFontColumns = 32;
inline constexpr uint32_t kFontGlyphs = 352;
inline constexpr size_t kFontSizeCount = 4;
// The block data area the font sizes are placed in.
inline constexpr size_t kFontBlockArea = 0x20000;

struct FontSize {
  std::string_view name;  // "08x16", as the file patterns spell it
  uint32_t width = 0;
  uint32_t height = 0;
  size_t block_offset = 0;  // where its 352 glyphs go in the block data

  constexpr GlyphGrid Grid() const { return {width, height, kFontColumns, kFontGlyphs}; }
  constexpr uint32_t PictureWidth() const { return kFontColumns * (width + 1); }
  // The two heights a picture may have: 8 or 11 cell rows.
  constexpr uint32_t PictureHeight(uint32_t cell_rows) const { return cell_rows * (height + 1); }
};

inline constexpr std::array<FontSize, kFontSizeCount> kFontSizes{{
    {"08x16", 8, 16, 0},
    {"12x24", 12, 24, 0x1800},
    {"16x32", 16, 32, 0x6000},
    {"20x40", 20, 40, 0x10000},
}};

// True when a picture of `width` x `height` pixels is a character set of
// `size`: 32 cells across, 8 or 11 cell rows high.
bool IsCharacterSetGridValid(uint32_t width, uint32_t height, const FontSize& size);

// ---- The wide font tool's two square glyph sizes ---------------------------

inline constexpr uint32_t kWideFontColumns = 16;

struct WideFontSize {
  uint32_t glyph_size = 0;  // 20 or 24 pixels square
  uint32_t picture_width = 0;
  uint32_t picture_height = 0;
  uint32_t glyph_count = 0;

  constexpr GlyphGrid Grid() const { return {glyph_size, glyph_size, kWideFontColumns, glyph_count}; }
};

inline constexpr std::array<WideFontSize, 2> kWideFontSizes{{
    {20, 336, 11340, 8640},
    {24, 400, 11375, 7280},
}};

// The wide font size whose picture measures exactly `width` x `height`, or
// nothing for any other size.
std::optional<WideFontSize> WideFontSizeOf(uint32_t width, uint32_t height);

}  // namespace twl::pictures
