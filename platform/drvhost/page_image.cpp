/*
 * Computes page bands on demand: the two factory functions check the page size and return a Page
 * whose DrawRows fills one band of RGB rows. A picture page settles its scaled size once, in its
 * constructor, and DrawRows then averages source pixels to fit it; a test pattern decides each
 * pixel from its coordinates alone. Both leave undrawn pixels untouched, so the band must already
 * be white when handed over.
 */
#include "platform/drvhost/page_image.h"

#include <algorithm>

#include "platform/core/last_error.h"

namespace platform::drvhost {
namespace {

bool ValidPageSize(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxPageSide || height > kMaxPageSide) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return true;
}

void PutBlack(std::span<uint8_t> band, size_t pitch, uint32_t x, uint32_t row) {
  uint8_t* pixel = &band[row * pitch + size_t{x} * 3];
  pixel[0] = pixel[1] = pixel[2] = 0;
}

class PicturePage final : public Page {
 public:
  PicturePage(platform::imaging::Picture picture, uint32_t width, uint32_t height)
      : Page(width, height), picture_(std::move(picture)) {
    // Fit to the width; a picture taller than the page then is fitted to the
    // height instead, as a print dialog's "fit to page" does.
    uint64_t scaled_width = width;
    // Half the divisor is added to round to the nearest dot. A 300 x 600 picture on a 576 x 800
    // page comes to 1152 rows, which is too tall, so it becomes 400 x 800 instead.
    uint64_t scaled_height = (uint64_t{picture_.height()} * width + picture_.width() / 2) / picture_.width();
    if (scaled_height > height) {
      scaled_height = height;
      scaled_width = (uint64_t{picture_.width()} * height + picture_.height() / 2) / picture_.height();
    }
    // A very flat picture can round to 0 (10000 x 1 on 576 dots); at least 1 keeps it visible and
    // keeps DrawRows from dividing by zero.
    scaled_width_ = std::clamp<uint64_t>(scaled_width, 1, width);
    scaled_height_ = std::clamp<uint64_t>(scaled_height, 1, height);
  }

  bool DrawRows(uint32_t top, uint32_t rows, std::span<uint8_t> band, size_t pitch) const override {
    // Rows below the picture are cut off here; a band wholly below it skips the loop and returns
    // false.
    const uint64_t end = std::min<uint64_t>(uint64_t{top} + rows, scaled_height_);
    // Box average over the source pixels a target pixel covers: a reduced
    // photo keeps its tones instead of the noise of point sampling.
    for (uint64_t y = top; y < end; ++y) {
      const uint64_t y0 = y * picture_.height() / scaled_height_;
      // When enlarging, a target row may cover less than one source row, so at least one is taken:
      // with 2 rows scaled to 5, row 1 gives y0 = 0 and y1 = 1.
      const uint64_t y1 = std::max(y0 + 1, (y + 1) * picture_.height() / scaled_height_);
      uint8_t* out = &band[(y - top) * pitch];
      for (uint64_t x = 0; x < scaled_width_; ++x, out += 3) {
        const uint64_t x0 = x * picture_.width() / scaled_width_;
        const uint64_t x1 = std::max(x0 + 1, (x + 1) * picture_.width() / scaled_width_);
        uint64_t sum[3] = {0, 0, 0};
        for (uint64_t sy = y0; sy < y1; ++sy) {
          for (uint64_t sx = x0; sx < x1; ++sx) {
            const auto p = platform::imaging::OnWhitePaper(
                picture_.pixel(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy)));
            sum[0] += p.red;
            sum[1] += p.green;
            sum[2] += p.blue;
          }
        }
        const uint64_t count = (y1 - y0) * (x1 - x0);
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
      }
    }
    return top < end;
  }

 private:
  platform::imaging::Picture picture_;
  uint64_t scaled_width_ = 1;
  uint64_t scaled_height_ = 1;
};

class TestPatternPage final : public Page {
 public:
  TestPatternPage(uint32_t width, uint32_t height) : Page(width, height) {}

  bool DrawRows(uint32_t top, uint32_t rows, std::span<uint8_t> band, size_t pitch) const override {
    const uint32_t w = width();
    const uint32_t h = height();
    const uint32_t frame = std::max<uint32_t>(1, std::min(w, h) / 64);
    const uint64_t thickness = uint64_t{frame} * std::max(w, h);
    for (uint32_t y = top; y < top + rows; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const bool in_frame = x < frame || y < frame || x >= w - frame || y >= h - frame;
        // The four limits together make a square with a side of a quarter of the shorter page
        // side, 144 dots on a 576 x 800 page.
        const bool in_block = x < w / 4 && y < h / 4 && x < h / 4 && y < w / 4;
        const uint64_t diagonal = uint64_t{x} * h;
        const uint64_t scaled_y = uint64_t{y} * w;
        // The slack is added on either side in turn, as subtracting unsigned values would wrap
        // below zero.
        const bool on_diagonal = diagonal + thickness >= scaled_y && scaled_y + thickness >= diagonal;
        if (in_frame || in_block || on_diagonal) PutBlack(band, pitch, x, y - top);
      }
    }
    // Every row crosses the frame.
    return rows > 0;
  }
};

}  // namespace

std::unique_ptr<Page> MakePicturePage(platform::imaging::Picture picture, uint32_t width, uint32_t height) {
  if (!ValidPageSize(width, height)) return nullptr;
  return std::make_unique<PicturePage>(std::move(picture), width, height);
}

std::unique_ptr<Page> MakeTestPatternPage(uint32_t width, uint32_t height) {
  if (!ValidPageSize(width, height)) return nullptr;
  return std::make_unique<TestPatternPage>(width, height);
}

}  // namespace platform::drvhost
