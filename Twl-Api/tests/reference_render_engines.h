// The render engines written the plain way, one pixel at a time with the
// arithmetic spelled out and nothing precomputed: the oracle that the fast
// engines must match bit for bit. Test code only; its generator is its own
// (starting at 1 like every thread's), so it never disturbs the engines'.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Twl-Api/render_engines.h"

namespace twl::render::reference {

// Turns colour pixels into grey, and grey into one-bit dots. ColourToGrey fills a grey raster,
// which Correction, Randomized or Form reads row by row on a darkness scale where 100 is black. In
// all three the white level is tested before the black one, and brightness and contrast count just
// between them. Correction also rewrites the grey as it goes, so later pixels see earlier errors,
// while Randomized advances the caller's Generator. Dots are set but never cleared, so the dot
// raster must start zeroed.
struct Raster {
  uint8_t* data;
  size_t pitch;
  uint8_t& at(int x, int y) const { return data[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)]; }
};

// Needs at least two levels. Grey beyond the top goes negative: 255 at 101 levels gives -155.
inline int Darkness(int g, int levels) { return 100 - g * 100 / (levels - 1); }

// Computed in 64 bits because an extreme contrast times 100 overflows an int. The result is
// unclamped; each caller clamps to its own range.
inline int64_t Adjust(int v, const EngineLevels& l) {
  int64_t adj = 0;
  if (l.contrast < 0) adj = int64_t{v} * l.contrast / 100;
  if (l.contrast > 0) adj = int64_t{100 - v} * l.contrast / 100;
  return v + adj + l.brightness;
}

// The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
inline void SetDot(uint8_t* dots, size_t pitch, int x, int y) {
  dots[static_cast<size_t>(y) * pitch + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(1 << (7 - x % 8));
}

inline void ColourToGrey(const uint8_t* colour, size_t colour_pitch, int bits_per_pixel, uint8_t* grey,
                         size_t grey_pitch, int levels, int width, int height, const ChannelAdjustments& a) {
  auto adjust = [](int c, int64_t adjustment) {
    int64_t r = c;
    // Scaling by c, or by 255 - c when brightening, keeps adjustments within -255..255 inside a
    // byte; larger ones can wrap in the cast.
    if (adjustment < 0) r = c + adjustment * c / 255;
    if (adjustment > 0) r = c + adjustment * (255 - c) / 255;
    return static_cast<uint8_t>(r);
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = colour + static_cast<size_t>(y) * colour_pitch + static_cast<size_t>(x * bits_per_pixel / 8);
      const int blue = adjust(p[0], a.blue);
      const int green = adjust(p[1], a.green);
      const int red = adjust(p[2], a.red);
      // Averaging first affects the result: a channel sum of 8 at 101 levels gives 2 * 100 / 255 =
      // 0, where one combined division would give 1.
      grey[static_cast<size_t>(y) * grey_pitch + static_cast<size_t>(x)] =
          static_cast<uint8_t>((levels - 1) * ((blue + green + red) / 3) / 255);
    }
  }
}

inline void Correction(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch, int width,
                       int height, const EngineLevels& l) {
  const Raster g{grey, grey_pitch};
  const int top = levels - 1;
  const int gb = (100 - l.black) * top / 100;
  const int gw = (100 - l.white) * top / 100;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v = Darkness(g.at(x, y), levels);
      int vp;
      if (v <= l.white) {
        vp = 0;
      } else if (v >= l.black) {
        vp = 100;
      } else if (l.brightness != 0 || l.contrast != 0) {
        vp = static_cast<int>(std::clamp<int64_t>(Adjust(v, l), 0, 100));
      } else {
        vp = v;
      }
      // The 100-step scale can shift even an unadjusted grey: 128 of 256 levels becomes darkness
      // 50, then 127.
      const int a = (100 - vp) * top / 100;
      g.at(x, y) = static_cast<uint8_t>(a);
      const bool dot = a <= levels / 2;
      if (dot) SetDot(dots, dot_pitch, x, y);
      // At 101 levels, black 90 and white 10 give targets 10 and 90; grey 60 gets no dot and
      // spreads 60 - 90 = -30.
      if (gb < a && a < gw) {
        const int e = a - (dot ? gb : gw);
        if (e != 0) {
          const struct { int dx, dy, k; } shares[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
          for (const auto& s : shares) {
            const int nx = x + s.dx;
            const int ny = y + s.dy;
            if (nx < 0 || nx >= width || ny >= height) continue;
            const int current = g.at(nx, ny);
            if (current >= top) continue;
            // Division truncates toward zero, unlike a shift: (7 * -30 + 8) / 16 is -12, not -13.
            g.at(nx, ny) = static_cast<uint8_t>(std::clamp(current + (s.k * e + 8) / 16, 0, top));
          }
        }
      }
    }
  }
}

// One draw of the reference's own generator.
struct Generator {
  uint32_t state = 1;
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

// Pixels decided by the levels draw nothing, so how far the generator advances depends on the
// picture.
inline bool RandomDot(int v, const EngineLevels& l, Generator& random) {
  if (v <= l.white) return false;
  if (v >= l.black) return true;
  const int vp = static_cast<int>(std::clamp<int64_t>(Adjust(v, l), 1, 99));
  return random.Next() < vp * 32767 / 100;
}

inline void Randomized(const uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                       int width, int height, const EngineLevels& l, Generator& random) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v = Darkness(grey[static_cast<size_t>(y) * grey_pitch + static_cast<size_t>(x)], levels);
      if (reference::RandomDot(v, l, random)) SetDot(dots, dot_pitch, x, y);
    }
  }
}

inline bool PatternHolds(int level, int x, int y) {
  if (level >= 70) return x % 2 == y % 2;
  if (level >= 60) return (x % 2 == 0 && y % 2 == 0) || (x % 4 == 1 && y % 4 == 3) || (x % 4 == 3 && y % 4 == 1);
  if (level >= 50) return x % 2 == 0 && y % 2 == 0;
  if (level >= 40) return x % 3 == 0 && y % 3 == 0;
  if (level >= 30) return x % 4 == 0 && y % 4 == 0;
  if (level >= 20) return x % 5 == 0 && y % 5 == 0;
  if (level >= 10) return x % 6 == 0 && y % 6 == 0;
  return x % 7 == 0 && y % 7 == 0;
}

inline bool PatternDot(int v, int m, int x, int y, const EngineLevels& l) {
  if (v <= l.white) return false;
  if (v >= l.black) return true;
  // A neighbour at the black level suppresses this lighter pixel, leaving a white rim; 0xFFFF
  // switches the test off.
  if (m != 0xFFFF && m >= l.black) return false;
  const int vp = static_cast<int>(std::clamp<int64_t>(Adjust(v, l), 1, 99));
  if (vp <= 80) return PatternHolds(vp, x, y);
  // Above 80 the sparse grids become holes: 95 leaves white where pattern 15 holds, one pixel in
  // 36.
  return !PatternHolds(vp - 80, x, y);
}

inline void Form(const uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch, int width,
                 int height, const EngineLevels& l) {
  auto at = [&](int x, int y) { return grey[static_cast<size_t>(y) * grey_pitch + static_cast<size_t>(x)]; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v = Darkness(at(x, y), levels);
      // The neighbourhood can only take a dot away, so a pixel without one here skips the window
      // scan.
      if (!reference::PatternDot(v, 0xFFFF, x, y, l)) continue;
      int gmin = 255;
      for (int wy = y - 3; wy <= y + 3; ++wy) {
        for (int wx = x - 3; wx <= x + 3; ++wx) {
          if (wx >= 0 && wx < width && wy >= 0 && wy < height) gmin = std::min<int>(gmin, at(wx, wy));
        }
      }
      const int m = 100 - gmin * 100 / (levels - 1);
      if (reference::PatternDot(v, m, x, y, l)) SetDot(dots, dot_pitch, x, y);
    }
  }
}

}  // namespace twl::render::reference
