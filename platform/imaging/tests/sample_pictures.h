// Small picture files of every format the loader reads, written in memory by
// the formats' own encoders (libpng, libjpeg-turbo, giflib, libtiff) or, for
// BMP, byte by byte, so tests and fuzz seeds need no committed files and
// can ask for exactly the variant they test.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/imaging/picture.h"

namespace platform::imaging::testing {

struct PngSample {
  uint32_t width = 1;
  uint32_t height = 1;
  int colour_type = 0;  // PNG_COLOR_TYPE_...
  int bit_depth = 8;
  std::vector<uint8_t> rows;   // height rows packed as PNG stores them (16-bit samples big-endian)
  std::vector<Bgra> palette;   // PLTE; entries with alpha below 255 give a tRNS chunk
  std::optional<uint16_t> transparent_grey;
  std::optional<std::array<uint16_t, 3>> transparent_rgb;  // red, green, blue
  bool interlaced = false;
};
std::vector<uint8_t> MakePngFile(const PngSample& sample);

// CMYK files carry the marker that says their inks are stored inverted
// (kCmykInverted) or none (kCmykPlain).
enum class JpegColours { kGrey, kRgb, kCmykInverted, kCmykPlain };
struct JpegSample {
  uint32_t width = 1;
  uint32_t height = 1;
  JpegColours colours = JpegColours::kRgb;
  // Top-down rows of interleaved samples: 1 (grey), 3 (R, G, B) or 4 (C, M,
  // Y, K as the file stores them: inverted for kCmykInverted) a pixel.
  std::vector<uint8_t> samples;
  bool progressive = false;
  int quality = 100;
};
std::vector<uint8_t> MakeJpegFile(const JpegSample& sample);

struct GifSample {
  int screen_width = 1;
  int screen_height = 1;
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  std::vector<Bgra> colours;   // 2, 4, ... 256 entries
  bool local_colours = false;  // the colour table goes with the image, not the screen
  int background = 0;
  int transparent = -1;  // a graphic control block with this index when >= 0
  bool interlaced = false;
  std::vector<uint8_t> indices;  // width x height, top-down
};
std::vector<uint8_t> MakeGifFile(const GifSample& sample);

struct TiffSample {
  uint32_t width = 1;
  uint32_t height = 1;
  uint16_t bits_per_sample = 8;
  uint16_t samples_per_pixel = 1;
  uint16_t photometric = 1;  // PHOTOMETRIC_...
  uint16_t compression = 1;  // COMPRESSION_...
  uint16_t orientation = 1;  // ORIENTATION_...
  uint16_t extra_sample = 0;  // EXTRASAMPLE_... of the last sample when samples_per_pixel is 2 or 4
  std::vector<uint16_t> colour_map;  // 3 x 2^bits: all reds, all greens, all blues
  uint32_t tile_side = 0;             // tiles of this side (a multiple of 16); 0 for strips
  uint32_t rows_per_strip = 0;        // 0: the whole picture in one strip
  std::vector<uint8_t> rows;  // height rows of packed samples (each row starts on a byte), top-down
};
std::vector<uint8_t> MakeTiffFile(const TiffSample& sample);

struct BmpSample {
  uint32_t header_size = 40;  // 12, 40, 108 or 124
  int32_t width = 1;
  int32_t height = 1;  // negative: rows stored top row first
  uint16_t bits = 24;
  uint32_t compression = 0;
  std::vector<Bgra> palette;  // written as stored entries (3 bytes each with the 12-byte header)
  uint32_t colours_used = 0;
  std::array<uint32_t, 4> masks{};  // red, green, blue, alpha; written for compression 3 and 6
  std::vector<uint8_t> pixels;     // the pixel data exactly as stored
  uint32_t size_field = 0;         // the file header's size field; 0: the real size
};
std::vector<uint8_t> MakeBmpFile(const BmpSample& sample);

// One small file of each format and several kinds of each, named for what
// they are: the fuzzer's seeds.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SamplePictureFiles();

// Lets the calling process's address space grow by at most `headroom` bytes
// more, so that a large allocation fails instead of being granted on credit
// and never touched. For a death test's child only. Sanitizer builds reserve
// terabytes of shadow memory and are left unlimited.
void LimitAddressSpaceGrowth(uint64_t headroom);
// False where LimitAddressSpaceGrowth leaves the process unlimited.
bool AddressSpaceCanBeLimited();

}  // namespace platform::imaging::testing
