// JPEG files through libjpeg-turbo: grey pictures become indexed pictures
// with a grey ramp, colour pictures BGRA, CMYK pictures (as photo editors
// write them, inverted, or plain) are converted to BGRA here. A file that
// ends before its last row fails; the library would fill the rest with grey.
//
// The library reports errors by a call that must not return: it jumps back
// to the setjmp of the phase that is running. Each phase is a function that
// touches only plain data, so a jump skips no destructor; buffers are
// allocated between the phases.
#include <cstdio>
// The library's headers need FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>

#include "platform/core/last_error.h"
#include "platform/imaging/picture_decoders.h"

namespace platform::imaging {
namespace {

// More scans than any encoder writes; a crafted progressive file with
// thousands of tiny scans would otherwise take minutes to decode.
constexpr int kMaxScans = 1000;

struct ErrorManager {
  jpeg_error_mgr base;  // first, so the library's pointer is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

extern "C" void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

extern "C" void OnJpegMessage(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  // Level -1 is a warning about corrupt data; only the end of the data
  // before the picture is complete makes the picture unusable.
  if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF) {
    errors->truncated = true;
    std::snprintf(errors->message, sizeof errors->message, "the data end before the picture is complete");
    std::longjmp(errors->jump, 1);
  }
}

extern "C" void OnJpegProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxScans);
    std::longjmp(errors->jump, 1);
  }
}

struct Job {
  jpeg_decompress_struct info;
  ErrorManager errors;
  jpeg_progress_mgr progress;
  bool created;
};

bool ReadHeader(Job* job, const uint8_t* data, size_t size, uint64_t memory_limit) {
  if (setjmp(job->errors.jump)) return false;
  jpeg_create_decompress(&job->info);
  job->created = true;
  // The whole-picture buffers of progressive files count against the same
  // limit as the picture; over it the library refuses the file.
  job->info.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(memory_limit, LONG_MAX));
  job->info.progress = &job->progress;
  jpeg_mem_src(&job->info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&job->info, TRUE) != JPEG_HEADER_OK) {
    std::snprintf(job->errors.message, sizeof job->errors.message, "no picture in the data");
    return false;
  }
  switch (job->info.jpeg_color_space) {
    case JCS_GRAYSCALE: job->info.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: job->info.out_color_space = JCS_CMYK; break;
    default: job->info.out_color_space = JCS_EXT_BGRA; break;
  }
  return true;
}

// Decodes every row into the rows that start at `first` and follow each
// other at `stride` bytes.
bool ReadRows(Job* job, uint8_t* first, size_t stride, JDIMENSION width, JDIMENSION height) {
  if (setjmp(job->errors.jump)) return false;
  jpeg_start_decompress(&job->info);
  if (job->info.output_width != width || job->info.output_height != height ||
      static_cast<size_t>(job->info.output_components) * width != stride) {
    std::snprintf(job->errors.message, sizeof job->errors.message, "the decoded size differs from the header");
    return false;
  }
  while (job->info.output_scanline < height) {
    JSAMPROW row = first + job->info.output_scanline * stride;
    if (jpeg_read_scanlines(&job->info, &row, 1) != 1) {
      std::snprintf(job->errors.message, sizeof job->errors.message, "the data end before the picture is complete");
      return false;
    }
  }
  return true;
}

// CMYK to BGRA. Files with the photo editors' marker store the inks inverted
// (255 = no ink).
void ConvertCmyk(Bgra* row, uint32_t width, bool inverted) {
  for (uint32_t x = 0; x < width; ++x) {
    uint8_t ink[4];
    std::memcpy(ink, &row[x], 4);
    uint32_t c = ink[0], m = ink[1], y = ink[2], k = ink[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    row[x] = Bgra{static_cast<uint8_t>(y * k / 255), static_cast<uint8_t>(m * k / 255),
                  static_cast<uint8_t>(c * k / 255), 255};
  }
}

// Frees the library's state on every way out.
class JobGuard {
 public:
  explicit JobGuard(Job& job) : job_(job) {}
  ~JobGuard() {
    if (job_.created) jpeg_destroy_decompress(&job_.info);
  }
  JobGuard(const JobGuard&) = delete;
  JobGuard& operator=(const JobGuard&) = delete;

 private:
  Job& job_;
};

}  // namespace

bool DecodeJpeg(std::span<const uint8_t> file, PictureBuilder& builder) {
  Job job;
  std::memset(&job, 0, sizeof job);
  job.info.err = jpeg_std_error(&job.errors.base);
  job.errors.base.error_exit = OnJpegError;
  job.errors.base.emit_message = OnJpegMessage;
  job.progress.progress_monitor = OnJpegProgress;
  JobGuard guard(job);

  if (!ReadHeader(&job, file.data(), file.size(), builder.limits().max_picture_bytes)) return builder.Fail(kErrorInvalidData, job.errors.message);
  const uint32_t width = job.info.image_width;
  const uint32_t height = job.info.image_height;
  const bool grey = job.info.out_color_space == JCS_GRAYSCALE;
  const bool cmyk = job.info.out_color_space == JCS_CMYK;
  if (!builder.Start(width, height, 8 * static_cast<uint32_t>(job.info.num_components), grey)) return false;
  if (grey) builder.SetGreyRamp(256);

  // CMYK rows take four bytes a pixel like BGRA: they are decoded into the
  // pixel rows and converted where they lie.
  uint8_t* first = grey ? builder.indices() : reinterpret_cast<uint8_t*>(builder.pixels());
  const size_t stride = grey ? width : size_t{width} * sizeof(Bgra);
  if (!ReadRows(&job, first, stride, width, height)) return builder.Fail(kErrorInvalidData, job.errors.message);
  if (cmyk) {
    for (uint32_t y = 0; y < height; ++y) ConvertCmyk(builder.row(y), width, job.info.saw_Adobe_marker);
  }
  return true;
}

}  // namespace platform::imaging
