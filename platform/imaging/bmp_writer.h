// BMP writing: device-independent bitmap files of 1, 8 or 24 bits per pixel
// with the plain 40-byte information header, rows stored bottom row first and
// padded to 32 bits, as every viewer reads them. The driver's page dumps and
// the tools write their bitmaps this way; the picture loader reads them back.
// Safe from any thread; calls share no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/imaging/picture.h"

namespace platform::imaging {

struct BmpPicture {
  uint32_t width = 0;           // pixels, 1 to 2^31 - 1
  uint32_t height = 0;          // rows, 1 to 2^31 - 1
  uint32_t bits_per_pixel = 0;  // 1, 8 or 24
  // Bytes from one row to the next in `data`, at least the row's bytes.
  size_t stride = 0;
  // `height` rows, the TOP row first (the writer turns them bottom-up); the
  // last row may be just its bytes. A row holds, per bit count:
  //   1: one bit a pixel, the most significant bit leftmost (a dot row);
  //   8: one palette index a pixel;
  //  24: blue, green, red of each pixel.
  std::span<const uint8_t> data;
  // The colours of a 1- or 8-bit picture (at most 2 or 256 entries; alpha
  // is not stored). Empty: for 1 bit, 0 white and 1 black, as printer dots
  // are held; for 8 bits, 256 greys from black (0) to white (255). Ignored
  // for 24 bits.
  std::span<const Bgra> palette;
};

// Bytes one stored row of `width` pixels takes, padding included.
uint64_t BmpRowPitch(uint32_t width, uint32_t bits_per_pixel);

// The whole file in memory. Nothing, with the thread last error set to
// kErrorInvalidParameter, for a picture that is not well-formed (size 0 or
// over 2^31 - 1, another bit count, stride below a row, too little data, too
// many palette entries, a file over 4 GiB), or kErrorNotEnoughMemory.
std::optional<std::vector<uint8_t>> EncodeBmp(const BmpPicture& picture);

// Writes the file to `path`, whole or not at all: under a temporary name in
// the same folder, renamed into place (replacing a file of that name), with
// the permissions of a newly created file. False, with the thread last error
// set, for a picture EncodeBmp refuses (kErrorInvalidParameter) or a file
// that cannot be written (kErrorPathNotFound, kErrorAccessDenied,
// kErrorCantWrite); nothing is left behind then.
bool WriteBmp(const std::filesystem::path& path, const BmpPicture& picture);

}  // namespace platform::imaging
