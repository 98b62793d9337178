/*
 * Builds small picture files in memory: PNG, JPEG, GIF and TIFF through their usual libraries, BMP
 * byte by byte. Each maker turns a sample description into a byte vector, and the PNG, GIF and
 * TIFF makers throw when their library reports a failure. SamplePictureFiles feeds the makers
 * fixed inputs and pairs each result with a file name. The makers take pixel data as it comes, so
 * a sample must already hold complete rows in the layout its format expects. Apart from that, the
 * last two functions cap the address space of the running process.
 */
#include "platform/imaging/tests/sample_pictures.h"

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>
// libjpeg's header needs FILE and size_t declared first.
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace platform::imaging::testing {
namespace {

// Low byte first, as BMP stores its numbers; bits above the sixteenth are dropped. 2835 (0x0B13)
// becomes 0x13, 0x0B.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// --- PNG ---

extern "C" void AppendPngBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// The bytes are already in the vector. An own function is still needed, since libpng's default
// flush would treat the io pointer as a FILE.
extern "C" void FlushPngBytes(png_structp) {}

// Plain data only between setjmp and libpng's calls.
bool WritePng(const PngSample* sample, std::vector<uint8_t>* out, png_structp png, png_infop info) {
  // With no error callbacks given, a libpng error in the calls below jumps back here and ends in
  // false. The caller owns png and info and destroys them in both cases.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendPngBytes, FlushPngBytes);
  png_set_IHDR(png, info, sample->width, sample->height, sample->bit_depth, sample->colour_type,
               sample->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  png_byte alphas[256];
  int alpha_count = 0;
  const int count = static_cast<int>(std::min<size_t>(sample->palette.size(), 256));
  for (int i = 0; i < count; ++i) {
    const Bgra& entry = sample->palette[static_cast<size_t>(i)];
    colours[i] = png_color{entry.red, entry.green, entry.blue};
    alphas[i] = entry.alpha;
    // Ends one past the last entry that is not opaque, because tRNS may be shorter than the
    // palette and the entries it omits count as opaque. Alphas 0, 255, 255, 128 give 4; 0, 255,
    // 255, 255 give 1.
    if (entry.alpha != 255) alpha_count = i + 1;
  }
  if (count > 0) png_set_PLTE(png, info, colours, count);
  png_color_16 transparent{};
  if (alpha_count > 0) png_set_tRNS(png, info, alphas, alpha_count, nullptr);
  // Without a palette, tRNS holds a single colour that is to be transparent, not a table of
  // alphas.
  if (sample->transparent_grey) {
    transparent.gray = *sample->transparent_grey;
    png_set_tRNS(png, info, nullptr, 0, &transparent);
  }
  if (sample->transparent_rgb) {
    transparent.red = (*sample->transparent_rgb)[0];
    transparent.green = (*sample->transparent_rgb)[1];
    transparent.blue = (*sample->transparent_rgb)[2];
    png_set_tRNS(png, info, nullptr, 0, &transparent);
  }
  png_write_info(png, info);
  // Rows in the sample are packed to whole bytes with no further padding: four pixels of 4 bits
  // take 2 bytes.
  const size_t row_bytes = png_get_rowbytes(png, info);
  // Gives 7 for Adam7 and 1 otherwise. libpng picks the pixels of each pass itself, so the full
  // rows are handed over again in each one.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < sample->height; ++y) {
      png_write_row(png, sample->rows.data() + y * row_bytes);
    }
  }
  png_write_end(png, nullptr);
  return true;
}

// --- GIF ---

extern "C" int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  // giflib takes any count other than length as a failed write.
  return length;
}

// giflib accepts only a power of two as the number of colours. The map is a separate allocation
// that the caller releases with GifFreeMapObject.
ColorMapObject* MakeColourMap(const std::vector<Bgra>& colours) {
  std::vector<GifColorType> entries;
  for (const Bgra& colour : colours) entries.push_back(GifColorType{colour.red, colour.green, colour.blue});
  return GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
}

// --- TIFF ---

struct GrowingFile {
  std::vector<uint8_t> bytes;
  uint64_t at = 0;
};

extern "C" tmsize_t ReadGrowing(thandle_t handle, void* out, tmsize_t wanted) {
  auto* file = static_cast<GrowingFile*>(handle);
  // The position may lie past the end after a seek; leaving here also keeps the subtraction below
  // from wrapping.
  if (file->at >= file->bytes.size()) return 0;
  const size_t count = std::min<size_t>(static_cast<size_t>(wanted), file->bytes.size() - file->at);
  std::memcpy(out, file->bytes.data() + file->at, count);
  file->at += count;
  return static_cast<tmsize_t>(count);
}
extern "C" tmsize_t WriteGrowing(thandle_t handle, void* data, tmsize_t length) {
  auto* file = static_cast<GrowingFile*>(handle);
  const size_t count = static_cast<size_t>(length);
  // Grows only when the write passes the end, so rewriting bytes in the middle keeps what follows.
  // Writing 4 bytes at 10 into 8 bytes gives 14, with the gap filled with zeros.
  if (file->bytes.size() < file->at + count) file->bytes.resize(file->at + count);
  std::memcpy(file->bytes.data() + file->at, data, count);
  file->at += count;
  return length;
}
// Moves the position without changing the size; only a later write fills the space.
extern "C" toff_t SeekGrowing(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<GrowingFile*>(handle);
  if (whence == SEEK_SET) file->at = offset;
  if (whence == SEEK_CUR) file->at += offset;
  if (whence == SEEK_END) file->at = file->bytes.size() + offset;
  return file->at;
}
// Nothing to release: the GrowingFile belongs to MakeTiffFile, which reads it after the close.
extern "C" int CloseGrowing(thandle_t) { return 0; }
extern "C" toff_t SizeOfGrowing(thandle_t handle) { return static_cast<GrowingFile*>(handle)->bytes.size(); }
// Zero means that the file cannot be mapped, so libtiff uses the read and seek functions.
extern "C" int MapGrowing(thandle_t, void**, toff_t*) { return 0; }
extern "C" void UnmapGrowing(thandle_t, void*, toff_t) {}

// Called only from the makers themselves, once the library's object is closed or could not be
// opened, so the exception does not cross C frames or leak a handle.
[[noreturn]] void Refuse(const char* what) { throw std::runtime_error(what); }

}  // namespace

std::vector<uint8_t> MakePngFile(const PngSample& sample) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool written = WritePng(&sample, &out, png, info);
  // Runs before the result is tested, so that the throw leaks nothing.
  png_destroy_write_struct(&png, &info);
  if (!written) Refuse("libpng refused the sample");
  return out;
}

std::vector<uint8_t> MakeJpegFile(const JpegSample& sample) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The handler must be in place before jpeg_create_compress, which can already report errors. The
  // standard one ends the process on a fatal error, so there is no failure to hand back.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, libjpeg allocates and enlarges the memory itself. Both variables
  // are final only after jpeg_finish_compress, and the buffer is then ours to free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = sample.width;
  info.image_height = sample.height;
  switch (sample.colours) {
    case JpegColours::kGrey:
      info.input_components = 1;
      info.in_color_space = JCS_GRAYSCALE;
      break;
    case JpegColours::kRgb:
      info.input_components = 3;
      info.in_color_space = JCS_RGB;
      break;
    // Both kinds pass their samples on unchanged; they differ only in the Adobe marker below.
    case JpegColours::kCmykInverted:
    case JpegColours::kCmykPlain:
      info.input_components = 4;
      info.in_color_space = JCS_CMYK;
      break;
  }
  // Reads the input colour space, so it follows the switch. It also resets the other parameters,
  // so quality, marker and progression have to come after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, sample.quality, TRUE);
  // The defaults turn the marker on for CMYK; clearing it leaves a four-component file without
  // one.
  if (sample.colours == JpegColours::kCmykPlain) info.write_Adobe_marker = FALSE;
  if (sample.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = size_t{sample.width} * static_cast<size_t>(info.input_components);
  // jpeg_write_scanlines advances next_scanline, which drives the loop. For 16 RGB pixels the
  // stride is 48 bytes.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(sample.samples.data()) + info.next_scanline * stride;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

std::vector<uint8_t> MakeGifFile(const GifSample& sample) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
  if (gif == nullptr) Refuse("giflib cannot open a writer");
  // The signature goes out with the screen descriptor, so the version is chosen first.
  // Transparency needs GIF89a.
  EGifSetGifVersion(gif, true);
  ColorMapObject* colours = MakeColourMap(sample.colours);
  // The one colour map goes either here as the global table or to the image descriptor as the
  // local one; the other place gets null.
  bool ok = EGifPutScreenDesc(gif, sample.screen_width, sample.screen_height, 8, sample.background,
                              sample.local_colours ? nullptr : colours) == GIF_OK;
  // A negative index means no transparency. The control block applies to the image that follows,
  // so it goes before the descriptor. Its bytes are the flags with the transparency bit set, two
  // for a zero delay, and the index.
  if (ok && sample.transparent >= 0) {
    const GifByteType control[4] = {0x01, 0, 0, static_cast<GifByteType>(sample.transparent)};
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, sample.left, sample.top, sample.width, sample.height, sample.interlaced,
                              sample.local_colours ? colours : nullptr) == GIF_OK;
  // An interlaced image is written in the order its passes store the rows.
  std::vector<int> order;
  if (sample.interlaced) {
    // Nine rows come out as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7.
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = starts[pass]; y < sample.height; y += steps[pass]) order.push_back(y);
    }
  } else {
    for (int y = 0; y < sample.height; ++y) order.push_back(y);
  }
  for (int y : order) {
    // The indices stay in picture order; only the sequence of writing changes.
    auto* row = const_cast<GifPixelType*>(sample.indices.data()) + static_cast<size_t>(y) * static_cast<size_t>(sample.width);
    ok = ok && EGifPutLine(gif, row, sample.width) == GIF_OK;
  }
  // giflib made its own copies of the map, so this one can go before the file is closed.
  GifFreeMapObject(colours);
  // The close stands first in the expression so that it runs even after an earlier failure, and
  // its own failure still counts.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  if (!ok) Refuse("giflib refused the sample");
  return out;
}

std::vector<uint8_t> MakeTiffFile(const TiffSample& sample) {
  GrowingFile file;
  TIFF* tiff = TIFFClientOpen("sample", "w", &file, ReadGrowing, WriteGrowing, SeekGrowing, CloseGrowing,
                              SizeOfGrowing, MapGrowing, UnmapGrowing);
  if (tiff == nullptr) Refuse("libtiff cannot open a writer");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, sample.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, sample.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, sample.bits_per_sample);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, sample.samples_per_pixel);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, sample.photometric);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, sample.compression);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, sample.orientation);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Zero means no extra sample. libtiff checks the count against the samples per pixel, which are
  // therefore set earlier.
  if (sample.extra_sample != 0) {
    const uint16_t extra[] = {sample.extra_sample};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (!sample.colour_map.empty()) {
    // The map is three planes in a row: all reds, all greens, all blues. libtiff reads 2 to the
    // power of the bit depth from each pointer, so 8 bits need 3 * 256 entries and the depth must
    // be set before.
    const size_t count = sample.colour_map.size() / 3;
    std::vector<uint16_t> map = sample.colour_map;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + count, map.data() + 2 * count);
  }
  // Rounded up to whole bytes: 9 pixels of 1 bit give (9 + 7) / 8 = 2.
  const size_t row_bytes = (size_t{sample.width} * sample.bits_per_sample * sample.samples_per_pixel + 7) / 8;
  bool ok = true;
  if (sample.tile_side != 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, sample.tile_side);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, sample.tile_side);
    // Only whole-byte samples are tiled here: a tile row is a slice of a row.
    const size_t bytes_per_pixel = size_t{sample.bits_per_sample} * sample.samples_per_pixel / 8;
    // The size follows from the tags, so the tile dimensions must be set by now.
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tiff)));
    // A picture of 20 by 18 with side 16 gives four tiles. Those at left 16 take 4 columns, those
    // at top 16 take 2 rows.
    for (uint32_t top = 0; top < sample.height; top += sample.tile_side) {
      for (uint32_t left = 0; left < sample.width; left += sample.tile_side) {
        // Cleared for each tile, so that the part beyond the picture's edge is zero and not left
        // over from the tile before.
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t r = 0; r < sample.tile_side && top + r < sample.height; ++r) {
          const uint32_t columns = std::min(sample.tile_side, sample.width - left);
          // The target advances by the full tile width and the source by the picture's row, even
          // when fewer columns are copied.
          std::memcpy(tile.data() + r * sample.tile_side * bytes_per_pixel,
                      sample.rows.data() + (top + r) * row_bytes + left * bytes_per_pixel, columns * bytes_per_pixel);
        }
        ok = ok && TIFFWriteTile(tiff, tile.data(), left, top, 0, 0) >= 0;
      }
    }
  } else {
    // Zero rows per strip puts the whole picture into one strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, sample.rows_per_strip != 0 ? sample.rows_per_strip : sample.height);
    // libtiff takes a writable buffer and may change it while encoding, so each row is copied and
    // the sample stays as it was.
    std::vector<uint8_t> row(row_bytes);
    for (uint32_t y = 0; y < sample.height && ok; ++y) {
      std::memcpy(row.data(), sample.rows.data() + y * row_bytes, row_bytes);
      ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
  }
  // Closing writes the directory through the callbacks, so file.bytes is complete only from here
  // on.
  TIFFClose(tiff);
  if (!ok) Refuse("libtiff refused the sample");
  return file.bytes;
}

std::vector<uint8_t> MakeBmpFile(const BmpSample& sample) {
  const bool core = sample.header_size == 12;
  // With the 40-byte header the masks follow as a block of their own; longer headers hold them
  // inside. Compression 3 has three masks, 6 adds one for alpha.
  const bool masks_after = sample.header_size == 40 && (sample.compression == 3 || sample.compression == 6);
  const size_t mask_bytes = masks_after ? (sample.compression == 6 ? 16 : 12) : 0;
  const size_t palette_bytes = sample.palette.size() * (core ? 3 : 4);
  // Two examples: a 40-byte header with three masks and no palette gives 14 + 40 + 12 = 66; the
  // 12-byte header with four colours gives 14 + 12 + 12 = 38.
  const size_t pixel_offset = 14 + sample.header_size + mask_bytes + palette_bytes;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  // A size_field other than zero replaces the real size, so a sample can claim a different one.
  Put32(out, sample.size_field != 0 ? sample.size_field : static_cast<uint32_t>(pixel_offset + sample.pixels.size()));
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(pixel_offset));
  Put32(out, sample.header_size);
  if (core) {
    Put16(out, static_cast<uint32_t>(sample.width));
    Put16(out, static_cast<uint32_t>(sample.height));
    Put16(out, 1);
    Put16(out, sample.bits);
  } else {
    Put32(out, static_cast<uint32_t>(sample.width));
    // A negative height marks rows stored from the top down; -2 is written as FE FF FF FF.
    Put32(out, static_cast<uint32_t>(sample.height));
    Put16(out, 1);
    Put16(out, sample.bits);
    Put32(out, sample.compression);
    Put32(out, static_cast<uint32_t>(sample.pixels.size()));
    Put32(out, 2835);  // 72 dots per inch
    Put32(out, 2835);
    Put32(out, sample.colours_used);
    Put32(out, 0);
    // The first 40 bytes are out by now, so the masks land right behind them. With header size 124
    // the file then grows to 138 bytes, where the palette or the pixels begin.
    if (sample.header_size > 40) {
      for (uint32_t mask : sample.masks) Put32(out, mask);
      out.resize(14 + sample.header_size, 0);  // colour space and the rest stay 0
    }
  }
  if (masks_after) {
    for (size_t i = 0; i < mask_bytes / 4; ++i) Put32(out, sample.masks[i]);
  }
  // BMP stores blue first. The fourth byte is written as zero, so an entry's alpha is not kept.
  for (const Bgra& entry : sample.palette) {
    out.push_back(entry.blue);
    out.push_back(entry.green);
    out.push_back(entry.red);
    if (!core) out.push_back(0);
  }
  // Copied as given: the sample supplies the padding of rows to four bytes and their order.
  out.insert(out.end(), sample.pixels.begin(), sample.pixels.end());
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SamplePictureFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  const std::vector<Bgra> four_colours = {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}};
  // 128 values from 0 to 254 in steps of 2, so none wraps.
  std::vector<uint8_t> ramp(16 * 8);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 2);

  // BMP: the depths, a palette, masks, run-length coding, the old core header.
  files.emplace_back("indexed8.bmp", MakeBmpFile({40, 4, 2, 8, 0, four_colours, 4, {}, {0, 1, 2, 3, 3, 2, 1, 0}}));
  // Nine pixels take two bytes, and two more pad the row to four.
  files.emplace_back("mono1.bmp", MakeBmpFile({40, 9, 2, 1, 0, {four_colours[1], four_colours[0]}, 0, {},
                                               {0xAA, 0x80, 0, 0, 0x55, 0x00, 0, 0}}));
  files.emplace_back("rgb24_top_down.bmp",
                     MakeBmpFile({40, 2, -2, 24, 0, {}, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}}));
  // Pixels are stored low byte first: 0xF800 is full red and 0x07E0 full green under these masks.
  files.emplace_back("rgb565.bmp", MakeBmpFile({40, 2, 1, 16, 3, {}, 0, {0xF800, 0x07E0, 0x001F, 0}, {0x00, 0xF8, 0xE0, 0x07}}));
  // The bytes read as 0x80302010: alpha 0x80, red 0x30, green 0x20, blue 0x10.
  files.emplace_back("argb32_v5.bmp", MakeBmpFile({124, 1, 1, 32, 3, {}, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                                   {0x10, 0x20, 0x30, 0x80}}));
  // A run of four pixels of index 1, end of line, four literal indices 0 to 3, end of picture.
  files.emplace_back("rle8.bmp", MakeBmpFile({40, 4, 2, 8, 1, four_colours, 4, {}, {4, 1, 0, 0, 0, 4, 0, 1, 2, 3, 0, 1}}));
  // In 4-bit coding a run alternates between two indices: 1, 2, 1, 2.
  files.emplace_back("rle4.bmp", MakeBmpFile({40, 4, 1, 4, 2, four_colours, 4, {}, {4, 0x12, 0, 1}}));
  files.emplace_back("core8.bmp", MakeBmpFile({12, 2, 1, 8, 0, four_colours, 0, {}, {1, 2, 0, 0}}));

  // PNG: palette with transparency, grey, colour with alpha, 16 bits, interlaced.
  files.emplace_back("palette4.png", MakePngFile({4, 2, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x23, 0x32, 0x10},
                                                  {{0, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 255, 255}, {255, 0, 0, 128}}}));
  // Grey 4 is the transparent value; in the ramp only the third pixel has it.
  files.emplace_back("grey8.png", MakePngFile({16, 8, PNG_COLOR_TYPE_GRAY, 8, ramp, {}, uint16_t{4}}));
  files.emplace_back("rgba8_interlaced.png", MakePngFile({2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                                                          {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 255},
                                                          {}, {}, {}, true}));
  // PNG stores 16-bit samples high byte first, so this pixel is 0xFFFF, 0x8080, 0.
  files.emplace_back("rgb16.png", MakePngFile({1, 1, PNG_COLOR_TYPE_RGB, 16, {0xFF, 0xFF, 0x80, 0x80, 0, 0}}));

  // JPEG: grey, colour baseline and progressive, CMYK.
  files.emplace_back("grey.jpg", MakeJpegFile({16, 8, JpegColours::kGrey, ramp}));
  std::vector<uint8_t> rgb(16 * 8 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  files.emplace_back("rgb.jpg", MakeJpegFile({16, 8, JpegColours::kRgb, rgb}));
  files.emplace_back("rgb_progressive.jpg", MakeJpegFile({16, 8, JpegColours::kRgb, rgb, true, 75}));
  files.emplace_back("cmyk.jpg", MakeJpegFile({8, 8, JpegColours::kCmykInverted, std::vector<uint8_t>(8 * 8 * 4, 200)}));

  // GIF: a small frame on a larger screen with transparency, and interlaced.
  files.emplace_back("frame.gif", MakeGifFile({4, 4, 1, 1, 2, 2, four_colours, false, 1, 0, false, {0, 1, 2, 3}}));
  std::vector<uint8_t> stripes(3 * 9);
  // Row y holds index y % 4, so neighbouring rows differ and a wrong row order shows.
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = static_cast<uint8_t>((i / 3) % 4);
  files.emplace_back("interlaced.gif", MakeGifFile({3, 9, 0, 0, 3, 9, four_colours, true, 0, -1, true, stripes}));

  // TIFF: bi-level, palette, colour with alpha, tiles, compression.
  TiffSample mono{9, 2, 1, 1, PHOTOMETRIC_MINISWHITE};
  // Set bits are black here, and the two rows alternate in opposite phase like a chessboard.
  mono.rows = {0xAA, 0x80, 0x55, 0x00};
  files.emplace_back("mono.tif", MakeTiffFile(mono));
  TiffSample palette{2, 2, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW};
  palette.colour_map.assign(3 * 256, 0);
  // Index 1 becomes full red and, through the second plane, index 2 full green; 0 and 3 stay
  // black.
  palette.colour_map[1] = 0xFFFF;
  palette.colour_map[256 + 2] = 0xFFFF;
  palette.rows = {0, 1, 2, 3};
  files.emplace_back("palette_lzw.tif", MakeTiffFile(palette));
  TiffSample rgba{2, 1, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, ORIENTATION_BOTLEFT, EXTRASAMPLE_UNASSALPHA};
  rgba.rows = {255, 0, 0, 255, 0, 0, 255, 128};
  files.emplace_back("rgba_packbits.tif", MakeTiffFile(rgba));
  // Neither side is a multiple of 16, so the right and bottom tiles are only partly filled.
  TiffSample tiled{20, 18, 8, 1, PHOTOMETRIC_MINISBLACK};
  tiled.tile_side = 16;
  tiled.rows.resize(20 * 18);
  for (size_t i = 0; i < tiled.rows.size(); ++i) tiled.rows[i] = static_cast<uint8_t>(i);
  files.emplace_back("tiled_grey.tif", MakeTiffFile(tiled));
  return files;
}

namespace {
#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. That test has its own
// nested #if because a preprocessor without the feature could not parse it.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif
}  // namespace

// AddressSanitizer reserves a huge range of addresses for its shadow memory, so a limit on address
// space cannot work alongside it.
bool AddressSpaceCanBeLimited() { return !kAddressSanitizer; }

// Lets the process grow by headroom bytes beyond its present size; larger requests for memory then
// fail. The limit stays in force after the return. Under AddressSanitizer the call does nothing,
// so a test should ask AddressSpaceCanBeLimited first.
void LimitAddressSpaceGrowth(uint64_t headroom) {
  if (kAddressSanitizer) return;
  unsigned long long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  // The first number in statm is the total size in pages, the same measure that RLIMIT_AS limits.
  if (statm == nullptr || std::fscanf(statm, "%llu", &pages) != 1) std::abort();
  std::fclose(statm);
  // With 5000 pages of 4096 bytes and a headroom of 1000000 the limit is 21480000. The hard limit
  // is set to unlimited, so where it was lower an unprivileged process fails here and aborts.
  const rlimit limit{pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + headroom, RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::abort();
}

}  // namespace platform::imaging::testing
