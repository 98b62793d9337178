// render_page_tool IN.ppm OUT.prn
//
// Prints a picture the way the rendering plug-in prints a page, as a whole
// process for the side-by-side comparison (compare_render.sh): reads a binary
// PPM picture (P6, at most 255 per channel), hands it over in bands as the
// core driver would, converts it with the settings of a freshly installed
// printer (correction rendering) and writes the page's complete command
// stream: density, speed, dot lines, page end, cut and presenter commands.
//
// The picture is mapped rather than read and its rows serve as the bands, so
// that the process holds the picture only once more: in the page raster.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/render_page_common.h"

namespace {

// A file mapped for reading; unmapped when destroyed.
class MappedFile {
 public:
  explicit MappedFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
      void* data = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (data != MAP_FAILED) {
        data_ = static_cast<const uint8_t*>(data);
        size_ = static_cast<size_t>(info.st_size);
      }
    }
    close(fd);
  }
  ~MappedFile() {
    if (data_ != nullptr) munmap(const_cast<uint8_t*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return data_ != nullptr; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

struct PpmPicture {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t maxval = 0;
  const uint8_t* pixels = nullptr;  // height rows of 3 * width bytes, red first
};

// Reads the next header number of a PPM, skipping blanks and comments.
std::optional<uint32_t> HeaderNumber(const uint8_t* data, size_t size, size_t& at) {
  while (at < size) {
    if (data[at] == '#') {
      while (at < size && data[at] != '\n') ++at;
    } else if (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n') {
      ++at;
    } else {
      break;
    }
  }
  uint64_t value = 0;
  size_t digits = 0;
  while (at < size && data[at] >= '0' && data[at] <= '9' && digits < 10) {
    value = value * 10 + static_cast<uint64_t>(data[at++] - '0');
    ++digits;
  }
  if (digits == 0 || value > 0x7FFFFFFF) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<PpmPicture> ParsePpm(const MappedFile& file, std::string& error) {
  const uint8_t* data = file.data();
  const size_t size = file.size();
  if (size < 2 || data[0] != 'P' || data[1] != '6') {
    error = "not a binary PPM picture (P6)";
    return std::nullopt;
  }
  size_t at = 2;
  const auto width = HeaderNumber(data, size, at);
  const auto height = HeaderNumber(data, size, at);
  const auto maxval = HeaderNumber(data, size, at);
  if (!width || !height || !maxval || *width == 0 || *height == 0 || *maxval == 0 || *maxval > 255 || at >= size) {
    error = "bad PPM header (sizes, or a channel maximum above 255)";
    return std::nullopt;
  }
  ++at;  // the single blank after the maximum
  if (uint64_t{*width} * *height > (size - at) / 3) {
    error = "the PPM picture is cut short";
    return std::nullopt;
  }
  return PpmPicture{static_cast<int32_t>(*width), static_cast<int32_t>(*height), *maxval, data + at};
}

// Hands the picture over in bands of `band_rows` rows, red, green, blue as
// the core driver renders them, rows at the 32-bit pitch: straight from the
// mapped file when its rows already have that pitch and full range, else
// made one band at a time in the same buffer.
bool FeedBands(twl::unidrv::PageRaster& raster, const PpmPicture& picture, int32_t band_rows) {
  const size_t row_bytes = static_cast<size_t>(picture.width) * 3;
  const size_t pitch = (row_bytes + 3) / 4 * 4;
  const bool direct = pitch == row_bytes && picture.maxval == 255;
  std::vector<uint8_t> band(direct ? 0 : pitch * static_cast<size_t>(band_rows));
  uint8_t scale[256];
  for (uint32_t v = 0; v < 256; ++v) scale[v] = static_cast<uint8_t>(std::min<uint32_t>(v, picture.maxval) * 255 / picture.maxval);
  bool taken = true;
  for (int32_t y = 0; y < picture.height; y += band_rows) {
    const int32_t rows = std::min(band_rows, picture.height - y);
    const uint8_t* first = picture.pixels + static_cast<size_t>(y) * row_bytes;
    if (!direct) {
      for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* source = first + static_cast<size_t>(r) * row_bytes;
        uint8_t* target = band.data() + static_cast<size_t>(r) * pitch;
        for (size_t i = 0; i < row_bytes; ++i) target[i] = scale[source[i]];
      }
      first = band.data();
    }
    twl::unidrv::BandImage image;
    image.bits = first;
    image.width = picture.width;
    image.height = rows;
    taken = raster.TakeBand(image) && taken;
  }
  return taken;
}

// The spool data goes straight into the output file.
class FileSpool final : public twl::unidrv::SpoolWriter {
 public:
  explicit FileSpool(std::FILE* file) : file_(file) {}
  bool Write(std::span<const uint8_t> bytes) override {
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  }

 private:
  std::FILE* file_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.ppm OUT.prn\n", argv[0]);
    return 2;
  }
  const MappedFile input(argv[1]);
  if (!input.ok()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  std::string error;
  const auto picture = ParsePpm(input, error);
  if (!picture) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
    return 1;
  }
  std::FILE* output = std::fopen(argv[2], "wb");
  if (output == nullptr) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }

  const twl::DriverSettings settings = twl::bench::InstalledSettings();
  const twl::DebugSettings debug = twl::bench::NoDumps();
  FileSpool spool(output);
  twl::unidrv::PageRaster raster(false, picture->width, picture->height);
  const twl::unidrv::PageContext context{settings, debug, spool, ""};
  bool ok = FeedBands(raster, *picture, 128);
  if (!ok) std::fprintf(stderr, "%s: the page is too large to hold\n", argv[0]);
  ok = ok && raster.EndDocument(context) == twl::unidrv::FlushOutcome::kWritten;
  ok = std::fclose(output) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "%s: the page was not written to %s\n", argv[0], argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
