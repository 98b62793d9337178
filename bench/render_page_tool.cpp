// render_page_tool IN.ppm OUT.prn
//
// Prints a picture the way the rendering plug-in prints a page, as a whole
// process for the side-by-side comparison (compare_render.sh): reads a binary
// PPM picture (P6, at most 255 per channel), hands it over in bands as the
// core driver would, converts it with the settings of a freshly installed
// printer (correction rendering) and writes the page's complete command
// stream: density, speed, dot lines, page end, cut and presenter commands.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/render_page_common.h"

namespace {

using twl::bench::BandPicture;

std::optional<std::vector<uint8_t>> ReadFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::vector<uint8_t> data;
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.insert(data.end(), chunk, chunk + n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return data;
}

// Reads the next header number of a PPM, skipping blanks and comments.
std::optional<uint32_t> HeaderNumber(const std::vector<uint8_t>& data, size_t& at) {
  while (at < data.size()) {
    if (data[at] == '#') {
      while (at < data.size() && data[at] != '\n') ++at;
    } else if (std::strchr(" \t\r\n", data[at]) != nullptr && data[at] != '\0') {
      ++at;
    } else {
      break;
    }
  }
  uint64_t value = 0;
  size_t digits = 0;
  while (at < data.size() && data[at] >= '0' && data[at] <= '9' && digits < 10) {
    value = value * 10 + (data[at++] - '0');
    ++digits;
  }
  if (digits == 0 || value > 0x7FFFFFFF) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// The picture in band order (blue, green, red), or nothing with `error` set.
std::optional<BandPicture> ParsePpm(const std::vector<uint8_t>& data, std::string& error) {
  if (data.size() < 2 || data[0] != 'P' || data[1] != '6') {
    error = "not a binary PPM picture (P6)";
    return std::nullopt;
  }
  size_t at = 2;
  const auto width = HeaderNumber(data, at);
  const auto height = HeaderNumber(data, at);
  const auto maxval = HeaderNumber(data, at);
  if (!width || !height || !maxval || *width == 0 || *height == 0 || *maxval == 0 || *maxval > 255 ||
      at >= data.size()) {
    error = "bad PPM header (sizes, or a channel maximum above 255)";
    return std::nullopt;
  }
  ++at;  // the single blank after the maximum
  const uint64_t pixels = uint64_t{*width} * *height;
  if (pixels > (data.size() - at) / 3) {
    error = "the PPM picture is cut short";
    return std::nullopt;
  }
  BandPicture picture;
  picture.Resize(static_cast<int32_t>(*width), static_cast<int32_t>(*height));
  const uint8_t* source = data.data() + at;
  for (int32_t y = 0; y < picture.height; ++y) {
    uint8_t* row = picture.Pixel(0, y);
    for (int32_t x = 0; x < picture.width; ++x, source += 3, row += 3) {
      row[0] = static_cast<uint8_t>(source[2] * 255 / *maxval);
      row[1] = static_cast<uint8_t>(source[1] * 255 / *maxval);
      row[2] = static_cast<uint8_t>(source[0] * 255 / *maxval);
    }
  }
  return picture;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& data) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  written = std::fclose(file) == 0 && written;
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.ppm OUT.prn\n", argv[0]);
    return 2;
  }
  const auto data = ReadFile(argv[1]);
  if (!data) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  std::string error;
  const auto picture = ParsePpm(*data, error);
  if (!picture) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
    return 1;
  }

  const twl::DriverSettings settings = twl::bench::InstalledSettings();
  const twl::DebugSettings debug = twl::bench::NoDumps();
  twl::bench::MemorySpool spool;
  twl::unidrv::PageRaster raster(false, picture->width, picture->height);
  const twl::unidrv::PageContext context{settings, debug, spool, ""};
  if (!twl::bench::FeedPicture(raster, *picture)) {
    std::fprintf(stderr, "%s: the page is too large to hold\n", argv[0]);
    return 1;
  }
  if (raster.EndDocument(context) != twl::unidrv::FlushOutcome::kWritten) {
    std::fprintf(stderr, "%s: the page was not written\n", argv[0]);
    return 1;
  }
  if (!WriteFile(argv[2], spool.data)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
