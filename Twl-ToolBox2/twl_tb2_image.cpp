#include "Twl-ToolBox2/twl_tb2_image.h"

#include <optional>

#include "Twl-ToolBox2/one_bit_image.h"
#include "platform/core/last_error.h"
#include "platform/imaging/picture.h"

extern "C" {

TrevaloImage* Twl_Tb2_LoadTrevaloImage(const char* path) {
  if (path == nullptr || *path == '\0') {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return nullptr;
  }
  // The loader sets the last error of a failed load; the caller reads it.
  const std::optional<platform::imaging::Picture> picture = platform::imaging::LoadPicture(path);
  if (!picture) return nullptr;
  // Only the colour decides, never the alpha: the image tool converts its
  // pictures under the same rule, and both must print a logo the same way.
  return twl::tb2::MakeTrevaloImage(picture->width(), picture->height(), [&](uint32_t x, uint32_t y) {
    const platform::imaging::Bgra pixel = picture->pixel(x, y);
    return twl::tb2::IsExactlyBlack(pixel.red, pixel.green, pixel.blue);
  });
}

void Twl_Tb2_DestroyTrevaloImage(TrevaloImage* image) { twl::tb2::FreeTrevaloImage(image); }

uint8_t* Twl_Tb2_GetTrevaloImageData(TrevaloImage* image) { return image != nullptr ? image->data : nullptr; }

uint16_t Twl_Tb2_GetTrevaloImageWidth(const TrevaloImage* image) { return image != nullptr ? image->width : 0; }

uint16_t Twl_Tb2_GetTrevaloImageHeight(const TrevaloImage* image) { return image != nullptr ? image->height : 0; }

}  // extern "C"
