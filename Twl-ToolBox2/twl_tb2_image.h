// Picture loading of the second tool box: a picture file turned into the
// one-bit image the printers use for logos and pictures. Rows of
// (width + 7) / 8 bytes, top row first, the leftmost pixel in the most
// significant bit; a set bit is a black pixel, and only exactly black pixels
// are set (no threshold, no dithering). Bits past the width are 0.
//
// Safe from any thread; an image belongs to its caller.
#pragma once

#include <cstdint>

#include "common/export.h"

struct TrevaloImage {
  uint16_t width;
  uint16_t height;
  uint8_t* data;
};

extern "C" {

// The image of the picture file at `path` (BMP, GIF, JPEG, PNG, TIFF, ...),
// or null when it cannot be loaded, is wider or higher than 65535 pixels, or
// memory runs out. Free it with Twl_Tb2_DestroyTrevaloImage.
TWL_EXPORT TrevaloImage* Twl_Tb2_LoadTrevaloImage(const char* path);

// Frees the rows and the record; null is ignored.
TWL_EXPORT void Twl_Tb2_DestroyTrevaloImage(TrevaloImage* image);

// The rows (owned by the image); null for null.
TWL_EXPORT uint8_t* Twl_Tb2_GetTrevaloImageData(TrevaloImage* image);

// Width and height in pixels; 0 for null.
TWL_EXPORT uint16_t Twl_Tb2_GetTrevaloImageWidth(const TrevaloImage* image);
TWL_EXPORT uint16_t Twl_Tb2_GetTrevaloImageHeight(const TrevaloImage* image);

}  // extern "C"
