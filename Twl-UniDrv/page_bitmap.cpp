/*
 * Builds a page raster as one block: file header, information header, palette, then pixel rows.
 * Create works out the sizes, fills in the headers and palette and whitens the rows when asked.
 * From then on the headers inside the block hold the current geometry: SetHeight rewrites them,
 * and width, height and pitch read them back. The allocated pitch and height are kept apart in
 * members, because row addresses and whitening must still reach rows that were trimmed from the
 * headers. Reset restores the full height for the next page.
 */
#include "Twl-UniDrv/page_bitmap.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "platform/imaging/bitmap_memory.h"
#include "platform/imaging/bmp_writer.h"

namespace twl::unidrv {
namespace {

// The headers with which the page's bitmaps begin, as a bitmap file has
// them: packed, little-endian.
#pragma pack(push, 1)
struct BitmapFileHeader {
  uint16_t type;          // "BM"
  uint32_t header_offset;  // where a file has its size: kPageBitmapHeaderOffset
  uint32_t reserved;
  // Counted from the start of the block: both headers plus the palette.
  uint32_t pixel_offset;
};
struct BitmapInfoHeader {
  uint32_t header_size;  // 40
  int32_t width;
  int32_t height;  // positive; the page's rows are kept top row first
  uint16_t planes;
  uint16_t bits_per_pixel;
  uint32_t compression;
  uint32_t image_size;  // height x row pitch
  int32_t x_resolution;
  int32_t y_resolution;
  uint32_t colours_used;
  uint32_t colours_important;
};
struct BitmapPaletteEntry {
  uint8_t blue, green, red, zero;
};
#pragma pack(pop)
// The structs are copied byte for byte into the block, so padding or a moved field would put
// values where readers of the format do not look.
static_assert(sizeof(BitmapFileHeader) == 14);
static_assert(offsetof(BitmapFileHeader, header_offset) == 2);
static_assert(offsetof(BitmapFileHeader, pixel_offset) == 10);
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, width) == 4);
static_assert(offsetof(BitmapInfoHeader, height) == 8);
static_assert(offsetof(BitmapInfoHeader, bits_per_pixel) == 14);
static_assert(offsetof(BitmapInfoHeader, image_size) == 20);
static_assert(offsetof(BitmapInfoHeader, colours_used) == 32);
static_assert(sizeof(BitmapPaletteEntry) == 4);

// Stored low byte first, 0x42 then 0x4D, which are the letters B and M.
constexpr uint16_t kBitmapFileType = 0x4D42;
constexpr size_t kBitmapHeadersSize = sizeof(BitmapFileHeader) + sizeof(BitmapInfoHeader);

struct KindLayout {
  uint16_t bits_per_pixel;
  uint32_t palette_entries;
  uint8_t white;  // the byte every row starts with
};

KindLayout LayoutOf(PageBitmapKind kind) {
  switch (kind) {
    case PageBitmapKind::kGrey: return {8, kPageGreyPaletteSize, 0xFF};
    case PageBitmapKind::kDots: return {1, 2, 0x00};
    case PageBitmapKind::kColour: break;
  }
  return {24, 0, 0xFF};
}

constexpr size_t kInfoOffset = sizeof(BitmapFileHeader);

}  // namespace

std::unique_ptr<PageBitmap> PageBitmap::Create(PageBitmapKind kind, int32_t width, int32_t height,
                                               InitialRows rows) {
  if (width <= 0 || height <= 0) return nullptr;
  const KindLayout layout = LayoutOf(kind);
  const uint64_t pitch = platform::imaging::BmpRowPitch(static_cast<uint32_t>(width), layout.bits_per_pixel);
  // Colour rows start at 14 + 40 = 54, dots at 54 + 2 x 4 = 62, grey at 54 + 101 x 4 = 458.
  const uint64_t pixel_offset =
      kBitmapHeadersSize + uint64_t{layout.palette_entries} * sizeof(BitmapPaletteEntry);
  // The product cannot overflow 64 bits: the widest colour row is about 6.4e9 bytes, and 2^31 such
  // rows make about 1.4e19, below the limit of 1.8e19. The check below therefore sees the true
  // size.
  const uint64_t image_size = pitch * static_cast<uint64_t>(height);
  const uint64_t block_size = pixel_offset + image_size;
  // The image size lives in a 32-bit header field, and so must every offset
  // into the block.
  if (image_size > std::numeric_limits<uint32_t>::max() || block_size > std::numeric_limits<uint32_t>::max()) {
    return nullptr;
  }
  // Zero-filled memory that large pages may back: a page raster is
  // written whole once per page.
  std::unique_ptr<uint8_t[], FreeBlock> block(
      static_cast<uint8_t*>(platform::imaging::AllocateBitmapMemory(block_size)), FreeBlock{block_size});
  if (block == nullptr) return nullptr;

  const BitmapFileHeader file{kBitmapFileType, kPageBitmapHeaderOffset, 0,
                              static_cast<uint32_t>(pixel_offset)};
  // One plane, compression 0 for plain rows, and no resolution stated. Both colour counts carry
  // the palette size, which is 0 for 24-bit colour.
  const BitmapInfoHeader info{sizeof(BitmapInfoHeader),
                              width,
                              height,
                              1,
                              layout.bits_per_pixel,
                              0,
                              static_cast<uint32_t>(image_size),
                              0,
                              0,
                              layout.palette_entries,
                              layout.palette_entries};
  // The headers are copied in and out, not reached through a cast pointer, since the information
  // header starts at offset 14, where its 32-bit fields are not aligned.
  std::memcpy(block.get(), &file, sizeof file);
  std::memcpy(block.get() + kInfoOffset, &info, sizeof info);
  uint8_t* palette = block.get() + kBitmapHeadersSize;
  if (kind == PageBitmapKind::kGrey) {
    for (uint32_t i = 0; i < kPageGreyPaletteSize; ++i) {
      // Spreads the indices 0 to 100 evenly over 0 to 255, rounding down: 0 gives 0, 50 gives 127
      // and 100 gives 255.
      const auto level = static_cast<uint8_t>(i * 255 / (kPageGreyPaletteSize - 1));
      const BitmapPaletteEntry entry{level, level, level, 0};
      std::memcpy(palette + i * sizeof entry, &entry, sizeof entry);
    }
  } else if (kind == PageBitmapKind::kDots) {
    // White must be entry 0, so that a zeroed row is blank and a set bit shows as a black dot.
    const BitmapPaletteEntry white{0xFF, 0xFF, 0xFF, 0x00};
    const BitmapPaletteEntry black{0x00, 0x00, 0x00, 0x00};
    std::memcpy(palette, &white, sizeof white);
    std::memcpy(palette + sizeof white, &black, sizeof black);
  }
  // Fresh memory is zero, which is white for dots.
  if (rows == InitialRows::kWhite && layout.white != 0) std::memset(block.get() + pixel_offset, layout.white, image_size);
  // If the object cannot be allocated the result is null, and the raster is freed by the
  // unique_ptr that still owns it.
  return std::unique_ptr<PageBitmap>(new (std::nothrow) PageBitmap(kind, std::move(block), block_size, pixel_offset,
                                                                   pitch, height));
}

PageBitmap::PageBitmap(PageBitmapKind kind, std::unique_ptr<uint8_t[], FreeBlock> block, size_t block_size,
                       size_t pixel_offset, size_t pitch, int32_t height)
    : kind_(kind),
      block_(std::move(block)),
      block_size_(block_size),
      pixel_offset_(pixel_offset),
      allocated_pitch_(pitch),
      allocated_height_(height) {}

// The deleter carries the block's size because the freeing call takes it along with the pointer.
void PageBitmap::FreeBlock::operator()(uint8_t* p) const { platform::imaging::FreeBitmapMemory(p, size); }

void PageBitmap::Reset(InitialRows rows) {
  // SetHeight is the only method here that changes the headers after Create, so undoing the trim
  // makes them as they were. With kLeftToCaller the previous page's pixels remain in the rows.
  SetHeight(allocated_height_);
  if (rows == InitialRows::kWhite) WhitenRows(0, allocated_height_);
}

uint16_t PageBitmap::bits_per_pixel() const { return LayoutOf(kind_).bits_per_pixel; }

int32_t PageBitmap::width() const {
  BitmapInfoHeader info;
  std::memcpy(&info, block_.get() + kInfoOffset, sizeof info);
  return info.width;
}

int32_t PageBitmap::height() const {
  BitmapInfoHeader info;
  std::memcpy(&info, block_.get() + kInfoOffset, sizeof info);
  return info.height;
}

size_t PageBitmap::pitch() const {
  BitmapInfoHeader info;
  std::memcpy(&info, block_.get() + kInfoOffset, sizeof info);
  // A height of 0 would divide by zero. Otherwise the quotient is the allocated pitch, since
  // SetHeight keeps the two fields in step: 100 rows of 104 bytes store 10400, and 10400 / 100 is
  // 104.
  if (info.height <= 0) return allocated_pitch_;
  return info.image_size / static_cast<uint32_t>(info.height);
}

void PageBitmap::WhitenRows(int32_t first, int32_t end) {
  first = std::clamp(first, 0, allocated_height_);
  // Clamping against `first` makes a reversed range empty: 5 and 3 become 5 and 5, and nothing is
  // written. The rows lie back to back, so one memset covers the range.
  end = std::clamp(end, first, allocated_height_);
  std::memset(row(first), LayoutOf(kind_).white, static_cast<size_t>(end - first) * allocated_pitch_);
}

void PageBitmap::WhitenPadding(int32_t first, int32_t end, size_t used) {
  // Without this return the unsigned subtraction below would wrap round. With a pitch of 32 and 30
  // bytes used, bytes 30 and 31 of each row are whitened.
  if (used >= allocated_pitch_) return;
  first = std::clamp(first, 0, allocated_height_);
  end = std::clamp(end, first, allocated_height_);
  for (int32_t y = first; y < end; ++y) std::memset(row(y) + used, LayoutOf(kind_).white, allocated_pitch_ - used);
}

void PageBitmap::SetHeight(int32_t rows) {
  if (rows < 0) rows = 0;
  if (rows > allocated_height_) rows = allocated_height_;
  BitmapInfoHeader info;
  std::memcpy(&info, block_.get() + kInfoOffset, sizeof info);
  info.height = rows;
  // Fits 32 bits, because Create refused any bitmap whose full height would not. Height and image
  // size must change together, or pitch would give a wrong row length.
  info.image_size = static_cast<uint32_t>(static_cast<uint64_t>(rows) * allocated_pitch_);
  std::memcpy(block_.get() + kInfoOffset, &info, sizeof info);
}

}  // namespace twl::unidrv
