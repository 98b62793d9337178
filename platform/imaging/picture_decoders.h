// Inside of the picture loader: the builder every decoder fills and the
// decoder of each format. Not for callers outside this facility. A builder
// belongs to the one load that uses it; the decoders share no state.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/imaging/picture.h"

namespace platform::imaging {

// Collects one picture while a decoder runs. The decoder first declares the
// size, which is checked against the limits before anything is allocated,
// then writes the indices (indexed pictures, with the palette) or the pixels,
// and finally takes the picture. A failure is kept with its error number and
// message for the loader to report.
class PictureBuilder {
 public:
  PictureBuilder(PictureFormat format, const PictureLimits& limits) : limits_(limits) { picture_.format_ = format; }
  PictureBuilder(const PictureBuilder&) = delete;
  PictureBuilder& operator=(const PictureBuilder&) = delete;

  // Checks a width and height of at least 1 and the decoded bytes against the
  // limit; false, with the failure recorded, when the picture is refused.
  // Decoders that can judge their data's length call it before doing so.
  bool CheckSize(uint32_t width, uint32_t height, bool indexed);

  // CheckSize, then allocates the pixels and, for `indexed` pictures, the indices
  // and a palette of `palette_size` opaque black entries (1 to 256). False,
  // with the failure recorded, when any check or allocation fails.
  bool Start(uint32_t width, uint32_t height, uint32_t bits_per_pixel, bool indexed, size_t palette_size = 256);

  // Valid after Start: the pixel rows, and for indexed pictures the index
  // rows and the palette, laid out as the picture hands them out.
  Bgra* pixels() { return picture_.pixels_.data(); }
  Bgra* row(uint32_t y) { return pixels() + size_t{y} * picture_.width_; }
  uint8_t* indices() { return picture_.indices_.data(); }
  uint8_t* index_row(uint32_t y) { return indices() + size_t{y} * picture_.width_; }
  std::span<Bgra> palette() { return picture_.palette_; }
  const PictureLimits& limits() const { return limits_; }
  uint32_t width() const { return picture_.width_; }
  uint32_t height() const { return picture_.height_; }

  // Makes the palette a ramp of `levels` greys from black to white (or from
  // white to black when `white_first`), as grey pictures use.
  void SetGreyRamp(uint32_t levels, bool white_first = false);

  // Records a failure; returns false so a decoder can `return Fail(...)`.
  bool Fail(uint32_t error, std::string message);
  uint32_t error() const { return error_; }
  const std::string& message() const { return message_; }

  // The finished picture; an indexed picture's pixels are filled from its
  // indices here.
  Picture Finish();

 private:
  PictureLimits limits_;
  Picture picture_;
  uint32_t error_ = 0;
  std::string message_;
};

// Each decoder reads one whole file of its format from memory into the
// builder; false with the builder's failure set when it cannot.
bool DecodeBmp(std::span<const uint8_t> file, PictureBuilder& builder);
bool DecodeGif(std::span<const uint8_t> file, PictureBuilder& builder);
bool DecodeJpeg(std::span<const uint8_t> file, PictureBuilder& builder);
bool DecodePng(std::span<const uint8_t> file, PictureBuilder& builder);
bool DecodeTiff(std::span<const uint8_t> file, PictureBuilder& builder);

}  // namespace platform::imaging
