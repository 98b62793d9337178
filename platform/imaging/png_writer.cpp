/*
 * Encodes grey or one-bit rows as a PNG file with optional text entries. WritePng checks the
 * picture's geometry and every text key before it opens anything, then hands plain pointers to
 * Encode, which does all the libpng work. Encode reports only success or failure; its result goes
 * to the FileReplacement, whose error becomes the thread last error. The text entries point into
 * the caller's strings, which must stay unchanged until Encode returns.
 */
#include "platform/imaging/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/imaging/file_replacement.h"

namespace platform::imaging {
namespace {

// Everything the encoder touches between setjmp and a possible longjmp out of
// libpng: plain data only, so a jump skips no destructor.
struct EncodeJob {
  // Borrowed from the FileReplacement; Encode writes to it but does not close it.
  FILE* file;
  const PngPicture* picture;
  png_text* text;
  int text_count;
};

// libpng requires that an error handler does not return, so this jumps to the setjmp in Encode.
// The message is dropped.
extern "C" void OnPngError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
extern "C" void OnPngWarning(png_structp, png_const_charp) {}

bool Encode(EncodeJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Returns 0 when first called and nonzero when OnPngError jumps back here. `png` and `info` are
  // not assigned between the two, so both still hold valid values for the cleanup; a local changed
  // after this point would not be reliable.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const PngPicture& picture = *job->picture;
  const bool dots = picture.pixels == PngPixels::kDots1;
  png_init_io(png, job->file);
  png_set_IHDR(png, info, picture.width, picture.height, dots ? 1 : 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Must come before png_write_info, which puts these entries ahead of the pixels.
  if (job->text_count > 0) png_set_text(png, info, job->text, job->text_count);
  png_write_info(png, info);
  // PNG grey keeps 0 for black; dot rows keep 1 for black.
  if (dots) png_set_invert_mono(png);
  // WritePng has already shown that the offset cannot wrap and that the last row lies within the
  // data.
  for (uint32_t y = 0; y < picture.height; ++y) png_write_row(png, picture.data.data() + y * picture.stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool IsValidKey(const std::string& key) {
  if (key.empty() || key.size() > 79) return false;
  // Bytes are taken as unsigned so that Latin-1 characters from 161 up do not compare as negative.
  // Control characters and 127 to 160 are refused.
  for (unsigned char c : key) {
    if (!((c >= 32 && c <= 126) || c >= 161)) return false;
  }
  return key.front() != ' ' && key.back() != ' ';
}

}  // namespace

size_t PngRowBytes(uint32_t width, PngPixels pixels) {
  // Rounds dots up to whole bytes: 9 dots take 2 bytes, 200 take 25. Widening before adding 7
  // keeps a width near the 32-bit maximum from wrapping where size_t is 64 bits.
  return pixels == PngPixels::kDots1 ? (static_cast<size_t>(width) + 7) / 8 : width;
}

bool WritePng(const std::filesystem::path& path, const PngPicture& picture, std::span<const PngText> text) {
  // libpng's own limit is 2^31 - 1 in either direction.
  constexpr uint32_t kMaxSide = 0x7FFFFFFFu;
  const size_t row_bytes = PngRowBytes(picture.width, picture.pixels);
  // Rows before the last take a whole stride each; checked so that no
  // product can wrap around.
  const size_t rows_before_last = picture.height == 0 ? 0 : static_cast<size_t>(picture.height) - 1;
  // The order of the tests matters: the division needs a nonzero row count, and the final product
  // is formed only once the division has shown it fits. For 10 dots by 3 rows at a stride of 4,
  // the data need 4 * 2 + 2 = 10 bytes.
  if (picture.width == 0 || picture.height == 0 || picture.width > kMaxSide || picture.height > kMaxSide ||
      picture.stride < row_bytes ||
      (rows_before_last != 0 && picture.stride > (SIZE_MAX - row_bytes) / rows_before_last) ||
      picture.data.size() < picture.stride * rows_before_last + row_bytes) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::vector<png_text> entries;
  entries.reserve(text.size());
  for (const PngText& entry : text) {
    if (!IsValidKey(entry.key)) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    // libpng only reads these; its structure simply predates const.
    chunk.key = const_cast<char*>(entry.key.c_str());
    chunk.text = const_cast<char*>(entry.value.c_str());
    chunk.text_length = entry.value.size();
    entries.push_back(chunk);
  }

  // Opened only after all checks, so a refused picture leaves an existing file at `path` alone.
  FileReplacement replacement(path);
  if (replacement.file() == nullptr) {
    SetLastError(replacement.error());
    return false;
  }
  EncodeJob job{replacement.file(), &picture, entries.data(), static_cast<int>(entries.size())};
  // Commit is called even when encoding failed, so the replacement learns the outcome either way.
  if (replacement.Commit(Encode(&job))) return true;
  SetLastError(replacement.error());
  return false;
}

}  // namespace platform::imaging
