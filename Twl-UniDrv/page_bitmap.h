// The three bitmaps of a page: in-memory bitmap files (headers, palette and
// pixel rows in one block) of 24-bit colour, 8-bit grey with 101 levels, and
// 1-bit dots. The engines read their geometry from the headers, trimming a
// page changes only the headers, and a page dump writes the block as it
// stands.
//
// Every size is computed in 64 bits and checked before anything is
// allocated: a page whose bitmap the headers cannot describe, or that memory
// cannot hold, is refused. Not thread-safe; one page owns its bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace twl::unidrv {

enum class PageBitmapKind {
  kColour,  // 24 bits per pixel, starts white (all 0xFF)
  kGrey,    // 8 bits per pixel, 101 grey levels, starts white (all 0xFF)
  kDots,    // 1 bit per pixel, 1 = dot, starts white (all 0)
};

// Grey levels of the grey page bitmap: its palette size.
inline constexpr uint32_t kPageGreyPaletteSize = 101;

// Offset of the information header that a page bitmap keeps in the file
// header's size field; the engines find the information header through it.
inline constexpr uint32_t kPageBitmapHeaderOffset = 14;

// Whether a new bitmap's rows start white, or are left for the caller to
// whiten (WhitenRows, WhitenPadding) before anything reads them: a page
// whose rows are about to be overwritten need not be written twice.
enum class InitialRows { kWhite, kLeftToCaller };

class PageBitmap {
 public:
  // A bitmap of `width` x `height` pixels, or null when either is not
  // positive, the bitmap's sizes do not fit its 32-bit header fields, or no
  // memory is left.
  static std::unique_ptr<PageBitmap> Create(PageBitmapKind kind, int32_t width, int32_t height,
                                            InitialRows rows = InitialRows::kWhite);

  PageBitmap(const PageBitmap&) = delete;
  PageBitmap& operator=(const PageBitmap&) = delete;

  PageBitmapKind kind() const { return kind_; }
  uint16_t bits_per_pixel() const;
  // Geometry as the headers state it now: the height is the trimmed one, and
  // the pitch is the image size divided by that height (the allocated pitch
  // while the height is 0).
  int32_t width() const;
  int32_t height() const;
  size_t pitch() const;

  // Makes the bitmap new again for another page of the same size: the
  // headers as Create wrote them, the rows as `rows` says.
  void Reset(InitialRows rows);

  // Makes the allocated rows first .. end - 1 white, each over its whole
  // pitch; or only the bytes of each row from `used` to the pitch.
  void WhitenRows(int32_t first, int32_t end);
  void WhitenPadding(int32_t first, int32_t end, size_t used);

  // Sets the headers' height and image size to `rows` (at most the allocated
  // height); the rows beyond stay in memory.
  void SetHeight(int32_t rows);

  // The allocated rows: every row of the untrimmed height.
  uint8_t* rows() { return block_.get() + pixel_offset_; }
  const uint8_t* rows() const { return block_.get() + pixel_offset_; }
  uint8_t* row(int32_t y) { return rows() + static_cast<size_t>(y) * allocated_pitch_; }
  const uint8_t* row(int32_t y) const { return rows() + static_cast<size_t>(y) * allocated_pitch_; }

  // The whole block: headers, palette and every allocated row.
  std::span<const uint8_t> block() const { return {block_.get(), block_size_}; }

 private:
  struct FreeBlock {
    size_t size = 0;
    void operator()(uint8_t* p) const;
  };

  PageBitmap(PageBitmapKind kind, std::unique_ptr<uint8_t[], FreeBlock> block, size_t block_size,
             size_t pixel_offset, size_t pitch, int32_t height);

  PageBitmapKind kind_;
  std::unique_ptr<uint8_t[], FreeBlock> block_;
  size_t block_size_;
  size_t pixel_offset_;
  size_t allocated_pitch_;
  int32_t allocated_height_;
};

}  // namespace twl::unidrv
