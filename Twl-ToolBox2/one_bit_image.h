// The one-bit printer image of a picture: rows of (width + 7) / 8 bytes, top
// row first, the leftmost pixel in the most significant bit, a set bit for a
// pixel that is exactly black. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>

#include "Twl-ToolBox2/twl_tb2_image.h"

namespace twl::tb2 {

// The image of a picture of `width` x `height` pixels whose pixel (x, y) is
// black when `is_black` says so (asked once per pixel, row by row from the
// top). Null when either side is 0 or above 65535, or memory runs out; then
// nothing is left allocated. Free with FreeTrevaloImage.
TrevaloImage* MakeTrevaloImage(uint32_t width, uint32_t height,
                               const std::function<bool(uint32_t x, uint32_t y)>& is_black);

// True only for red, green and blue all 0: no threshold, however dark.
constexpr bool IsExactlyBlack(uint8_t red, uint8_t green, uint8_t blue) { return (red | green | blue) == 0; }

void FreeTrevaloImage(TrevaloImage* image);

}  // namespace twl::tb2
