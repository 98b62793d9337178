/*
 * Turns a caller's top-down picture into a bottom-up bitmap file, either in memory or straight to
 * disk. Both entry points first call MakePlan, which checks the picture and fixes the sizes and
 * palette in a Plan. Headers and StoredRow rely on that Plan and check nothing themselves, so they
 * must not run on a picture MakePlan refused. EncodeBmp gathers headers and rows in one vector,
 * while WriteBmp sends them one row at a time through a FileReplacement.
 */
#include "platform/imaging/bmp_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/core/last_error.h"
#include "platform/imaging/file_replacement.h"

namespace platform::imaging {
namespace {

constexpr size_t kHeadersSize = 14 + 40;
// The header's height is a signed 32-bit number whose sign gives the row order, so a larger value
// would read as negative, meaning top row first.
constexpr uint32_t kMaxSide = 0x7FFFFFFFu;

// The layout of one file, worked out and checked before a byte is written.
struct Plan {
  uint64_t pitch = 0;
  uint64_t row_bytes = 0;  // bytes of one row in the caller's data
  std::vector<Bgra> palette;
  uint64_t file_size = 0;
};

std::vector<Bgra> DefaultPalette(uint32_t bits) {
  if (bits == 1) return {Bgra{255, 255, 255, 0}, Bgra{0, 0, 0, 0}};
  std::vector<Bgra> greys(256);
  for (int i = 0; i < 256; ++i) {
    const auto grey = static_cast<uint8_t>(i);
    greys[static_cast<size_t>(i)] = Bgra{grey, grey, grey, 0};
  }
  return greys;
}

bool MakePlan(const BmpPicture& picture, Plan& plan) {
  const uint32_t bits = picture.bits_per_pixel;
  if (picture.width == 0 || picture.height == 0 || picture.width > kMaxSide || picture.height > kMaxSide ||
      (bits != 1 && bits != 8 && bits != 24)) {
    return false;
  }
  // Both sizes are worked out in 64 bits because width times bits can pass 32 bits. Five 24-bit
  // pixels take 15 row bytes and a pitch of 16.
  plan.pitch = BmpRowPitch(picture.width, bits);
  plan.row_bytes = (uint64_t{picture.width} * bits + 7) / 8;
  if (picture.stride < plan.row_bytes) return false;
  // Rows before the last take a whole stride each; computed so that no
  // product can wrap.
  const uint64_t rows_before_last = picture.height - 1;
  if (rows_before_last != 0 && picture.stride > (UINT64_MAX - plan.row_bytes) / rows_before_last) return false;
  // With 3 rows, a stride of 8 and 5 row bytes, 2 * 8 + 5 = 21 bytes are enough.
  if (picture.data.size() < picture.stride * rows_before_last + plan.row_bytes) return false;
  if (bits <= 8) {
    const size_t most = size_t{1} << bits;
    if (picture.palette.size() > most) return false;
    if (picture.palette.empty()) {
      plan.palette = DefaultPalette(bits);
    } else {
      plan.palette.assign(picture.palette.begin(), picture.palette.end());
    }
  }
  // Cannot wrap: even with both sides at their limit the sum stays below 2^64. The file size field
  // has 32 bits, hence the bound that follows, which also makes the size casts in Headers
  // lossless.
  plan.file_size = kHeadersSize + 4 * plan.palette.size() + plan.pitch * picture.height;
  return plan.file_size <= UINT32_MAX;
}

void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// File header, information header and palette.
std::vector<uint8_t> Headers(const BmpPicture& picture, const Plan& plan) {
  // Zero filling supplies the fields not set below, such as the reserved bytes at 6 and the
  // resolution at 38.
  std::vector<uint8_t> bytes(kHeadersSize + 4 * plan.palette.size(), 0);
  uint8_t* h = bytes.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<uint32_t>(plan.file_size));
  // Offset of the pixels: 54 without a palette, 62 with 2 entries, 1078 with 256.
  Put32(h + 10, static_cast<uint32_t>(bytes.size()));
  Put32(h + 14, 40);
  Put32(h + 18, picture.width);
  Put32(h + 22, picture.height);  // positive: the bottom row is stored first
  Put16(h + 26, 1);
  Put16(h + 28, picture.bits_per_pixel);
  Put32(h + 30, 0);  // no compression
  Put32(h + 34, static_cast<uint32_t>(plan.pitch * picture.height));
  Put32(h + 46, static_cast<uint32_t>(plan.palette.size()));
  for (size_t i = 0; i < plan.palette.size(); ++i) {
    uint8_t* entry = h + kHeadersSize + 4 * i;
    entry[0] = plan.palette[i].blue;
    entry[1] = plan.palette[i].green;
    entry[2] = plan.palette[i].red;
    entry[3] = 0;  // reserved
  }
  return bytes;
}

// Stored row `stored` (0 = bottom) into `out`, `pitch` bytes with zero
// padding; bits past the width in a 1-bit row are cleared.
void StoredRow(const BmpPicture& picture, const Plan& plan, uint32_t stored, uint8_t* out) {
  const uint32_t y = picture.height - 1 - stored;
  const uint8_t* in = picture.data.data() + y * picture.stride;
  std::memcpy(out, in, plan.row_bytes);
  std::memset(out + plan.row_bytes, 0, plan.pitch - plan.row_bytes);
  // Ten 1-bit pixels take 2 bytes with 6 bits spare, so the mask 0xC0 keeps the two leftmost bits
  // of the last byte. At 8 and 24 bits nothing is spare.
  const uint32_t spare = static_cast<uint32_t>(plan.row_bytes * 8 - uint64_t{picture.width} * picture.bits_per_pixel);
  if (spare != 0) out[plan.row_bytes - 1] &= static_cast<uint8_t>(0xFF << spare);
}

}  // namespace

uint64_t BmpRowPitch(uint32_t width, uint32_t bits_per_pixel) {
  return (uint64_t{width} * bits_per_pixel + 31) / 32 * 4;
}

std::optional<std::vector<uint8_t>> EncodeBmp(const BmpPicture& picture) {
  Plan plan;
  if (!MakePlan(picture, plan)) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  try {
    std::vector<uint8_t> bytes = Headers(picture, plan);
    const size_t pixels_at = bytes.size();
    bytes.resize(static_cast<size_t>(plan.file_size));
    for (uint32_t stored = 0; stored < picture.height; ++stored) {
      StoredRow(picture, plan, stored, bytes.data() + pixels_at + stored * plan.pitch);
    }
    return bytes;
  } catch (const std::bad_alloc&) {
    SetLastError(kErrorNotEnoughMemory);
    return std::nullopt;
  }
}

bool WriteBmp(const std::filesystem::path& path, const BmpPicture& picture) {
  Plan plan;
  if (!MakePlan(picture, plan)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // Both buffers are allocated before the temporary file is created, so running out of memory here
  // touches nothing on disk.
  std::vector<uint8_t> headers;
  std::vector<uint8_t> row;
  try {
    headers = Headers(picture, plan);
    row.resize(static_cast<size_t>(plan.pitch));
  } catch (const std::bad_alloc&) {
    SetLastError(kErrorNotEnoughMemory);
    return false;
  }
  FileReplacement replacement(path);
  if (replacement.file() == nullptr) {
    SetLastError(replacement.error());
    return false;
  }
  // Row by row, so a large picture never needs a second copy in memory.
  bool written = std::fwrite(headers.data(), 1, headers.size(), replacement.file()) == headers.size();
  for (uint32_t stored = 0; written && stored < picture.height; ++stored) {
    StoredRow(picture, plan, stored, row.data());
    written = std::fwrite(row.data(), 1, row.size(), replacement.file()) == row.size();
  }
  // Called after a failed write too, because Commit closes the file and sets the error that is
  // read next.
  if (replacement.Commit(written)) return true;
  SetLastError(replacement.error());
  return false;
}

}  // namespace platform::imaging
