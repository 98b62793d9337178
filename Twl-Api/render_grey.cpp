// Colour to grey: each channel adjusted, the three averaged and scaled to the
// grey levels. Rows are converted by vectorised kernels; adjustments too
// large for 32-bit arithmetic go through a table per channel.
#include <cstdlib>

#include "Twl-Api/render_kernels.h"

namespace twl::render {
namespace {

using namespace internal;

// Works in 64 bits because a may be any int32_t, whose product with 255 can pass 32 bits. A
// negative a scales c towards 0, a positive one moves it towards 255, and the division drops the
// fraction: c = 100 gives 130 for a = 50 (7750 / 255 = 30) and 81 for a = -50 (-5000 / 255 = -19).
uint8_t AdjustChannel(int c, int64_t a) {
  int64_t adjusted = c;
  if (a < 0) {
    adjusted = c + a * c / 255;
  } else if (a > 0) {
    adjusted = c + a * (255 - c) / 255;
  }
  // Beyond 100 percent the value can leave 0..255, and it wraps instead of saturating: c = 100
  // with a = 300 gives 282, stored as 26.
  return static_cast<uint8_t>(adjusted);  // truncated to 8 bits
}

// Adjustments up to this size keep the arithmetic within 32 bits.
constexpr int32_t kMaxVectorAdjustment = 8'000'000;

TWL_VECTOR_KERNEL
void GreyRowPlain(const uint8_t* __restrict p, int pixel_bytes, uint8_t* __restrict out, int32_t width,
                  unsigned top) {
  if (pixel_bytes == 3) {
    for (int32_t x = 0; x < width; ++x) {
      const unsigned sum = p[3 * x] + p[3 * x + 1] + p[3 * x + 2];
      // top and sum / 3 are at most 255 each, so the product is at most 65025 and the 16-bit cast
      // loses nothing, while it lets the division use narrow vector lanes. With top = 99, channels
      // 10, 20 and 30 give 1980 / 255 = 7.
      out[x] = static_cast<uint8_t>(static_cast<uint16_t>(top * (sum / 3)) / 255);
    }
  } else {
    for (int32_t x = 0; x < width; ++x) {
      const unsigned sum = p[4 * x] + p[4 * x + 1] + p[4 * x + 2];
      out[x] = static_cast<uint8_t>(static_cast<uint16_t>(top * (sum / 3)) / 255);
    }
  }
}

// One channel value adjusted by a (|a| <= kMaxVectorAdjustment), truncated to 8 bits.
inline int AdjustedChannel(int c, int a) { return static_cast<uint8_t>(c + a * (a < 0 ? c : 255 - c) / 255); }

// The pixel size is a template argument so that each loop has a constant stride; GreyRowAdjusted
// picks the instance once per row.
template <int kPixelBytes>
inline void GreyRowAdjustedOf(const uint8_t* __restrict p, uint8_t* __restrict out, int32_t width, unsigned top,
                              int red, int green, int blue) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* px = p + static_cast<ptrdiff_t>(x) * kPixelBytes;
    // Bytes come in blue, green, red order, the reverse of the parameters.
    const unsigned sum = static_cast<unsigned>(AdjustedChannel(px[0], blue) + AdjustedChannel(px[1], green) +
                                               AdjustedChannel(px[2], red));
    out[x] = static_cast<uint8_t>(top * (sum / 3) / 255);
  }
}

TWL_VECTOR_KERNEL
void GreyRowAdjusted(const uint8_t* __restrict p, int pixel_bytes, uint8_t* __restrict out, int32_t width,
                     unsigned top, int red, int green, int blue) {
  if (pixel_bytes == 3) {
    GreyRowAdjustedOf<3>(p, out, width, top, red, green, blue);
  } else {
    GreyRowAdjustedOf<4>(p, out, width, top, red, green, blue);
  }
}

// For adjustments beyond what 32 bits hold: a table per channel.
void GreyRowsByTables(const uint8_t* colour, size_t colour_pitch, int pixel_bytes, uint8_t* grey, size_t grey_pitch,
                      int levels, int32_t width, int32_t height, const ChannelAdjustments& a) {
  std::array<uint8_t, 256> red, green, blue;
  // The 64-bit divisions are done once per table entry here, not for every pixel below.
  for (int c = 0; c < 256; ++c) {
    red[c] = AdjustChannel(c, a.red);
    green[c] = AdjustChannel(c, a.green);
    blue[c] = AdjustChannel(c, a.blue);
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = colour + static_cast<size_t>(y) * colour_pitch;
    uint8_t* out = grey + static_cast<size_t>(y) * grey_pitch;
    for (int32_t x = 0; x < width; ++x, p += pixel_bytes) {
      out[x] = static_cast<uint8_t>((levels - 1) * ((blue[p[0]] + green[p[1]] + red[p[2]]) / 3) / 255);
    }
  }
}

}  // namespace

// All checks come before the first write. The three paths give the same grey values wherever more
// than one could run; they differ in cost and in the range of adjustments they can hold.
bool ColourToGrey(const uint8_t* colour, size_t colour_pitch, int bits_per_pixel, uint8_t* grey, size_t grey_pitch,
                  int levels, int32_t width, int32_t height, const ChannelAdjustments& adjustments) {
  if (bits_per_pixel != 24 && bits_per_pixel != 32) return false;
  if (colour == nullptr || !RasterArgumentsValid(grey, grey_pitch, levels, width, height)) return false;
  const size_t pixel_bytes = static_cast<size_t>(bits_per_pixel) / 8;
  if (colour_pitch < static_cast<size_t>(width) * pixel_bytes) return false;

  const int bytes = static_cast<int>(pixel_bytes);
  const auto top = static_cast<unsigned>(levels - 1);
  const ChannelAdjustments& a = adjustments;
  if (a.red == 0 && a.green == 0 && a.blue == 0) {
    for (int32_t y = 0; y < height; ++y) {
      GreyRowPlain(colour + static_cast<size_t>(y) * colour_pitch, bytes, grey + static_cast<size_t>(y) * grey_pitch,
                   width, top);
    }
  } else if (std::abs(int64_t{a.red}) <= kMaxVectorAdjustment && std::abs(int64_t{a.green}) <= kMaxVectorAdjustment &&
             std::abs(int64_t{a.blue}) <= kMaxVectorAdjustment) {
    // At the limit, 8,000,000 * 255 = 2,040,000,000 still fits an int with the channel value
    // added. The test widens first because the magnitude of the lowest int32_t does not fit 32
    // bits.
    for (int32_t y = 0; y < height; ++y) {
      GreyRowAdjusted(colour + static_cast<size_t>(y) * colour_pitch, bytes,
                      grey + static_cast<size_t>(y) * grey_pitch, width, top, a.red, a.green, a.blue);
    }
  } else {
    GreyRowsByTables(colour, colour_pitch, bytes, grey, grey_pitch, levels, width, height, a);
  }
  return true;
}

}  // namespace twl::render
