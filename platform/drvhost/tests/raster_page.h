// Test helper: a page held whole as pixel rows, so that a test can set any
// pixel and compare what the plug-in made of it; the host draws it band by
// band from the rows like any other page.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/drvhost/page_image.h"

namespace platform::drvhost::testing {

class RasterPage final : public Page {
 public:
  // A white page.
  RasterPage(uint32_t width, uint32_t height) : Page(width, height), rgb_(size_t{width} * height * 3, 0xFF) {}

  // The three bytes (red, green, blue) of a pixel.
  uint8_t* pixel(uint32_t x, uint32_t y) { return &rgb_[(size_t{y} * width() + x) * 3]; }
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgb_[(size_t{y} * width() + x) * 3]; }

  bool DrawRows(uint32_t top, uint32_t rows, std::span<uint8_t> band, size_t pitch) const override {
    for (uint32_t r = 0; r < rows; ++r) std::memcpy(&band[r * pitch], pixel(0, top + r), size_t{width()} * 3);
    return true;
  }

 private:
  std::vector<uint8_t> rgb_;
};

}  // namespace platform::drvhost::testing
