// Bitmap files: the layout of the two headers and the palette entries with
// which a bitmap file begins, the row pitch of its pixel rows, and the writing
// of a bitmap file that a module keeps in memory (headers, palette and rows in
// one block) to disk, as a person's debugging aid.
//
// The layouts are byte-exact (packed, little-endian) so that a block built
// with them is a bitmap file as it stands. Safe from any thread; calls share
// no state.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace platform::imaging {

static_assert(std::endian::native == std::endian::little, "bitmap headers are little-endian");

inline constexpr uint16_t kBitmapFileType = 0x4D42;  // "BM"
inline constexpr uint32_t kBitmapInfoHeaderSize = 40;

#pragma pack(push, 1)
// Begins every bitmap file.
struct BitmapFileHeader {
  uint16_t type;          // kBitmapFileType
  uint32_t size;          // the file's size, by convention; readers do not rely on it
  uint32_t reserved;      // 0
  uint32_t pixel_offset;  // from the start of the file to the first pixel row
};

// Follows the file header: the picture's geometry and pixel format.
struct BitmapInfoHeader {
  uint32_t header_size;     // kBitmapInfoHeaderSize
  int32_t width;            // pixels
  int32_t height;           // rows; positive, whichever order the rows are kept in
  uint16_t planes;          // 1
  uint16_t bits_per_pixel;  // 1, 8, 24 or 32
  uint32_t compression;     // 0: none
  uint32_t image_size;      // bytes of pixel rows: height * row pitch
  int32_t x_resolution;     // pixels per metre, 0 when unknown
  int32_t y_resolution;
  uint32_t colours_used;       // palette entries, 0 for none
  uint32_t colours_important;
};

// One entry of the palette that follows the information header of a picture
// with 8 or fewer bits per pixel.
struct BitmapPaletteEntry {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;  // 0
};
#pragma pack(pop)

static_assert(sizeof(BitmapFileHeader) == 14);
static_assert(offsetof(BitmapFileHeader, size) == 2);
static_assert(offsetof(BitmapFileHeader, reserved) == 6);
static_assert(offsetof(BitmapFileHeader, pixel_offset) == 10);
static_assert(sizeof(BitmapInfoHeader) == kBitmapInfoHeaderSize);
static_assert(offsetof(BitmapInfoHeader, width) == 4);
static_assert(offsetof(BitmapInfoHeader, height) == 8);
static_assert(offsetof(BitmapInfoHeader, planes) == 12);
static_assert(offsetof(BitmapInfoHeader, bits_per_pixel) == 14);
static_assert(offsetof(BitmapInfoHeader, compression) == 16);
static_assert(offsetof(BitmapInfoHeader, image_size) == 20);
static_assert(offsetof(BitmapInfoHeader, x_resolution) == 24);
static_assert(offsetof(BitmapInfoHeader, y_resolution) == 28);
static_assert(offsetof(BitmapInfoHeader, colours_used) == 32);
static_assert(offsetof(BitmapInfoHeader, colours_important) == 36);
static_assert(sizeof(BitmapPaletteEntry) == 4);

// Both headers together: where a palette, or else the pixel rows, begin.
inline constexpr size_t kBitmapHeadersSize = sizeof(BitmapFileHeader) + sizeof(BitmapInfoHeader);

// Bytes of one pixel row: rounded up to whole 32-bit words. Computed in 64
// bits, so no 32-bit width overflows it.
constexpr uint64_t BitmapRowPitch(uint64_t width, uint32_t bits_per_pixel) {
  return (width * bits_per_pixel + 31) / 32 * 4;
}

// Writes `block`, a bitmap file kept in memory, to `path` exactly as it
// stands: the file is created anew (an existing one is replaced). A file that
// cannot be written whole is removed. Returns false with the thread last
// error set when the block is not a bitmap file (shorter than both headers, or
// not beginning "BM": kErrorInvalidParameter) or the file cannot be written
// (kErrorPathNotFound, kErrorAccessDenied, kErrorCantWrite).
bool WriteBitmapFile(const std::filesystem::path& path, std::span<const uint8_t> block);

}  // namespace platform::imaging
