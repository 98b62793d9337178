/*
 * Copies the glyphs of each loaded picture to its size's fixed offset in one full-size buffer,
 * then shortens the buffer to the end of the last loaded size. Length and placement read the same
 * offset table, so the final cut can't split a loaded size. A failed allocation or a stop returns
 * early, before any data is handed over.
 */
#include "Twl-FontTool/font_upload_data.h"

#include <algorithm>
#include <new>
#include <vector>

#include "Twl-FontTool/font_tool_records.h"
#include "common/upload_file/upload_content.h"

namespace twl::font_tool {

size_t FontBlockDataBytes(const SizePictures& sizes) {
  size_t end = 0;
  for (size_t slot = 0; slot < sizes.size(); ++slot) {
    if (sizes[slot]) end = std::max(end, pictures::kFontSizes[slot].block_offset + pictures::kFontSizes[slot].Grid().DataBytes());
  }
  return end;
}

builder::BlockDataResult BuildFontBlockData(const SizePictures& sizes, const builder::ProcessingProgress& progress) {
  builder::BlockDataResult result;
  const uint32_t loaded = static_cast<uint32_t>(std::count_if(sizes.begin(), sizes.end(), [](auto* p) { return p; }));
  std::vector<uint8_t> area;
  try {
    area.assign(pictures::kFontBlockArea, 0xFF);
  } catch (const std::bad_alloc&) {
    result.error = "ERROR\nALLOCATING MEMORY FOR FONT";
    return result;
  }
  uint32_t done = 0;
  for (size_t slot = 0; slot < sizes.size(); ++slot) {
    if (!sizes[slot]) continue;
    const pictures::FontSize& size = pictures::kFontSizes[slot];
    const pictures::GlyphGrid grid = size.Grid();
    const bool whole = pictures::CutGlyphs(
        *sizes[slot], grid, std::span(area).subspan(size.block_offset, grid.DataBytes()), [&](uint32_t index) {
          if (!progress) return true;
          // Each loaded size gets an equal share: with two, glyph 351 of the first gives 351000 /
          // 704 = 498 and the second starts at 500. Null slots are skipped above, so `loaded` is
          // at least 1 here.
          const uint32_t per_mille = index * 1000 / (loaded * pictures::kFontGlyphs) + done * 1000 / loaded;
          // The senses are opposite: `progress` returns true to stop, this callback returns true
          // to go on.
          return !progress(static_cast<int>(per_mille));
        });
    if (!whole) {
      result.stopped = true;
      return result;
    }
    ++done;
  }
  area.resize(FontBlockDataBytes(sizes));
  result.data = std::move(area);
  return result;
}

uint16_t FontBlockType(uint32_t font_group) {
  // Any value other than the secondary group falls back to the primary type, so 2 gives
  // kContentFont1.
  return font_group == kSecondaryFont ? upload::kContentFont2 : upload::kContentFont1;
}

}  // namespace twl::font_tool
