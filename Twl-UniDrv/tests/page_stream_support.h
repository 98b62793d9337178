// Helpers of the page stream's tests: a spool writer that keeps every write,
// pictures handed over in bands as the core driver renders them, settings
// records, and the command bytes a page is expected to hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "Twl-UniDrv/page_raster.h"
#include "Twl-UniDrv/spool_writer.h"
#include "common/driver_settings.h"

namespace twl::unidrv::test_support {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class RecordingSpool final : public SpoolWriter {
 public:
  bool Write(std::span<const uint8_t> bytes) override {
    writes.emplace_back(bytes.begin(), bytes.end());
    return !refuse;
  }
  Bytes All() const {
    Bytes all;
    for (const Bytes& w : writes) all.insert(all.end(), w.begin(), w.end());
    return all;
  }
  std::vector<Bytes> writes;
  bool refuse = false;
};

// A picture as the core driver renders it: rows from the top, three bytes a
// pixel (red, green, blue).
struct Picture {
  Picture(int32_t w, int32_t h, uint8_t fill = 0xFF)
      : width(w),
        height(h),
        pitch((static_cast<size_t>(w) * 24 + 31) / 32 * 4),
        bits(pitch * static_cast<size_t>(h), fill) {}
  uint8_t* pixel(int32_t x, int32_t y) {
    return bits.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 3;
  }
  void Set(int32_t x, int32_t y, uint8_t b0, uint8_t b1, uint8_t b2) {
    uint8_t* p = pixel(x, y);
    p[0] = b0;
    p[1] = b1;
    p[2] = b2;
  }
  void Grey(int32_t x, int32_t y, uint8_t value) { Set(x, y, value, value, value); }
  void Black(int32_t x, int32_t y) { Grey(x, y, 0); }
  BandImage Band(int32_t first_row, int32_t rows) const {
    BandImage band;
    band.bits = bits.data() + static_cast<size_t>(first_row) * pitch;
    band.width = width;
    band.height = rows;
    return band;
  }
  int32_t width, height;
  size_t pitch;
  Bytes bits;
};

// Hands `picture` to the raster in bands of `band_rows` rows. True when every band was taken.
inline bool FeedBands(PageRaster& raster, const Picture& picture, int32_t band_rows) {
  bool taken = true;
  for (int32_t y = 0; y < picture.height; y += band_rows) {
    taken = raster.TakeBand(picture.Band(y, std::min(band_rows, picture.height - y))) && taken;
  }
  return taken;
}

// The settings of a freshly installed printer (the driver INI defaults).
inline DriverSettings DefaultSettings() {
  DriverSettings s{};
  s.Size = kDriverSettingsSize;
  s.Version = kDriverSettingsVersion;
  s.PrintSpeed = 130;
  const uint16_t black[] = {90, 80, 50};
  const uint16_t white[] = {10, 0, 0};
  const int32_t brightness[] = {0, -20, 0};
  for (int i = 0; i < 3; ++i) {
    s.Gsc2MonBlackLevel[i] = black[i];
    s.Gsc2MonWhiteLevel[i] = white[i];
    s.Gsc2MonBrightness[i] = brightness[i];
  }
  s.PresentationTimeout = 30;
  return s;
}

inline DebugSettings NoDumps() {
  DebugSettings d{};
  d.Size = kDebugSettingsSize;
  d.Version = kDebugSettingsVersion;
  return d;
}

inline void SetText(char (&field)[kEscapeCmdCapacity], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
}

// Expected command bytes.
inline Bytes PageStart(int8_t density, uint16_t speed) {
  Bytes b = {0x1B, 0xF0, 0x05, 0x01, static_cast<uint8_t>(density)};
  const auto high = static_cast<uint8_t>(speed >> 8);
  const auto low = static_cast<uint8_t>(speed);
  if (speed > 250) return b + Bytes{0x1B, 0xF0, 0x01, 0x02, high, low};
  return b + Bytes{0x1B, 0xF0, 0x01, 0x01, static_cast<uint8_t>(speed), 0x00};
}
inline Bytes DotLine(const Bytes& row) {
  Bytes b = {0x1B, 0xF0, 0x02, static_cast<uint8_t>(row.size())};
  return b + row;
}
inline Bytes PackedLine(const Bytes& payload) {
  Bytes b = {0x1B, 0xF0, 0x03, static_cast<uint8_t>(payload.size())};
  return b + payload;
}
inline Bytes Repeat(uint8_t lines) { return {0x1B, 0xF0, 0x04, 0x01, lines}; }
inline Bytes PageEnd(bool form_feed, uint8_t cut, uint8_t timeout = 30, uint8_t capacity = 0) {
  Bytes b(10, 0x00);
  if (form_feed) b.push_back(0x0C);
  return b + Bytes{0x1B, 0xF0, 0x06, 0x01, cut, 0x1B, 0xF0, 0x10, 0x04, 0x04, timeout, capacity, 0x00};
}
inline Bytes DocumentEnd(uint8_t timeout = 30, uint8_t capacity = 0) {
  return {0x1B, 0xF0, 0x10, 0x04, 0x01, timeout, capacity, 0x00};
}

}  // namespace twl::unidrv::test_support
