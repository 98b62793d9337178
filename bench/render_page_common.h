// Pages for the render benchmarks and the comparison program: an 80 mm
// ticket page as the core driver would hand it over in bands, and a spool
// writer that keeps the page's command stream in memory.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "Twl-UniDrv/page_raster.h"
#include "Twl-UniDrv/spool_writer.h"
#include "Twl-UniDrv/tests/page_stream_support.h"
#include "common/driver_settings.h"

namespace twl::bench {

inline constexpr int32_t kTicketWidth = 640;   // 80 mm at 8 dots/mm
inline constexpr int32_t kTicketHeight = 3000;  // 375 mm

// A picture as the core driver renders bands (red, green, blue), rows at the
// 32-bit pitch.
struct BandPicture {
  int32_t width = 0;
  int32_t height = 0;
  size_t pitch = 0;
  std::vector<uint8_t> bits;

  void Resize(int32_t w, int32_t h) {
    width = w;
    height = h;
    pitch = (static_cast<size_t>(w) * 24 + 31) / 32 * 4;
    bits.assign(pitch * static_cast<size_t>(h), 0xFF);
  }
  uint8_t* Pixel(int32_t x, int32_t y) {
    return bits.data() + static_cast<size_t>(y) * pitch + 3 * static_cast<size_t>(x);
  }
};

// Smooth colour gradients with noise: every pixel a different grey.
inline BandPicture PhotoPage(int32_t width = kTicketWidth, int32_t height = kTicketHeight) {
  BandPicture p;
  p.Resize(width, height);
  std::mt19937 random(1);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int noise = static_cast<int>(random() % 25) - 12;
      uint8_t* px = p.Pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        const double v = 128 + 100 * std::sin(x * 0.011 + y * 0.0043 + 2.1 * c) * std::cos(y * 0.0017 + c);
        px[c] = static_cast<uint8_t>(std::clamp(static_cast<int>(v) + noise, 0, 255));
      }
    }
  }
  return p;
}

// Lines of black text glyphs on white with blank gaps, a logo box of grey
// and a white margin at the bottom: what most tickets carry.
inline BandPicture TextPage(int32_t width = kTicketWidth, int32_t height = kTicketHeight) {
  BandPicture p;
  p.Resize(width, height);
  std::mt19937 random(2);
  for (int32_t y = 0; y < height * 9 / 10; ++y) {
    const int32_t line = y % 40;
    if (line >= 24) continue;  // the gap between text lines
    for (int32_t x = 32; x < width - 32; ++x) {
      const int32_t glyph = (x - 32) / 12;
      const bool stroke = (random() % 4 != 0) && ((x % 12) < 2 || line < 3 || line > 20 || (x + line + glyph) % 9 == 0);
      if (stroke && (glyph * 7 + y / 40) % 11 != 0) std::fill_n(p.Pixel(x, y), 3, 0);
    }
  }
  for (int32_t y = 40; y < 200; ++y)
    for (int32_t x = 400; x < 600; ++x) std::fill_n(p.Pixel(x, y), 3, static_cast<uint8_t>(160 + (x + y) % 40));
  return p;
}

// Hands `picture` to `raster` in bands of `band_rows` rows, as the core driver does.
inline bool FeedPicture(unidrv::PageRaster& raster, const BandPicture& picture, int32_t band_rows = 128) {
  bool taken = true;
  for (int32_t y = 0; y < picture.height; y += band_rows) {
    unidrv::BandImage band;
    band.bits = picture.bits.data() + static_cast<size_t>(y) * picture.pitch;
    band.width = picture.width;
    band.height = std::min(band_rows, picture.height - y);
    taken = raster.TakeBand(band) && taken;
  }
  return taken;
}

class MemorySpool final : public unidrv::SpoolWriter {
 public:
  bool Write(std::span<const uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return true;
  }
  std::vector<uint8_t> data;
};

// The settings of a freshly installed printer (the driver INI defaults), with
// the full cut at the page end that a ticket printer is set up with.
inline DriverSettings InstalledSettings() {
  DriverSettings s = unidrv::test_support::DefaultSettings();
  s.CutterControlEndOfPage = 2;
  return s;
}

using unidrv::test_support::NoDumps;

}  // namespace twl::bench
