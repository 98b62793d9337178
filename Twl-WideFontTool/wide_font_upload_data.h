// The "WIDE-FONT" block data of the wide font tool: every square glyph of a
// wide character-set picture (20 x 20 or 24 x 24 pixels, 16 cells across) in
// index order, three bytes a glyph row, and nothing else. Pure functions;
// safe from any thread.
#pragma once

#include "toolkit/upload_builder/upload_writer_job.h"
#include "common/upload_pictures/pixel_grid.h"

namespace twl::wide_font_tool {

// Builds the block data, reporting progress after each row of cells as
// (glyph index x 1000) / number of glyphs. A picture of any size but the two
// wide ones fails with "ERROR\nFORMAT ERROR" (the dialog never keeps one);
// no memory fails with "ERROR\nALLOCATING MEMORY FOR FONT".
builder::BlockDataResult BuildWideFontBlockData(const pictures::PixelGrid& picture,
                                                const builder::ProcessingProgress& progress = {});

}  // namespace twl::wide_font_tool
