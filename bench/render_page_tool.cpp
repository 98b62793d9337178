// render_page_tool IN.ppm OUT.prn
//
// Prints a picture the way the rendering plug-in prints a page, as a whole
// process for the side-by-side comparison (compare_render.sh): reads a binary
// PPM picture (P6, at most 255 per channel), hands it over in bands as the
// core driver would, converts it with the settings of a freshly installed
// printer (correction rendering) and writes the page's complete command
// stream: density, speed, dot lines, page end, cut and presenter commands.
//
// The picture is read a band at a time into one small buffer, which is where
// the core driver's bands would lie, so that the process holds the picture
// only once more: in the page raster. Reading costs less than mapping the
// file, whose every few pages fault on their own.
//
// A bench program: it is linked statically (see bench/CMakeLists.txt).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bench/render_page_common.h"

namespace {

// A file read through a small buffer for its header, and straight into the
// caller's memory for the pixels. Closed when destroyed.
class InputFile {
 public:
  explicit InputFile(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {}
  ~InputFile() {
    if (fd_ >= 0) close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool ok() const { return fd_ >= 0; }

  // The next byte, or nothing at the end of the file or on an error.
  std::optional<uint8_t> Peek() {
    if (next_ == end_ && !Refill()) return std::nullopt;
    return buffer_[next_];
  }
  void Skip() { ++next_; }

  // Bytes from here to the end of the file, or nothing when the system
  // cannot tell (a pipe).
  std::optional<uint64_t> BytesLeft() const {
    struct stat info {};
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || at < 0 || info.st_size < at) return std::nullopt;
    return static_cast<uint64_t>(info.st_size - at) + (end_ - next_);
  }

  // Fills `target` with the next `size` bytes; false when the file ends
  // first or cannot be read.
  bool ReadExactly(uint8_t* target, size_t size) {
    const size_t buffered = std::min(size, end_ - next_);
    std::memcpy(target, buffer_.data() + next_, buffered);
    next_ += buffered;
    for (size_t done = buffered; done < size;) {
      const ssize_t n = read(fd_, target + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  bool Refill() {
    ssize_t n;
    do {
      n = read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    next_ = 0;
    end_ = n > 0 ? static_cast<size_t>(n) : 0;
    return end_ > 0;
  }

  int fd_;
  // A header is a few dozen bytes; pixels past it come along in the same read.
  std::array<uint8_t, 512> buffer_{};
  size_t next_ = 0;
  size_t end_ = 0;
};

// Rows of a band: a band of a ticket page then takes 30 KB, which stays in the
// processor's caches while the raster copies it.
constexpr int32_t kBandRows = 16;

struct PpmHeader {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t maxval = 0;
};

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the next header number of a PPM, skipping blanks and comments.
std::optional<uint32_t> HeaderNumber(InputFile& in) {
  for (auto c = in.Peek(); c && (IsBlank(*c) || *c == '#'); c = in.Peek()) {
    if (*c == '#') {
      for (c = in.Peek(); c && *c != '\n'; c = in.Peek()) in.Skip();
    } else {
      in.Skip();
    }
  }
  uint64_t value = 0;
  size_t digits = 0;
  for (auto c = in.Peek(); c && *c >= '0' && *c <= '9' && digits < 10; c = in.Peek()) {
    value = value * 10 + static_cast<uint64_t>(*c - '0');
    ++digits;
    in.Skip();
  }
  if (digits == 0 || value > 0x7FFFFFFF) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// Reads the header up to the first pixel byte.
std::optional<PpmHeader> ReadPpmHeader(InputFile& in, std::string& error) {
  uint8_t magic[2];
  if (!in.ReadExactly(magic, 2) || magic[0] != 'P' || magic[1] != '6') {
    error = "not a binary PPM picture (P6)";
    return std::nullopt;
  }
  const auto width = HeaderNumber(in);
  const auto height = HeaderNumber(in);
  const auto maxval = HeaderNumber(in);
  const auto blank = in.Peek();  // the single blank after the maximum
  if (!width || !height || !maxval || *width == 0 || *height == 0 || *maxval == 0 || *maxval > 255 || !blank ||
      !IsBlank(*blank)) {
    error = "bad PPM header (sizes, or a channel maximum above 255)";
    return std::nullopt;
  }
  in.Skip();
  // Before anything the size of the picture is allocated.
  const auto left = in.BytesLeft();
  if (left && uint64_t{*width} * *height > *left / 3) {
    error = "the PPM picture is cut short";
    return std::nullopt;
  }
  return PpmHeader{static_cast<int32_t>(*width), static_cast<int32_t>(*height), *maxval};
}

// Hands the picture over in bands of `band_rows` rows, red, green, blue as
// the core driver renders them, rows at the 32-bit pitch: each band read
// into the same buffer, its rows spread to the pitch and its values scaled
// to full range where the file's are not. False (with `error`) when the
// picture is cut short or the raster refuses a band.
bool FeedBands(twl::unidrv::PageRaster& raster, InputFile& in, const PpmHeader& picture, int32_t band_rows,
               std::string& error) {
  const size_t row_bytes = static_cast<size_t>(picture.width) * 3;
  const size_t pitch = (row_bytes + 3) / 4 * 4;
  std::vector<uint8_t> band;
  try {
    band.resize(pitch * static_cast<size_t>(band_rows));
  } catch (const std::bad_alloc&) {
    error = "the page is too large to hold";
    return false;
  }
  uint8_t scale[256];
  for (uint32_t v = 0; v < 256; ++v) scale[v] = static_cast<uint8_t>(std::min<uint32_t>(v, picture.maxval) * 255 / picture.maxval);
  bool taken = true;
  for (int32_t y = 0; y < picture.height; y += band_rows) {
    const int32_t rows = std::min(band_rows, picture.height - y);
    if (!in.ReadExactly(band.data(), row_bytes * static_cast<size_t>(rows))) {
      error = "the PPM picture is cut short";
      return false;
    }
    if (pitch != row_bytes) {
      // From the last row up, so that no row is overwritten before it moves.
      for (int32_t r = rows - 1; r > 0; --r) {
        std::memmove(band.data() + static_cast<size_t>(r) * pitch, band.data() + static_cast<size_t>(r) * row_bytes,
                     row_bytes);
      }
    }
    if (picture.maxval != 255) {
      for (size_t i = 0; i < pitch * static_cast<size_t>(rows); ++i) band[i] = scale[band[i]];
    }
    twl::unidrv::BandImage image;
    image.bits = band.data();
    image.width = picture.width;
    image.height = rows;
    taken = raster.TakeBand(image) && taken;
  }
  if (!taken) error = "the page is too large to hold";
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
  InputFile input(argv[1]);
  if (!input.ok()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  std::string error;
  const auto picture = ReadPpmHeader(input, error);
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
  bool ok = FeedBands(raster, input, *picture, kBandRows, error);
  if (!ok) std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
  ok = ok && raster.EndDocument(context) == twl::unidrv::FlushOutcome::kWritten;
  ok = std::fclose(output) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "%s: the page was not written to %s\n", argv[0], argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
