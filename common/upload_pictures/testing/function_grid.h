// Test support: a picture whose pixels a function decides, for packing and
// cutting tests that know every pixel. Header only; not thread-safe beyond
// what the function is.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "common/upload_pictures/pixel_grid.h"

namespace twl::pictures::testing {

class FunctionGrid final : public PixelGrid {
 public:
  // `black` null: every pixel white.
  FunctionGrid(uint32_t width, uint32_t height, std::function<bool(uint32_t x, uint32_t y)> black = {})
      : width_(width), height_(height), black_(std::move(black)) {}
  uint32_t width() const override { return width_; }
  uint32_t height() const override { return height_; }
  bool IsBlack(uint32_t x, uint32_t y) const override { return black_ && black_(x, y); }

 private:
  uint32_t width_;
  uint32_t height_;
  std::function<bool(uint32_t, uint32_t)> black_;
};

}  // namespace twl::pictures::testing
