// Pages as the driver renders them before cutting them into bands: a
// picture scaled to the page as a print dialog would, or a test pattern.
//
// Pure functions over values; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/imaging/picture.h"

namespace platform::drvhost {

// Largest page side in dots, far beyond any ticket.
inline constexpr uint32_t kMaxPageSide = 32767;

// One page as seen by the application: `width` x `height` pixels of three
// bytes (red, green, blue), top row first, no padding. White is 0xFF.
struct PageImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
};

// A white page with `picture` scaled to the page width keeping its aspect
// ratio (or to the page height when it would otherwise run off the page),
// at the top left. Transparent parts show the white paper. Nothing (last
// error kErrorInvalidParameter) for a page side of 0 or above kMaxPageSide.
std::optional<PageImage> RenderPicturePage(const platform::imaging::Picture& picture, uint32_t width,
                                           uint32_t height);

// A page whose content shows orientation and geometry at a glance: a black
// frame, a filled block in the top-left corner and a diagonal from there.
std::optional<PageImage> RenderTestPatternPage(uint32_t width, uint32_t height);

}  // namespace platform::drvhost
