// What the upload-file builders read of a picture: its size and, for each
// pixel, whether it is pure black (red, green and blue all 0). Every other
// colour, however dark, is white to the printer: there is no threshold and
// no dithering. Tools read their loaded pictures through PicturePixels; tests
// hand in grids of their own.
//
// Threads: a grid is read-only once made; reading it from several threads
// at once is safe as long as the picture behind it is not changed.
#pragma once

#include <cstdint>

#include "platform/imaging/picture.h"

namespace twl::pictures {

class PixelGrid {
 public:
  virtual ~PixelGrid() = default;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // Pixel (x, y), x < width(), y < height(); the top row is 0.
  virtual bool IsBlack(uint32_t x, uint32_t y) const = 0;
};

// True only for red, green and blue all 0; alpha is not looked at.
constexpr bool IsPureBlack(const platform::imaging::Bgra& pixel) {
  return (pixel.red | pixel.green | pixel.blue) == 0;
}

// A loaded picture seen as a grid; the picture must outlive the view.
class PicturePixels final : public PixelGrid {
 public:
  explicit PicturePixels(const platform::imaging::Picture& picture) : picture_(picture) {}
  uint32_t width() const override { return picture_.width(); }
  uint32_t height() const override { return picture_.height(); }
  bool IsBlack(uint32_t x, uint32_t y) const override { return IsPureBlack(picture_.pixel(x, y)); }

 private:
  const platform::imaging::Picture& picture_;
};

}  // namespace twl::pictures
