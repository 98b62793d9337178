/*
 * Packs a picture, asked for pixel by pixel, into a one-bit image whose structure and rows are two
 * separate C allocations, freed together.
 */
#include "Twl-ToolBox2/one_bit_image.h"

#include <cstdlib>

#include "platform/core/last_error.h"

namespace twl::tb2 {

TrevaloImage* MakeTrevaloImage(uint32_t width, uint32_t height,
                               const std::function<bool(uint32_t x, uint32_t y)>& is_black) {
  // The image stores its sides in 16 bits, so larger ones would be cut off.
  if (width == 0 || height == 0 || width > 65535 || height > 65535) {
    platform::SetLastError(platform::kErrorInvalidData);
    return nullptr;
  }
  const size_t row_bytes = (size_t{width} + 7) / 8;
  auto* image = static_cast<TrevaloImage*>(std::calloc(1, sizeof(TrevaloImage)));
  // Zeroed memory makes every pixel and the padding bits white; only black ones are set below.
  auto* rows = static_cast<uint8_t*>(std::calloc(size_t{height}, row_bytes));
  if (image == nullptr || rows == nullptr) {
    std::free(image);
    std::free(rows);
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = rows + size_t{y} * row_bytes;
    for (uint32_t x = 0; x < width; ++x) {
      // Pixel 10 of a row is in byte 1, under the mask 0x80 >> 2 = 0x20.
      if (is_black(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
  }
  image->width = static_cast<uint16_t>(width);
  image->height = static_cast<uint16_t>(height);
  image->data = rows;
  return image;
}

void FreeTrevaloImage(TrevaloImage* image) {
  if (image == nullptr) return;
  std::free(image->data);
  std::free(image);
}

}  // namespace twl::tb2
