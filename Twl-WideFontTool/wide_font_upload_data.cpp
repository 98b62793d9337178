/*
 * Turns a picture into block data in one pass: its size selects the glyph grid, the grid fixes the
 * buffer length, and CutGlyphs fills the buffer while reporting progress.
 */
#include "Twl-WideFontTool/wide_font_upload_data.h"

#include <new>
#include <optional>

#include "common/upload_pictures/glyph_grids.h"

namespace twl::wide_font_tool {

builder::BlockDataResult BuildWideFontBlockData(const pictures::PixelGrid& picture,
                                                const builder::ProcessingProgress& progress) {
  builder::BlockDataResult result;
  const std::optional<pictures::WideFontSize> size = pictures::WideFontSizeOf(picture.width(), picture.height());
  if (!size) {
    result.error = "ERROR\nFORMAT ERROR";
    return result;
  }
  const pictures::GlyphGrid grid = size->Grid();
  try {
    result.data.resize(grid.DataBytes());
  } catch (const std::bad_alloc&) {
    result.error = "ERROR\nALLOCATING MEMORY FOR FONT";
    return result;
  }
  const bool whole = pictures::CutGlyphs(picture, grid, result.data, [&](uint32_t index) {
    // The two callbacks have opposite senses: true means continue for CutGlyphs but stop for
    // progress, hence the negation below.
    if (!progress || (index + 1) % grid.columns != 0) return true;
    return !progress(static_cast<int>(uint64_t{index} * 1000 / grid.glyph_count));
  });
  if (!whole) {
    // A stopped build hands back no partial glyph data.
    result.data.clear();
    result.stopped = true;
  }
  return result;
}

}  // namespace twl::wide_font_tool
