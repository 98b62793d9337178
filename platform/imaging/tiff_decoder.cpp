// TIFF files through libtiff; the first page of the file is the picture.
// One-sample pictures of 1, 2, 4 or 8 bits (palette, or grey of either
// polarity) keep their indices, read strip by strip or tile by tile; every
// other kind that libtiff can render (RGB, CMYK, YCbCr, 16-bit samples, with
// or without alpha) becomes BGRA through its RGBA interface. Both honour the
// orientation tag the way that interface does: mirrored rows and columns are
// put right, the turned orientations are read as their unturned kin.
//
// libtiff's messages go to a handler of this file only, never to standard
// error, and its single allocations are bounded by the picture limit.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/imaging/picture_decoders.h"

namespace platform::imaging {
namespace {

// A read cursor over the caller's bytes, which libtiff gets back as its handle in the procedures
// below. The bytes are borrowed, so they must stay in place until the TIFF is closed. The position
// may lie beyond size after a seek.
struct MemoryFile {
  const uint8_t* data;
  uint64_t size;
  uint64_t at;
};

MemoryFile* FileOf(thandle_t handle) { return static_cast<MemoryFile*>(handle); }

// Copies what is left when less than wanted remains: with size 100 and at 90, a request for 16
// bytes gives 10 and leaves at on 100. At or past the end it gives 0, and testing that first keeps
// the subtraction of at from size from wrapping.
extern "C" tmsize_t ReadTiffBytes(thandle_t handle, void* out, tmsize_t wanted) {
  MemoryFile* file = FileOf(handle);
  if (wanted <= 0 || file->at >= file->size) return 0;
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(wanted), file->size - file->at);
  std::memcpy(out, file->data + file->at, static_cast<size_t>(count));
  file->at += count;
  return static_cast<tmsize_t>(count);
}

extern "C" tmsize_t WriteTiffBytes(thandle_t, void*, tmsize_t) { return -1; }

// SEEK_SET leaves the base at 0. A target past the end is accepted here, because ReadTiffBytes
// then delivers nothing, and a refused seek leaves the position as it was.
extern "C" toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
  MemoryFile* file = FileOf(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = file->at;
  if (whence == SEEK_END) base = file->size;
  // Offsets come from the file; one that wraps around is refused.
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  file->at = base + offset;
  return file->at;
}

// Nothing is released on closing, since the bytes belong to the caller of DecodeTiff.
extern "C" int CloseTiff(thandle_t) { return 0; }
extern "C" toff_t SizeOfTiff(thandle_t handle) { return FileOf(handle)->size; }
// Zero tells libtiff that no mapping exists, so it keeps to ReadTiffBytes.
extern "C" int MapTiff(thandle_t, void**, toff_t*) { return 0; }
extern "C" void UnmapTiff(thandle_t, void*, toff_t) {}

// Collects what libtiff reports for one file. DecodeTiff owns it and clears it before opening, so
// has_error starts false.
struct Messages {
  char first_error[256];
  bool has_error;
};

// Keeps the first error and ignores later ones, which are often just consequences of it. The text
// is formatted on its own first, so that the module name can go in front; both buffers cut long
// messages short and stay terminated.
extern "C" int OnTiffError(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
  auto* messages = static_cast<Messages*>(user_data);
  if (!messages->has_error) {
    char text[200];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::snprintf(messages->first_error, sizeof messages->first_error, "%s%s%s", module != nullptr ? module : "",
                  module != nullptr ? ": " : "", text);
    messages->has_error = true;
  }
  return 1;  // handled: nothing reaches the global handler
}

extern "C" int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct CloseTiffFile {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, CloseTiffFile>;

struct CloseOptions {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Prefers libtiff's own words. They are from the first error since the file was opened, which can
// be earlier than the call that has just failed; the fallback serves failures that libtiff did not
// report.
std::string ErrorOf(const Messages& messages, const char* otherwise) {
  return messages.has_error ? messages.first_error : otherwise;
}

// The orientation names give the side of row 0 and then the side of column 0. Rows are flipped
// where the vertical side named is the bottom, in either place, and FlipsColumns does the same for
// the right. ORIENTATION_BOTRIGHT is in both lists, which makes a half turn.
bool FlipsRows(uint16_t orientation) {
  return orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
         orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
}
bool FlipsColumns(uint16_t orientation) {
  return orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
         orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
}

// Samples of `bits` bits, the most significant first, one byte each.
void Unpack(const uint8_t* in, uint8_t* out, uint32_t count, uint32_t bits) {
  if (bits == 8) {
    std::memcpy(out, in, count);
    return;
  }
  // With 2 bits, a byte holds four samples and the shifts run 6, 4, 2, 0, so 0xB4 (10 11 01 00)
  // unpacks to 2, 3, 1, 0. The bits must divide 8, which Decode makes sure of before it takes the
  // indexed path.
  const uint32_t mask = (1u << bits) - 1;
  const uint32_t per_byte = 8 / bits;
  for (uint32_t x = 0; x < count; ++x) {
    const uint32_t shift = 8 - bits * (x % per_byte + 1);
    out[x] = static_cast<uint8_t>((in[x / per_byte] >> shift) & mask);
  }
}

// Decodes one opened file into the builder. It owns neither the TIFF nor the messages nor the
// builder, so all three must outlive it.
class TiffDecoder {
 public:
  TiffDecoder(TIFF* tiff, const Messages& messages, PictureBuilder& builder, uint64_t limit)
      : tiff_(tiff), messages_(messages), builder_(builder), limit_(limit) {}

  // Reads the tags, then picks one of two paths: samples that can serve as palette indices go to
  // DecodeIndexed, the rest to libtiff's renderer in DecodeRgba.
  bool Decode() {
    uint32_t width = 0;
    uint32_t height = 0;
    if (TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height) != 1) {
      return builder_.Fail(kErrorInvalidData, ErrorOf(messages_, "the picture has no size"));
    }
    uint16_t bits = 1, samples = 1, sample_format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &sample_format);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
    uint16_t photometric = 0;
    // A file without the photometric tag is still read: one sample a pixel is taken as grey with
    // black at zero, more as RGB.
    if (TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
      photometric = samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    }
    // Widened before multiplying, as two large 16-bit values would overflow an int. Three samples
    // of 8 bits give 24.
    const uint32_t bits_per_pixel = uint32_t{bits} * samples;
    // Signed and floating-point samples do not qualify, because their bit patterns cannot be used
    // as palette positions.
    const bool one_sample = samples == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
                            sample_format == SAMPLEFORMAT_UINT;
    if (one_sample && (photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_MINISBLACK ||
                       photometric == PHOTOMETRIC_MINISWHITE)) {
      return DecodeIndexed(width, height, bits, photometric, orientation);
    }
    return DecodeRgba(width, height, bits_per_pixel);
  }

 private:
  // Checks the colour map, starts the picture, fills the palette, reads the indices and flips them
  // last. Flipping afterwards lets the strip and tile readers store rows in file order without
  // knowing the orientation.
  bool DecodeIndexed(uint32_t width, uint32_t height, uint16_t bits, uint16_t photometric, uint16_t orientation) {
    const uint32_t levels = 1u << bits;
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    // libtiff keeps ownership of the three arrays, which hold 2^bits entries each, the same number
    // as levels.
    if (photometric == PHOTOMETRIC_PALETTE && TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) {
      return builder_.Fail(kErrorInvalidData, ErrorOf(messages_, "the palette picture has no colour map"));
    }
    // Must come before the palette and the rows are touched, since both are reached through the
    // builder.
    if (!builder_.Start(width, height, bits, true, levels)) return false;
    if (photometric == PHOTOMETRIC_PALETTE) {
      // Colour maps hold 16-bit values; some old writers put 8-bit values
      // there, recognised by none exceeding 255.
      bool eight_bit = true;
      for (uint32_t i = 0; i < levels; ++i) eight_bit = eight_bit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
      // A 16-bit entry keeps its high byte, so 0xFFFF becomes 255 and 0x8000 becomes 128. In an
      // 8-bit map that shift would turn every colour black.
      const int shift = eight_bit ? 0 : 8;
      std::span<Bgra> palette = builder_.palette();
      for (uint32_t i = 0; i < levels; ++i) {
        palette[i] = Bgra{static_cast<uint8_t>(blue[i] >> shift), static_cast<uint8_t>(green[i] >> shift),
                          static_cast<uint8_t>(red[i] >> shift), 255};
      }
    } else {
      builder_.SetGreyRamp(levels, photometric == PHOTOMETRIC_MINISWHITE);
    }
    if (!(TIFFIsTiled(tiff_) ? ReadTiles(bits) : ReadStrips(bits))) return false;

    if (FlipsRows(orientation)) {
      // The two rows move towards each other and stop when they meet, so the middle row of an odd
      // height stays where it is.
      for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(builder_.index_row(top), builder_.index_row(top) + width, builder_.index_row(bottom));
      }
    }
    if (FlipsColumns(orientation)) {
      for (uint32_t y = 0; y < height; ++y) std::reverse(builder_.index_row(y), builder_.index_row(y) + width);
    }
    return true;
  }

  // Strips hold whole rows across the full width, the last one possibly fewer than the others. A
  // height of 10 with 4 rows per strip gives strips of 4, 4 and 2 rows.
  bool ReadStrips(uint32_t bits) {
    const uint32_t width = builder_.width();
    const uint32_t height = builder_.height();
    uint32_t rows_per_strip = height;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    // The tag's default is a huge number that means a single strip. Clamping turns it into the
    // height, and a stored 0 into 1, without which the loop below would never advance.
    rows_per_strip = std::clamp<uint32_t>(rows_per_strip, 1, height);
    const tmsize_t strip_size = TIFFStripSize(tiff_);
    const tmsize_t row_size = TIFFScanlineSize(tiff_);
    // A row must hold all its samples, rounded up to whole bytes: 10 samples of 1 bit need (10 +
    // 7) / 8 = 2 bytes. Unpack relies on this, as it does not know where the row ends.
    if (!BufferFits(strip_size) || row_size <= 0 || static_cast<uint64_t>(row_size) < (uint64_t{width} * bits + 7) / 8) {
      return builder_.Fail(kErrorInvalidData, ErrorOf(messages_, "the strips have no usable size"));
    }
    std::vector<uint8_t> strip(static_cast<size_t>(strip_size));
    const uint32_t strips = TIFFNumberOfStrips(tiff_);
    for (uint32_t first = 0, index = 0; first < height; first += rows_per_strip, ++index) {
      if (index >= strips) return builder_.Fail(kErrorInvalidData, "the picture has fewer strips than rows");
      const uint32_t rows = std::min(rows_per_strip, height - first);
      const tmsize_t got = TIFFReadEncodedStrip(tiff_, index, strip.data(), strip_size);
      // The count is checked against the rows this strip must supply, so a short last strip passes
      // with fewer bytes than strip_size.
      if (got < 0 || static_cast<uint64_t>(got) < uint64_t{rows} * static_cast<uint64_t>(row_size)) {
        return builder_.Fail(kErrorInvalidData, ErrorOf(messages_, "a strip is shorter than its rows"));
      }
      for (uint32_t r = 0; r < rows; ++r) {
        Unpack(strip.data() + r * static_cast<size_t>(row_size), builder_.index_row(first + r), width, bits);
      }
    }
    return true;
  }

  // Tiles have one size throughout the file and may reach past the right and bottom edges; the
  // surplus is decoded but not copied. A width of 20 with tiles of 16 takes 16 columns from the
  // first tile and 4 from the second.
  bool ReadTiles(uint32_t bits) {
    const uint32_t width = builder_.width();
    const uint32_t height = builder_.height();
    uint32_t tile_width = 0;
    uint32_t tile_height = 0;
    TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tile_height);
    const tmsize_t tile_size = TIFFTileSize(tiff_);
    const tmsize_t row_size = TIFFTileRowSize(tiff_);
    // Together these conditions keep Unpack inside the tile buffer: a row holds tile_width
    // samples, and the buffer holds tile_height such rows.
    if (tile_width == 0 || tile_height == 0 || !BufferFits(tile_size) || row_size <= 0 ||
        static_cast<uint64_t>(row_size) < (uint64_t{tile_width} * bits + 7) / 8 ||
        static_cast<uint64_t>(tile_size) < uint64_t{tile_height} * static_cast<uint64_t>(row_size)) {
      return builder_.Fail(kErrorInvalidData, ErrorOf(messages_, "the tiles have no usable size"));
    }
    std::vector<uint8_t> tile(static_cast<size_t>(tile_size));
    // Stepping by no more than what remains ends exactly on the height, and a very large tile size
    // cannot wrap the 32-bit counter.
    for (uint32_t top = 0; top < height; top += std::min(tile_height, height - top)) {
      for (uint32_t left = 0; left < width; left += std::min(tile_width, width - left)) {
        if (TIFFReadTile(tiff_, tile.data(), left, top, 0, 0) < 0) {
          return builder_.Fail(kErrorInvalidData, ErrorOf(messages_, "a tile cannot be read"));
        }
        const uint32_t rows = std::min(tile_height, height - top);
        const uint32_t columns = std::min(tile_width, width - left);
        for (uint32_t r = 0; r < rows; ++r) {
          Unpack(tile.data() + r * static_cast<size_t>(row_size), builder_.index_row(top + r) + left, columns, bits);
        }
      }
    }
    return true;
  }

  bool DecodeRgba(uint32_t width, uint32_t height, uint32_t bits_per_pixel) {
    char why[1024] = {};
    // Asked before the picture is started, so that a kind libtiff cannot render is reported as not
    // supported, apart from damaged data, which fails later as invalid.
    if (TIFFRGBAImageOK(tiff_, why) != 1) {
      return builder_.Fail(kErrorNotSupported, why[0] != '\0' ? why : "this kind of TIFF picture is not decoded");
    }
    if (!builder_.Start(width, height, bits_per_pixel, false)) return false;
    // libtiff fills 32-bit words (red in the low byte) in the pixel rows,
    // which are four bytes a pixel as well; each is rewritten where it lies.
    auto* raster = reinterpret_cast<uint32_t*>(builder_.pixels());
    // The top-left argument makes libtiff deliver the top row first; its plain RGBA call starts at
    // the bottom. The final 1 makes it stop at the first error instead of returning a partly
    // filled picture.
    if (TIFFReadRGBAImageOriented(tiff_, width, height, raster, ORIENTATION_TOPLEFT, 1) != 1) {
      return builder_.Fail(kErrorInvalidData, ErrorOf(messages_, "the pixels cannot be read"));
    }
    Bgra* pixel = builder_.pixels();
    for (size_t i = 0, count = size_t{width} * height; i < count; ++i, ++pixel) {
      uint32_t word = 0;
      // The word is copied out before the pixel in the same four bytes is overwritten, and memcpy
      // avoids reading a Bgra through a pointer to another type.
      std::memcpy(&word, pixel, sizeof word);
      const uint32_t alpha = TIFFGetA(word);
      uint32_t red = TIFFGetR(word), green = TIFFGetG(word), blue = TIFFGetB(word);
      // libtiff hands out colours multiplied by alpha; pictures keep them plain.
      if (alpha != 255) {
        // Divides by alpha with rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0
        // has no colour to recover and gives 0, and a colour larger than its alpha is held at 255.
        const auto plain = [alpha](uint32_t value) {
          return alpha == 0 ? 0u : std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha);
        };
        red = plain(red);
        green = plain(green);
        blue = plain(blue);
      }
      *pixel = Bgra{static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red),
                    static_cast<uint8_t>(alpha)};
    }
    return true;
  }

  // Tests the sign first, since a negative size would become a huge number when converted to
  // unsigned. Zero is refused too, as libtiff returns it for sizes it cannot compute.
  bool BufferFits(tmsize_t size) const { return size > 0 && static_cast<uint64_t>(size) <= limit_; }

  TIFF* tiff_;
  const Messages& messages_;
  PictureBuilder& builder_;
  uint64_t limit_;
};

}  // namespace

// The declaration order matters: locals are destroyed in reverse, so the TIFF is closed while the
// memory cursor and the messages it points to still exist.
bool DecodeTiff(std::span<const uint8_t> file, PictureBuilder& builder) {
  const uint64_t limit = builder.limits().max_picture_bytes;
  MemoryFile memory{file.data(), file.size(), 0};
  Messages messages{};
  std::unique_ptr<TIFFOpenOptions, CloseOptions> options(TIFFOpenOptionsAlloc());
  if (!options) return builder.Fail(kErrorNotEnoughMemory, "no memory for the decoder");
  // The libtiff limit is a signed size, so a picture limit above INT64_MAX is capped before the
  // cast.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(std::min<uint64_t>(limit, INT64_MAX)));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, nullptr);
  // "m": the file is read through the procedures, never mapped.
  TiffFile tiff(TIFFClientOpenExt("picture", "rm", &memory, ReadTiffBytes, WriteTiffBytes, SeekTiff, CloseTiff,
                                  SizeOfTiff, MapTiff, UnmapTiff, options.get()));
  if (!tiff) return builder.Fail(kErrorInvalidData, ErrorOf(messages, "not a readable TIFF file"));
  return TiffDecoder(tiff.get(), messages, builder, limit).Decode();
}

}  // namespace platform::imaging
