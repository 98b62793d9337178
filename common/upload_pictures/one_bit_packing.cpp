#include "common/upload_pictures/one_bit_packing.h"

#include <algorithm>
#include <cassert>

namespace twl::pictures {
namespace {

// Packs `count` pixels of row `y` from column `left` into `row`, beginning
// with its most significant bit; pixels past the grid stay blank.
void PackPixels(const PixelGrid& grid, uint32_t left, uint32_t y, uint32_t count, std::span<uint8_t> row) {
  std::fill_n(row.begin(), RowBytes(count), uint8_t{0});
  if (y >= grid.height() || left >= grid.width()) return;
  const uint32_t inside = std::min(count, grid.width() - left);
  for (uint32_t x = 0; x < inside; ++x) {
    if (grid.IsBlack(left + x, y)) row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
  }
}

}  // namespace

void PackRow(const PixelGrid& grid, uint32_t y, std::span<uint8_t> row) {
  assert(row.size() >= RowBytes(grid.width()));
  PackPixels(grid, 0, y, grid.width(), row);
}

void PackCell(const PixelGrid& grid, uint32_t left, uint32_t top, uint32_t cell_width, uint32_t cell_height,
              std::span<uint8_t> out) {
  const size_t row_bytes = RowBytes(cell_width);
  assert(out.size() >= row_bytes * cell_height);
  for (uint32_t y = 0; y < cell_height; ++y) {
    // A cell row below the grid (or past 32 bits) is blank.
    const uint64_t row = uint64_t{top} + y;
    std::span<uint8_t> target = out.subspan(y * row_bytes, row_bytes);
    if (row >= grid.height()) {
      std::fill(target.begin(), target.end(), uint8_t{0});
      continue;
    }
    PackPixels(grid, left, static_cast<uint32_t>(row), cell_width, target);
  }
}

}  // namespace twl::pictures
