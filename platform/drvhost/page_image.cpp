#include "platform/drvhost/page_image.h"

#include <algorithm>

#include "platform/core/last_error.h"

namespace platform::drvhost {
namespace {

std::optional<PageImage> WhitePage(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxPageSide || height > kMaxPageSide) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  PageImage page;
  page.width = width;
  page.height = height;
  page.rgb.assign(size_t{width} * height * 3, 0xFF);
  return page;
}

void PutBlack(PageImage& page, uint32_t x, uint32_t y) {
  uint8_t* pixel = &page.rgb[(size_t{y} * page.width + x) * 3];
  pixel[0] = pixel[1] = pixel[2] = 0;
}

}  // namespace

std::optional<PageImage> RenderPicturePage(const platform::imaging::Picture& picture, uint32_t width,
                                           uint32_t height) {
  auto page = WhitePage(width, height);
  if (!page) return std::nullopt;
  // Fit to the width; a picture taller than the page then is fitted to the
  // height instead, as a print dialog's "fit to page" does.
  uint64_t scaled_width = width;
  uint64_t scaled_height = (uint64_t{picture.height()} * width + picture.width() / 2) / picture.width();
  if (scaled_height > height) {
    scaled_height = height;
    scaled_width = (uint64_t{picture.width()} * height + picture.height() / 2) / picture.height();
  }
  scaled_width = std::clamp<uint64_t>(scaled_width, 1, width);
  scaled_height = std::clamp<uint64_t>(scaled_height, 1, height);
  // Box average over the source pixels a target pixel covers: a reduced
  // photo keeps its tones instead of the noise of point sampling.
  for (uint64_t y = 0; y < scaled_height; ++y) {
    const uint64_t y0 = y * picture.height() / scaled_height;
    const uint64_t y1 = std::max(y0 + 1, (y + 1) * picture.height() / scaled_height);
    for (uint64_t x = 0; x < scaled_width; ++x) {
      const uint64_t x0 = x * picture.width() / scaled_width;
      const uint64_t x1 = std::max(x0 + 1, (x + 1) * picture.width() / scaled_width);
      uint64_t sum[3] = {0, 0, 0};
      for (uint64_t sy = y0; sy < y1; ++sy) {
        for (uint64_t sx = x0; sx < x1; ++sx) {
          const auto p =
              platform::imaging::OnWhitePaper(picture.pixel(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy)));
          sum[0] += p.red;
          sum[1] += p.green;
          sum[2] += p.blue;
        }
      }
      const uint64_t count = (y1 - y0) * (x1 - x0);
      uint8_t* out = &page->rgb[(y * width + x) * 3];
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return page;
}

std::optional<PageImage> RenderTestPatternPage(uint32_t width, uint32_t height) {
  auto page = WhitePage(width, height);
  if (!page) return std::nullopt;
  const uint32_t frame = std::max<uint32_t>(1, std::min(width, height) / 64);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const bool in_frame = x < frame || y < frame || x >= width - frame || y >= height - frame;
      const bool in_block = x < width / 4 && y < height / 4 && x < height / 4 && y < width / 4;
      const uint64_t diagonal = uint64_t{x} * height;
      const uint64_t scaled_y = uint64_t{y} * width;
      const uint64_t band = uint64_t{frame} * std::max(width, height);
      const bool on_diagonal = diagonal + band >= scaled_y && scaled_y + band >= diagonal;
      if (in_frame || in_block || on_diagonal) PutBlack(*page, x, y);
    }
  }
  return page;
}

}  // namespace platform::drvhost
