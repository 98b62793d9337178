// GIF files through giflib. The first image of the file is the picture, as a
// still picture of an animation shows it: drawn on the logical screen, whose
// area outside the image shows the transparent colour when the image has one
// and the screen's background colour otherwise.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/core/last_error.h"
#include "platform/imaging/picture_decoders.h"

namespace platform::imaging {
namespace {

// The library holds a pointer to this as UserData, so it must outlive the open GIF; DecodeGif
// declares it before the GifFile for that reason.
struct MemoryReader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

// Copies what is left when less than `wanted` remains, and the library takes the short count as a
// read error. `at` stays within the size, so the subtraction cannot wrap.
extern "C" int ReadGifBytes(GifFileType* gif, GifByteType* out, int wanted) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  if (wanted <= 0) return 0;
  const size_t count = std::min(static_cast<size_t>(wanted), reader->bytes.size() - reader->at);
  std::memcpy(out, reader->bytes.data() + reader->at, count);
  reader->at += count;
  return static_cast<int>(count);
}

class GifFile {
 public:
  explicit GifFile(GifFileType* gif) : gif_(gif) {}
  ~GifFile() {
    int error = 0;
    if (gif_ != nullptr) DGifCloseFile(gif_, &error);
  }
  GifFile(const GifFile&) = delete;
  GifFile& operator=(const GifFile&) = delete;
  GifFileType* get() const { return gif_; }

 private:
  GifFileType* gif_;
};

std::string ErrorText(int error) {
  const char* text = GifErrorString(error);
  return text != nullptr ? text : "error " + std::to_string(error);
}

// Rounds the table's depth up to 1, 4 or 8: a 2-bit table gives 4, a 5-bit table 8.
uint32_t BitsOfColourTable(int bits) { return bits <= 1 ? 1 : bits <= 4 ? 4 : 8; }

}  // namespace

bool DecodeGif(std::span<const uint8_t> file, PictureBuilder& builder) {
  MemoryReader reader{file};
  int error = 0;
  GifFile gif(DGifOpen(&reader, ReadGifBytes, &error));
  if (gif.get() == nullptr) return builder.Fail(kErrorInvalidData, ErrorText(error));
  GifFileType* g = gif.get();

  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(g, &record) == GIF_ERROR) return builder.Fail(kErrorInvalidData, ErrorText(g->Error));
    if (record == TERMINATE_RECORD_TYPE) return builder.Fail(kErrorInvalidData, "the file holds no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(g, &code, &block) == GIF_ERROR) return builder.Fail(kErrorInvalidData, ErrorText(g->Error));
      // The graphic control block of the image that follows: its flags and
      // its transparent colour index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        // The last such block before the image decides: one with the flag bit clear resets the
        // index to -1, meaning no transparent colour. The length test on block[0] is what allows
        // block[4] to be read.
        transparent = (block[1] & 0x01) != 0 ? block[4] : -1;
      }
      // An extension is a chain of blocks ending in null, and it has to be read to the end before
      // the next record type can be read.
      while (block != nullptr) {
        if (DGifGetExtensionNext(g, &block) == GIF_ERROR) return builder.Fail(kErrorInvalidData, ErrorText(g->Error));
      }
      continue;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) break;
  }
  if (DGifGetImageDesc(g) == GIF_ERROR) return builder.Fail(kErrorInvalidData, ErrorText(g->Error));

  const GifImageDesc& image = g->Image;
  if (image.Left < 0 || image.Top < 0 || image.Width <= 0 || image.Height <= 0) {
    return builder.Fail(kErrorInvalidData, "the image has a width or height of 0");
  }
  // The image's own colour table takes precedence over the one of the screen.
  const ColorMapObject* colours = image.ColorMap != nullptr ? image.ColorMap : g->SColorMap;
  if (colours == nullptr || colours->ColorCount <= 0 || colours->Colors == nullptr) {
    return builder.Fail(kErrorInvalidData, "the file has no colour table");
  }
  // The screen grows to hold an image that reaches past it.
  const auto right = static_cast<uint32_t>(image.Left) + static_cast<uint32_t>(image.Width);
  const auto bottom = static_cast<uint32_t>(image.Top) + static_cast<uint32_t>(image.Height);
  // A screen 100 wide with an image 20 wide at left 90 becomes 110 wide. A negative screen size
  // counts as 0 before the unsigned cast.
  const uint32_t width = std::max(static_cast<uint32_t>(std::max(g->SWidth, 0)), right);
  const uint32_t height = std::max(static_cast<uint32_t>(std::max(g->SHeight, 0)), bottom);
  const size_t palette_size = std::min(colours->ColorCount, 256);
  if (!builder.Start(width, height, BitsOfColourTable(colours->BitsPerPixel), true, palette_size)) return false;

  std::span<Bgra> palette = builder.palette();
  for (size_t i = 0; i < palette_size; ++i) {
    const GifColorType& colour = colours->Colors[i];
    palette[i] = Bgra{colour.Blue, colour.Green, colour.Red, 255};
  }
  // An index past the end of the palette leaves every entry opaque.
  if (transparent >= 0 && static_cast<size_t>(transparent) < palette_size) palette[transparent].alpha = 0;
  const auto background = static_cast<uint8_t>(transparent >= 0 ? transparent : g->SBackGroundColor);
  // The differences are the image's own width and height, so the fill is skipped when the image
  // covers the whole screen and its rows will overwrite each index. The fill has to come before
  // the rows are decoded, or it would erase them.
  if (right - image.Left != width || bottom - image.Top != height) {
    std::fill(builder.indices(), builder.indices() + size_t{width} * height, background);
  }

  // Interlaced images store every 8th row from 0, every 8th from 4, every
  // 4th from 2, then every 2nd from 1.
  static constexpr int kPassStart[] = {0, 4, 2, 1};
  static constexpr int kPassStep[] = {8, 8, 4, 2};
  const int passes = image.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = image.Interlace ? kPassStart[pass] : 0;
    const int step = image.Interlace ? kPassStep[pass] : 1;
    // Rows come out of the compressed data in stored order, so y picks where each one belongs. An
    // interlaced image of 10 rows is read as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    for (int y = start; y < image.Height; y += step) {
      // The row is decoded straight into its place on the screen. It fits because width and height
      // were raised to at least the image's right and bottom edges.
      uint8_t* out = builder.index_row(static_cast<uint32_t>(image.Top + y)) + image.Left;
      if (DGifGetLine(g, out, image.Width) == GIF_ERROR) return builder.Fail(kErrorInvalidData, ErrorText(g->Error));
    }
  }
  return true;
}

}  // namespace platform::imaging
