// The font block data of the font tool: an area of 0x20000 bytes preset to
// 0xFF, each loaded size's 352 glyphs at its offset (glyph_grids.h), cut
// behind the last loaded size, so gaps before or between sizes stay 0xFF.
// Pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/upload_builder/upload_writer_job.h"
#include "common/upload_pictures/glyph_grids.h"
#include "common/upload_pictures/pixel_grid.h"

namespace twl::font_tool {

// Character-set pictures by size slot; null for a size without one.
using SizePictures = std::array<const pictures::PixelGrid*, pictures::kFontSizeCount>;

// The block data's length: the end of the last loaded size (0 for none).
size_t FontBlockDataBytes(const SizePictures& sizes);

// Builds the block data, reporting progress after each glyph; fails with
// "ERROR\nALLOCATING MEMORY FOR FONT" when memory runs out.
builder::BlockDataResult BuildFontBlockData(const SizePictures& sizes,
                                            const builder::ProcessingProgress& progress = {});

// The block type of a font group: "FONT-#1" for the primary font, "FONT-#2"
// for the secondary one.
uint16_t FontBlockType(uint32_t font_group);

}  // namespace twl::font_tool
