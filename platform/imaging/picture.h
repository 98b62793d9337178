// Picture loading: a BMP, GIF, JPEG, PNG or TIFF file (the format is told by
// the file's first bytes, never by its name) becomes one `Picture` with its
// size, the depth the file stores a pixel in, its palette and its pixels as
// top-down rows. The tools that build printer images from pictures, image
// printing and the driver's page rendering all read pictures this way.
//
// Every file is outside input. The decoded size is checked against a limit
// before anything of that size is allocated, and a file that is truncated,
// corrupt or of an unsupported kind fails with the thread last error set and
// a message that says why; nothing of a failed load is left allocated.
//
// The functions keep no state and may be called from any thread at once; a
// `Picture` is an ordinary value that one thread at a time may use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::imaging {

enum class PictureFormat { kBmp, kGif, kJpeg, kPng, kTiff };

// "BMP", "GIF", "JPEG", "PNG" or "TIFF".
std::string_view PictureFormatName(PictureFormat format);

// The format whose signature `bytes` begin with; nothing when they begin with
// none of the five.
std::optional<PictureFormat> DetectPictureFormat(std::span<const uint8_t> bytes);

// One pixel or palette entry in the byte order of a 32-bit device-independent
// bitmap: blue, green, red, then alpha (255 opaque, 0 fully transparent; the
// colour is never premultiplied by it).
struct Bgra {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t alpha = 255;

  friend bool operator==(const Bgra&, const Bgra&) = default;
};
static_assert(sizeof(Bgra) == 4);

// The pixel as it shows when printed on white paper: its colour blended over
// white by its alpha, opaque. An opaque pixel stays as it is; a fully
// transparent one is white.
constexpr Bgra OnWhitePaper(Bgra pixel) {
  const auto blend = [alpha = pixel.alpha](uint8_t colour) {
    return static_cast<uint8_t>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
  };
  return {blend(pixel.blue), blend(pixel.green), blend(pixel.red), 255};
}
static_assert(OnWhitePaper({10, 20, 30, 255}) == Bgra{10, 20, 30, 255});
static_assert(OnWhitePaper({0, 0, 0, 0}) == Bgra{255, 255, 255, 255});
static_assert(OnWhitePaper({0, 0, 0, 128}) == Bgra{127, 127, 127, 255});

// Decoded bytes a picture may take (its BGRA pixels plus, when indexed, its
// indices) unless the caller sets another limit: 256 MiB, e.g. 8192 x 8192
// pixels with a palette, far beyond any picture a ticket printer prints.
inline constexpr uint64_t kDefaultMaxPictureBytes = 256ull << 20;

// Files larger than this are not read at all.
inline constexpr uint64_t kMaxPictureFileBytes = 512ull << 20;

struct PictureLimits {
  // Largest width x height x (4 + 1 when indexed) bytes accepted; a picture
  // that would need more is refused before its pixels are allocated.
  uint64_t max_picture_bytes = kDefaultMaxPictureBytes;
};

// A decoded picture. Moves cheaply; copying is refused, a picture can be large.
class Picture {
 public:
  Picture(Picture&&) noexcept = default;
  Picture& operator=(Picture&&) noexcept = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  PictureFormat format() const { return format_; }
  uint32_t width() const { return width_; }    // at least 1
  uint32_t height() const { return height_; }  // at least 1

  // The bits one pixel takes as the file declares it, before any conversion:
  // BMP its bit count (1, 4, 8, 16, 24, 32); PNG and TIFF bits per sample
  // times samples per pixel (1, 2, 4, 8 for palette and grey, 16 for grey with
  // alpha or 16-bit grey, 24, 32, 48, 64 ...); JPEG 8 per component (8 grey,
  // 24 colour, 32 CMYK); GIF the depth of its colour table rounded up to 1, 4
  // or 8. Callers that accept only some depths look here.
  uint32_t bits_per_pixel() const { return bits_per_pixel_; }

  // True for every picture of 8 or fewer bits per pixel: it then has a
  // palette and one index per pixel. Grey pictures get a grey ramp as palette
  // (2, 4, 16 or 256 levels from black to white).
  bool indexed() const { return !palette_.empty(); }

  // The palette of an indexed picture (up to 256 entries), empty otherwise.
  // Pixels whose index lies beyond the file's palette show opaque black.
  std::span<const Bgra> palette() const { return palette_; }

  // height() rows of width() pixels, the top row first whatever the file's
  // own row order, with nothing between rows.
  std::span<const Bgra> pixels() const { return pixels_; }
  std::span<const Bgra> row(uint32_t y) const { return std::span(pixels_).subspan(size_t{y} * width_, width_); }
  Bgra pixel(uint32_t x, uint32_t y) const { return pixels_[size_t{y} * width_ + x]; }

  // For an indexed picture: height() rows of width() palette indices, one byte
  // each, top row first, laid out like pixels(). Empty otherwise.
  std::span<const uint8_t> indices() const { return indices_; }

 private:
  friend class PictureBuilder;
  Picture() = default;

  PictureFormat format_ = PictureFormat::kBmp;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t bits_per_pixel_ = 0;
  std::vector<Bgra> palette_;
  std::vector<Bgra> pixels_;
  std::vector<uint8_t> indices_;
};

// Loads the picture file at `path`. On failure returns nothing, sets the
// thread last error and, when `message` is given, stores there one line that
// names the file and says what went wrong:
//   kErrorFileNotFound, kErrorPathNotFound, kErrorAccessDenied (also for
//   something that is not a regular file: a folder, pipe or device is never
//   read, so nothing blocks), kErrorCantRead: the file could not be read;
//   kErrorNotSupported: not one of the five formats, or a kind of it that is
//   not decoded (such as a BMP holding a JPEG);
//   kErrorInvalidData: truncated or corrupt, or a width or height of 0;
//   kErrorFileTooLarge: over `limits` or kMaxPictureFileBytes, refused
//   before anything that large is allocated (the message says "too large");
//   kErrorNotEnoughMemory: memory ran out for a picture within them.
std::optional<Picture> LoadPicture(const std::filesystem::path& path, std::string* message = nullptr,
                                   const PictureLimits& limits = {});

// The same for a whole picture file already in memory; the message does not
// name a file.
std::optional<Picture> LoadPictureFromMemory(std::span<const uint8_t> bytes, std::string* message = nullptr,
                                             const PictureLimits& limits = {});

}  // namespace platform::imaging
