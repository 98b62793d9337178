// PNG writing for pictures that people look at: printed tickets of the
// simulated printer, previews of rendered pages. Grey pictures with 8 bits per
// pixel and bi-level pictures with 1 bit per pixel (the printer's own dot
// rows) are written; the file appears whole or not at all.
// Safe from any thread; calls share no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace platform::imaging {

enum class PngPixels {
  // One byte per pixel, 0 black to 255 white.
  kGrey8,
  // One bit per pixel, most significant bit leftmost, 1 = black: the way
  // printer dot rows and one-bit images of the package hold dots.
  kDots1,
};

// A text entry stored in the file beside the pixels (shown by most viewers
// under "properties"). Keys are 1 to 79 Latin-1 characters.
struct PngText {
  std::string key;
  std::string value;
};

struct PngPicture {
  uint32_t width = 0;   // pixels, at least 1
  uint32_t height = 0;  // rows, at least 1
  PngPixels pixels = PngPixels::kGrey8;
  size_t stride = 0;                 // bytes from one row to the next, at least the row's bytes
  std::span<const uint8_t> data;     // height rows of `stride` bytes (the last row may be just its bytes)
};

// Bytes one row of `width` pixels takes in the given format.
size_t PngRowBytes(uint32_t width, PngPixels pixels);

// Writes `picture` with `text` to `path`. The file is written under a
// temporary name in the same folder and renamed into place, so a reader never
// sees half a picture; an existing file of that name is replaced. The file
// gets the permissions of a newly created one (0666 less the umask).
// Returns false, with the thread last error set, when the picture is not
// well-formed (zero size, stride too small, too little data, bad text key:
// kErrorInvalidParameter) or the file cannot be written (kErrorCantWrite,
// kErrorPathNotFound, kErrorAccessDenied); nothing is left behind then.
bool WritePng(const std::filesystem::path& path, const PngPicture& picture, std::span<const PngText> text = {});

}  // namespace platform::imaging
