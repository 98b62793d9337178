// PNG files through libpng: palette pictures and grey pictures of up to 8
// bits become indexed pictures (with the transparency chunk as palette
// alpha), every other kind BGRA with 16-bit samples scaled to 8 bits. The
// decoder stops after the last row, so what follows the pixels does not
// matter; a file that ends before then, or has a damaged critical chunk,
// fails.
//
// libpng reports errors by jumping back to the setjmp of the phase that is
// running. Each phase is a function that touches only plain data, so a jump
// skips no destructor; the picture is allocated between the phases.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/core/last_error.h"
#include "platform/imaging/picture_decoders.h"

namespace platform::imaging {
namespace {

struct Job {
  png_structp png;
  png_infop info;
  const uint8_t* data;
  size_t size;
  size_t at;
  char message[200];
  // From the header, as the file declares it.
  png_uint_32 width;
  png_uint_32 height;
  int bit_depth;
  int colour_type;
  uint32_t bits_per_pixel;
  bool indexed;
  int passes;
  // Palette and transparency of an indexed picture.
  int palette_count;
  Bgra palette[256];
  bool grey_transparent;
  int transparent_grey;
  bool has_transparency;
};

extern "C" void OnPngReadError(png_structp png, png_const_charp message) {
  auto* job = static_cast<Job*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message != nullptr ? message : "corrupt data");
  png_longjmp(png, 1);
}

extern "C" void OnPngReadWarning(png_structp, png_const_charp) {}

extern "C" void ReadPngBytes(png_structp png, png_bytep out, size_t length) {
  auto* job = static_cast<Job*>(png_get_io_ptr(png));
  if (length > job->size - job->at) png_error(png, "the data end before the picture is complete");
  std::memcpy(out, job->data + job->at, length);
  job->at += length;
}

bool ReadHeader(Job* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_structp png = job->png;
  png_infop info = job->info;
  png_set_read_fn(png, job, ReadPngBytes);
  // The size is judged by the picture's limit, not libpng's default sides.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(png, info);
  int interlace = 0;
  png_get_IHDR(png, info, &job->width, &job->height, &job->bit_depth, &job->colour_type, &interlace, nullptr,
               nullptr);
  job->bits_per_pixel = static_cast<uint32_t>(job->bit_depth) * png_get_channels(png, info);

  const bool palette = job->colour_type == PNG_COLOR_TYPE_PALETTE;
  job->indexed = palette || (job->colour_type == PNG_COLOR_TYPE_GRAY && job->bit_depth <= 8);
  png_bytep transparency = nullptr;
  int transparency_count = 0;
  png_color_16p transparent_colour = nullptr;
  const bool has_transparency =
      png_get_tRNS(png, info, &transparency, &transparency_count, &transparent_colour) != 0;
  if (palette) {
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    job->palette_count = std::clamp(count, 0, 256);
    for (int i = 0; i < job->palette_count; ++i) {
      const uint8_t alpha = has_transparency && transparency != nullptr && i < transparency_count ? transparency[i] : 255;
      job->palette[i] = Bgra{colours[i].blue, colours[i].green, colours[i].red, alpha};
    }
  } else if (job->indexed && has_transparency && transparent_colour != nullptr) {
    job->grey_transparent = true;
    job->transparent_grey = transparent_colour->gray;
  }
  job->has_transparency = has_transparency;
  return true;
}

// Sets the conversions to indices or BGRA. Only after the size has been
// judged: libpng allocates its row buffers here.
bool SetConversions(Job* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_structp png = job->png;
  png_infop info = job->info;
  if (job->indexed) {
    if (job->bit_depth < 8) png_set_packing(png);
  } else {
    if (job->bit_depth == 16) png_set_scale_16(png);
    if ((job->colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if (job->has_transparency) {
      png_set_tRNS_to_alpha(png);
    } else if ((job->colour_type & PNG_COLOR_MASK_ALPHA) == 0) {
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_bgr(png);
  }
  job->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t expected = job->indexed ? size_t{job->width} : size_t{job->width} * 4;
  if (png_get_rowbytes(png, info) != expected) png_error(png, "unexpected row size after conversion");
  return true;
}

// Decodes every row, every pass of an interlaced file, into the rows that
// start at `first` and follow each other at `stride` bytes.
bool ReadRows(Job* job, uint8_t* first, size_t stride) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  for (int pass = 0; pass < job->passes; ++pass) {
    for (png_uint_32 y = 0; y < job->height; ++y) png_read_row(job->png, first + y * stride, nullptr);
  }
  return true;
}

class JobGuard {
 public:
  explicit JobGuard(Job& job) : job_(job) {}
  ~JobGuard() {
    if (job_.png != nullptr) png_destroy_read_struct(&job_.png, job_.info != nullptr ? &job_.info : nullptr, nullptr);
  }
  JobGuard(const JobGuard&) = delete;
  JobGuard& operator=(const JobGuard&) = delete;

 private:
  Job& job_;
};

}  // namespace

bool DecodePng(std::span<const uint8_t> file, PictureBuilder& builder) {
  Job job{};
  job.data = file.data();
  job.size = file.size();
  JobGuard guard(job);
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnPngReadError, OnPngReadWarning);
  if (job.png == nullptr) return builder.Fail(kErrorNotEnoughMemory, "no memory for the decoder");
  job.info = png_create_info_struct(job.png);
  if (job.info == nullptr) return builder.Fail(kErrorNotEnoughMemory, "no memory for the decoder");

  if (!ReadHeader(&job)) return builder.Fail(kErrorInvalidData, job.message);
  if (!builder.CheckSize(job.width, job.height, job.indexed)) return false;
  if (!SetConversions(&job)) return builder.Fail(kErrorInvalidData, job.message);
  const size_t palette_size = job.colour_type == PNG_COLOR_TYPE_PALETTE ? std::max(job.palette_count, 1) : 256;
  if (!builder.Start(job.width, job.height, job.bits_per_pixel, job.indexed, palette_size)) return false;
  if (job.colour_type == PNG_COLOR_TYPE_PALETTE) {
    std::copy(job.palette, job.palette + job.palette_count, builder.palette().begin());
  } else if (job.indexed) {
    const uint32_t levels = 1u << job.bit_depth;
    builder.SetGreyRamp(levels);
    if (job.grey_transparent && static_cast<uint32_t>(job.transparent_grey) < levels) {
      builder.palette()[static_cast<size_t>(job.transparent_grey)].alpha = 0;
    }
  }
  uint8_t* first = job.indexed ? builder.indices() : reinterpret_cast<uint8_t*>(builder.pixels());
  const size_t stride = job.indexed ? size_t{job.width} : size_t{job.width} * sizeof(Bgra);
  if (!ReadRows(&job, first, stride)) return builder.Fail(kErrorInvalidData, job.message);
  return true;
}

}  // namespace platform::imaging
