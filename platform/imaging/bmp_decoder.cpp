// Device-independent bitmap files: the core header of the oldest files, the
// information header and its later, longer versions; 1, 4 and 8 bits per
// pixel with a palette (also run-length coded), 16 and 32 bits with or
// without channel masks, and 24 bits. Files that hold a JPEG or PNG picture
// inside are not decoded. The size field of the file header is never
// trusted: bitmaps written from memory blocks carry other values there.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/core/last_error.h"
#include "platform/imaging/picture_decoders.h"

namespace platform::imaging {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

enum Compression : uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitFields = 6,
};

uint16_t U16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
uint32_t U32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// What the headers say, checked against the file before any pixel is read.
struct Layout {
  uint32_t width = 0;
  uint32_t height = 0;
  bool top_down = false;
  uint32_t bits = 0;
  uint32_t compression = kRgb;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  size_t palette_offset = 0;
  size_t palette_entry_size = 4;
  size_t palette_count = 0;  // entries the file holds, at most 2^bits
  size_t pixel_offset = 0;
};

// One colour channel under a mask, widened or narrowed to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32_t channel_mask) : mask(channel_mask) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    bits = std::bit_width(mask >> shift);
  }
  uint8_t Of(uint32_t value, uint8_t absent) const {
    if (mask == 0) return absent;
    const uint32_t part = (value & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(part >> (bits - 8));
    return static_cast<uint8_t>(part * 255 / ((1u << bits) - 1));
  }
};

bool ReadLayout(std::span<const uint8_t> file, PictureBuilder& builder, Layout& layout) {
  if (file.size() < kFileHeaderSize + 4) return builder.Fail(kErrorInvalidData, "the file ends inside its headers");
  const uint32_t header_size = U32(file, kFileHeaderSize);
  const bool core = header_size == kCoreHeaderSize;
  // 64 is the longer header of one older system, laid out like the
  // information header in its first 40 bytes.
  if (!core && header_size != kInfoHeaderSize && header_size != 52 && header_size != 56 && header_size != 64 &&
      header_size != 108 && header_size != 124) {
    return builder.Fail(kErrorNotSupported, "unknown bitmap header of " + std::to_string(header_size) + " bytes");
  }
  if (file.size() < kFileHeaderSize + header_size) return builder.Fail(kErrorInvalidData, "the file ends inside its headers");
  const size_t h = kFileHeaderSize;
  int64_t height = 0;
  if (core) {
    layout.width = U16(file, h + 4);
    height = U16(file, h + 6);
    layout.bits = U16(file, h + 10);
    layout.palette_entry_size = 3;
  } else {
    const auto width = static_cast<int32_t>(U32(file, h + 4));
    if (width <= 0) return builder.Fail(kErrorInvalidData, "the width is " + std::to_string(width));
    layout.width = static_cast<uint32_t>(width);
    height = static_cast<int32_t>(U32(file, h + 8));
    layout.bits = U16(file, h + 14);
    layout.compression = U32(file, h + 16);
  }
  if (height < 0) {
    layout.top_down = true;
    height = -height;
  }
  layout.height = static_cast<uint32_t>(height);
  if (layout.width == 0 || layout.height == 0) {
    return builder.Fail(kErrorInvalidData, "the picture has a width or height of 0");
  }

  const uint32_t bits = layout.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return builder.Fail(kErrorNotSupported, "pixels of " + std::to_string(bits) + " bits are not decoded");
  }
  const uint32_t c = layout.compression;
  const bool older_system = header_size == 64;
  if (c == kJpeg || c == kPng) return builder.Fail(kErrorNotSupported, "bitmaps holding a JPEG or PNG are not decoded");
  const bool fits = c == kRgb || (c == kRle8 && bits == 8) || (c == kRle4 && bits == 4) ||
                    (!older_system && (c == kBitFields || c == kAlphaBitFields) && (bits == 16 || bits == 32));
  if (!fits) {
    return builder.Fail(kErrorNotSupported, "compression " + std::to_string(c) + " with " + std::to_string(bits) +
                                                " bits per pixel is not decoded");
  }
  if (layout.top_down && (c == kRle8 || c == kRle4)) {
    return builder.Fail(kErrorInvalidData, "a run-length coded bitmap cannot be stored top row first");
  }

  size_t after_header = h + header_size;
  if (c == kBitFields || c == kAlphaBitFields) {
    if (header_size == kInfoHeaderSize) {
      // The masks follow the short header.
      const size_t count = c == kAlphaBitFields ? 4 : 3;
      if (file.size() < after_header + 4 * count) return builder.Fail(kErrorInvalidData, "the file ends inside its colour masks");
      for (size_t i = 0; i < count; ++i) layout.masks[i] = U32(file, after_header + 4 * i);
      after_header += 4 * count;
    } else {
      for (size_t i = 0; i < 4; ++i) layout.masks[i] = (i < 3 || header_size >= 56) ? U32(file, h + 40 + 4 * i) : 0;
    }
    if (bits == 16) {
      for (uint32_t& mask : layout.masks) mask &= 0xFFFF;
    }
  } else if (bits == 16) {
    layout.masks[0] = 0x7C00;
    layout.masks[1] = 0x03E0;
    layout.masks[2] = 0x001F;
  } else if (bits == 32) {
    // The fourth byte of a plain 32-bit pixel is reserved, not alpha.
    layout.masks[0] = 0x00FF0000;
    layout.masks[1] = 0x0000FF00;
    layout.masks[2] = 0x000000FF;
  }

  layout.palette_offset = after_header;
  const uint32_t offset_field = U32(file, 10);
  if (bits <= 8) {
    size_t declared = size_t{1} << bits;
    if (!core) {
      const uint32_t used = U32(file, h + 32);
      if (used != 0 && used < declared) declared = used;
    }
    // A palette shorter than declared takes what lies before the pixels.
    size_t room = file.size() - after_header;
    if (offset_field >= after_header && offset_field <= file.size()) room = offset_field - after_header;
    layout.palette_count = std::min(declared, room / layout.palette_entry_size);
    if (layout.palette_count == 0) return builder.Fail(kErrorInvalidData, "the palette is missing");
  }
  // Writers that leave the offset at 0 put the pixels right after the palette.
  layout.pixel_offset = offset_field >= after_header
                            ? offset_field
                            : after_header + layout.palette_count * layout.palette_entry_size;
  if (layout.pixel_offset > file.size()) return builder.Fail(kErrorInvalidData, "the file ends before its pixels");
  return true;
}

void ReadPalette(std::span<const uint8_t> file, const Layout& layout, PictureBuilder& builder) {
  std::span<Bgra> palette = builder.palette();
  for (size_t i = 0; i < layout.palette_count; ++i) {
    const size_t at = layout.palette_offset + i * layout.palette_entry_size;
    palette[i] = Bgra{file[at], file[at + 1], file[at + 2], 255};
  }
}

// Uncompressed rows, padded to 32 bits; the last row may lack its padding.
bool DecodeRows(std::span<const uint8_t> file, const Layout& layout, PictureBuilder& builder) {
  const uint64_t pitch = (uint64_t{layout.width} * layout.bits + 31) / 32 * 4;
  const uint64_t last_row = (uint64_t{layout.width} * layout.bits + 7) / 8;
  const uint64_t needed = pitch * (layout.height - 1) + last_row;
  const bool indexed = layout.bits <= 8;
  if (!builder.CheckSize(layout.width, layout.height, indexed)) return false;
  // Checked before the picture is allocated, so a tiny file cannot claim a
  // large picture.
  if (needed > file.size() - layout.pixel_offset) return builder.Fail(kErrorInvalidData, "the file ends inside its pixels");
  if (!builder.Start(layout.width, layout.height, layout.bits, indexed, layout.palette_count)) return false;
  if (indexed) ReadPalette(file, layout, builder);
  const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]), alpha(layout.masks[3]);
  for (uint32_t stored = 0; stored < layout.height; ++stored) {
    const uint8_t* in = file.data() + layout.pixel_offset + stored * pitch;
    const uint32_t y = layout.top_down ? stored : layout.height - 1 - stored;
    switch (layout.bits) {
      case 1:
      case 4: {
        const uint32_t per_byte = 8 / layout.bits;
        const uint32_t mask = (1u << layout.bits) - 1;
        uint8_t* out = builder.index_row(y);
        for (uint32_t x = 0; x < layout.width; ++x) {
          const uint32_t shift = 8 - layout.bits * (x % per_byte + 1);
          out[x] = static_cast<uint8_t>((in[x / per_byte] >> shift) & mask);
        }
        break;
      }
      case 8: std::memcpy(builder.index_row(y), in, layout.width); break;
      case 24: {
        Bgra* out = builder.row(y);
        for (uint32_t x = 0; x < layout.width; ++x) out[x] = Bgra{in[3 * x], in[3 * x + 1], in[3 * x + 2], 255};
        break;
      }
      default: {
        Bgra* out = builder.row(y);
        const size_t size = layout.bits / 8;
        for (uint32_t x = 0; x < layout.width; ++x) {
          uint32_t value = in[size * x] | in[size * x + 1] << 8;
          if (size == 4) value |= static_cast<uint32_t>(in[size * x + 2]) << 16 | static_cast<uint32_t>(in[size * x + 3]) << 24;
          out[x] = Bgra{blue.Of(value, 0), green.Of(value, 0), red.Of(value, 0), alpha.Of(value, 255)};
        }
        break;
      }
    }
  }
  return true;
}

// Run-length coded indices of 8 or 4 bits, bottom row first. Pixels that a
// jump skips keep index 0.
bool DecodeRunLengths(std::span<const uint8_t> file, const Layout& layout, PictureBuilder& builder) {
  if (!builder.Start(layout.width, layout.height, layout.bits, true, layout.palette_count)) return false;
  ReadPalette(file, layout, builder);
  const bool four = layout.bits == 4;
  const std::span<const uint8_t> data = file.subspan(layout.pixel_offset);
  size_t at = 0;
  uint64_t x = 0;
  uint64_t row = 0;  // counted from the bottom
  const auto put = [&](uint8_t index) {
    if (x < layout.width && row < layout.height) builder.index_row(layout.height - 1 - row)[x] = index;
    ++x;
  };
  while (row < layout.height) {
    // A literal run's padding byte may be the one past the end.
    if (at >= data.size() || data.size() - at < 2) {
      return builder.Fail(kErrorInvalidData, "the coded pixels end before the bitmap is complete");
    }
    const uint8_t count = data[at];
    const uint8_t value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count && x < layout.width; ++i) {
        put(four ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // jump right and up
      if (data.size() - at < 2) return builder.Fail(kErrorInvalidData, "the coded pixels end inside a jump");
      x += data[at];
      row += data[at + 1];
      at += 2;
    } else {  // `value` indices as they are, padded to 16 bits
      const size_t bytes = four ? (value + 1u) / 2 : value;
      if (data.size() - at < bytes) return builder.Fail(kErrorInvalidData, "the coded pixels end inside a literal run");
      for (uint32_t i = 0; i < value; ++i) {
        const uint8_t byte = data[at + (four ? i / 2 : i)];
        put(four ? static_cast<uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
      }
      at += bytes + (bytes % 2);
    }
  }
  return true;
}

}  // namespace

bool DecodeBmp(std::span<const uint8_t> file, PictureBuilder& builder) {
  Layout layout;
  if (!ReadLayout(file, builder, layout)) return false;
  if (layout.compression == kRle8 || layout.compression == kRle4) return DecodeRunLengths(file, layout, builder);
  return DecodeRows(file, layout, builder);
}

}  // namespace platform::imaging
