#include "Twl-Api/image_printing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>

#include "Twl-ToolBox/twl_tb_cmd.h"
#include "Twl-ToolBox/twl_tb_reg.h"
#include "common/driver_settings.h"
#include "common/printer_command_language.h"
#include "platform/core/last_error.h"
#include "platform/imaging/picture.h"
#include "platform/spooler/printer_handle.h"

namespace twl::api {
namespace {

constexpr uint16_t kDefaultBlackLevel = 90;
constexpr uint16_t kDefaultWhiteLevel = 10;

// The largest dot line the packer may need for a row of kImageMaxDots:
// every byte a literal of its own in the worst case, plus the head.
constexpr size_t kMaxRowBytes = (kImageMaxDots + 7) / 8;
constexpr size_t kDotLineBufferBytes = 2 * kMaxRowBytes + pcl::kPrintControlHeadBytes;

// Appends the repeat commands for `count` further copies of the last dot
// line. One buffer of repeat commands carries at most kRepeatRowsPerBuffer
// rows; a longer run goes out as several buffers one after the other. The
// printer repeats its last line for each command, so the rows come out as
// many as the picture has, and the bytes are those one unlimited buffer
// would hold.
void AppendRepeats(uint32_t count, std::vector<uint8_t>& stream) {
  std::array<uint8_t, kRepeatBufferBytes> buffer;
  while (count > 0) {
    const uint32_t chunk = std::min(count, kRepeatRowsPerBuffer);
    const uint32_t written = Twl_Tb_Cmd_SetEcRepeatDotLine(buffer.data(), kRepeatBufferBytes, chunk);
    stream.insert(stream.end(), buffer.begin(), buffer.begin() + written);
    count -= chunk;
  }
}

// Appends the commands for `rows` dot rows of `row_bytes` each, laid one
// after the other in `dots`: every row that differs from the one above it
// as a dot line, the identical rows below it as repeats of that line.
void AppendDotRows(std::span<const uint8_t> dots, size_t row_bytes, size_t rows, std::vector<uint8_t>& stream) {
  std::array<uint8_t, kDotLineBufferBytes> line;
  // Each row costs at most its dot line unpacked (row + head); a repeated
  // row costs less. So one reservation holds the whole stream.
  stream.reserve(rows * (row_bytes + pcl::kPrintControlHeadBytes));
  size_t top = 0;
  while (top < rows) {
    const uint8_t* row = dots.data() + top * row_bytes;
    size_t next = top + 1;
    while (next < rows && std::memcmp(row, dots.data() + next * row_bytes, row_bytes) == 0) ++next;
    const uint32_t written =
        Twl_Tb_Cmd_SetEcGraphicDotLine(line.data(), kDotLineBufferBytes, row, static_cast<uint32_t>(row_bytes));
    // A row of at most 80 bytes is never refused. Were one refused, its
    // repeats would print the line above it instead, so both are left out.
    if (written > 0) {
      stream.insert(stream.end(), line.begin(), line.begin() + written);
      // Rows of one picture are counted in 32 bits: the loader's size limit
      // keeps a picture far below 2^32 rows.
      AppendRepeats(static_cast<uint32_t>(next - top - 1), stream);
    }
    top = next;
  }
}

bool IsPrintablePixelFormat(uint32_t bits_per_pixel) { return bits_per_pixel == 24 || bits_per_pixel == 32; }

// Whether any pixel of the picture's left `width` columns is not opaque.
bool HasTransparency(const platform::imaging::Picture& picture, uint32_t width) {
  for (uint32_t y = 0; y < picture.height(); ++y) {
    for (const platform::imaging::Bgra& pixel : picture.row(y).first(width)) {
      if (pixel.alpha != 255) return true;
    }
  }
  return false;
}

}  // namespace

ImagePrintParameters DefaultImagePrintParameters() {
  ImagePrintParameters parameters;
  parameters.adjustments = {0, 0, 0};
  parameters.engine = kRenderCorrection;
  parameters.levels = {kDefaultBlackLevel, kDefaultWhiteLevel, 0, 0};
  return parameters;
}

ImagePrintParameters ReadImagePrintParameters(const char* printer_name) {
  ImagePrintParameters parameters = DefaultImagePrintParameters();
  if (printer_name == nullptr || *printer_name == '\0') return parameters;
  const platform::spooler::ScopedPrinter printer(printer_name, platform::spooler::PrinterAccess::kUse);
  if (!printer) return parameters;
  // The reader reports success even when it found no usable record and had
  // no INI defaults to take (a printer whose driver information is gone);
  // the record then keeps a version other than 1, zero here, and must not
  // be printed with: its levels would be zeros, and every grey pixel black.
  DriverSettings settings{};
  if (Twl_Tb_Reg_RwSettings(printer.get(), &settings, kDriverSettingsSize, 1, 0) != 1 ||
      settings.Version != kDriverSettingsVersion) {
    return parameters;
  }
  parameters.adjustments = render::AdjustmentsOf(settings);
  parameters.engine = settings.Gsc2MonRenderEngine;
  const int32_t engine = settings.Gsc2MonRenderEngine;
  if (engine >= kRenderCorrection && engine <= kRenderFormRendering) {
    parameters.levels = {settings.Gsc2MonBlackLevel[engine], settings.Gsc2MonWhiteLevel[engine],
                         settings.Gsc2MonBrightness[engine], settings.Gsc2MonContrast[engine]};
  }
  return parameters;
}

bool BuildImageCommandStream(const char* path, const ImagePrintParameters& parameters, std::vector<uint8_t>& stream) {
  stream.clear();
  if (path == nullptr || *path == '\0') {
    platform::SetLastError(kApiErrorInvalidArgument);
    return false;
  }
  try {
    // The loader checks the picture's size against its limit before it
    // allocates the pixels, and fails cleanly for a file it cannot decode.
    const std::optional<platform::imaging::Picture> picture = platform::imaging::LoadPicture(path);
    if (!picture) return false;
    if (!IsPrintablePixelFormat(picture->bits_per_pixel()) || picture->pixels().empty() ||
        picture->height() > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
      platform::SetLastError(kApiErrorInvalidArgument);
      return false;
    }
    const uint32_t width = std::min(picture->width(), kImageMaxDots);
    const uint32_t height = picture->height();
    const size_t row_bytes = (size_t{width} + 7) / 8;

    // Whatever its depth in the file, the loader hands every pixel over as
    // blue, green, red and alpha, and the grey conversion reads only the
    // colour. A picture whose format carries transparency is laid on the
    // white paper first, as the driver lays it, so a transparent background
    // prints white instead of as whatever colour it hides. (A plain 32-bit
    // BMP's fourth byte is no alpha: the loader makes it opaque.)
    const auto* colour = reinterpret_cast<const uint8_t*>(picture->pixels().data());
    size_t colour_pitch = size_t{picture->width()} * sizeof(platform::imaging::Bgra);
    std::vector<platform::imaging::Bgra> on_white;
    if (HasTransparency(*picture, width)) {
      on_white.resize(size_t{width} * height);
      for (uint32_t y = 0; y < height; ++y) {
        const auto row = picture->row(y).first(width);
        std::transform(row.begin(), row.end(), on_white.begin() + ptrdiff_t(size_t{y} * width),
                       platform::imaging::OnWhitePaper);
      }
      colour = reinterpret_cast<const uint8_t*>(on_white.data());
      colour_pitch = size_t{width} * sizeof(platform::imaging::Bgra);
    }
    std::vector<uint8_t> grey(size_t{width} * height);
    std::vector<uint8_t> dots(row_bytes * height, 0);
    if (!render::ColourToGrey(colour, colour_pitch, 32, grey.data(), width, render::kImageGreyLevels,
                              static_cast<int32_t>(width), static_cast<int32_t>(height), parameters.adjustments) ||
        !render::GreyToMono(grey.data(), width, render::kImageGreyLevels, dots.data(), row_bytes,
                            static_cast<int32_t>(width), static_cast<int32_t>(height), parameters.engine,
                            parameters.levels)) {
      // The arguments are valid by construction: only the engines' row
      // buffers can have failed.
      platform::SetLastError(platform::kErrorNotEnoughMemory);
      return false;
    }
    AppendDotRows(dots, row_bytes, height, stream);
    return true;
  } catch (const std::bad_alloc&) {
    stream.clear();
    stream.shrink_to_fit();
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return false;
  }
}

}  // namespace twl::api
