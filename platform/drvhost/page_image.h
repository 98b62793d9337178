// Pages as the application draws them, made a band at a time when the driver
// hands the band over: a picture scaled to the page as a print dialog would,
// or a test pattern. A page never lies in memory whole; a ticket's form is
// metres long, and most of it is white paper nobody drew on.
//
// Drawing changes nothing in a page: several threads may draw one at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/imaging/picture.h"

namespace platform::drvhost {

// Largest page side in dots, far beyond any ticket.
inline constexpr uint32_t kMaxPageSide = 32767;

// One page: `width` x `height` pixels of three bytes (red, green, blue), top
// row first. White is 0xFF.
class Page {
 public:
  virtual ~Page() = default;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  // Draws the page's rows `top` .. `top + rows - 1` (within the page) into
  // `band`, row r at byte r x `pitch`, `width()` pixels each. The band's
  // pixels are white when called, so only what is not white paper is drawn.
  // False when nothing was drawn: those rows are white paper.
  virtual bool DrawRows(uint32_t top, uint32_t rows, std::span<uint8_t> band, size_t pitch) const = 0;

 protected:
  Page(uint32_t width, uint32_t height) : width_(width), height_(height) {}

 private:
  uint32_t width_;
  uint32_t height_;
};

// A page with `picture` scaled to the page width keeping its aspect ratio
// (or to the page height when it would otherwise run off the page), at the
// top left. Transparent parts show the white paper. Null (last error
// kErrorInvalidParameter) for a page side of 0 or above kMaxPageSide.
std::unique_ptr<Page> MakePicturePage(platform::imaging::Picture picture, uint32_t width, uint32_t height);

// A page whose content shows orientation and geometry at a glance: a black
// frame, a filled block in the top-left corner and a diagonal from there.
// Null as for a picture page.
std::unique_ptr<Page> MakeTestPatternPage(uint32_t width, uint32_t height);

}  // namespace platform::drvhost
