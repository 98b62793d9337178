// Packing pixels into the printer's one-bit rows, as every upload-file
// builder stores its pictures and glyphs: a row of w pixels takes (w + 7) / 8
// bytes, pixel x is bit 7 - (x mod 8) of byte x / 8 (the leftmost pixel is
// the most significant bit), a set bit is a pure black pixel, and the unused
// bits at the end of a row are 0.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/upload_pictures/pixel_grid.h"

namespace twl::pictures {

// Bytes of one packed row of `width` pixels.
constexpr size_t RowBytes(uint32_t width) { return (size_t{width} + 7) / 8; }

// Packs row `y` of `grid` into `row` (at least RowBytes(grid.width()) bytes;
// the rest of `row` is left alone).
void PackRow(const PixelGrid& grid, uint32_t y, std::span<uint8_t> row);

// Packs the cell of `cell_width` x `cell_height` pixels whose top-left pixel
// is (left, top) into `out`: cell_height rows of RowBytes(cell_width) bytes,
// one after the other. Pixels of the cell that lie outside the grid are
// blank. `out` must hold cell_height * RowBytes(cell_width) bytes.
void PackCell(const PixelGrid& grid, uint32_t left, uint32_t top, uint32_t cell_width, uint32_t cell_height,
              std::span<uint8_t> out);

}  // namespace twl::pictures
