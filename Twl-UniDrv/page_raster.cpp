#include "Twl-UniDrv/page_raster.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "Twl-UniDrv/page_commands.h"
#include "Twl-UniDrv/page_conversion.h"
#include "Twl-UniDrv/page_dump.h"
#include "platform/imaging/bmp_writer.h"

namespace twl::unidrv {
namespace {

constexpr size_t kBandPixelBytes = 3;

// A band row's pixels into the page raster, each pixel's three bytes in
// reverse order. Built per vector width; the loader picks the widest the
// processor has.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void ReversePixels(const uint8_t* __restrict source, uint8_t* __restrict target, size_t pixels) {
  for (size_t j = 0; j < pixels; ++j) {
    target[3 * j] = source[3 * j + 2];
    target[3 * j + 1] = source[3 * j + 1];
    target[3 * j + 2] = source[3 * j];
  }
}

bool IsPureWhite(const uint8_t* row, size_t length) {
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= length; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, row + i, sizeof word);
    if (word != ~uint64_t{0}) return false;
  }
  for (; i < length; ++i) {
    if (row[i] != 0xFF) return false;
  }
  return true;
}

}  // namespace

PageRaster::PageRaster(bool landscape, int32_t horizontal_dots, int32_t vertical_dots)
    : landscape_(landscape),
      width_(landscape ? vertical_dots : horizontal_dots),
      height_(landscape ? horizontal_dots : vertical_dots) {}

bool PageRaster::OpenPage() {
  ClosePage();
  // A portrait page's bands arrive row by row, so its colour rows are
  // whitened only where no band writes them; the grey rows are all written
  // by the conversion but those a trim leaves out.
  const InitialRows colour_rows = landscape_ ? InitialRows::kWhite : InitialRows::kLeftToCaller;
  if (colour_ && grey_ && dots_) {
    // The bitmaps of the device's page before: the same size, so they serve
    // again, and a job's pages do not each take fresh memory.
    colour_->Reset(colour_rows);
    grey_->Reset(InitialRows::kLeftToCaller);
    dots_->Reset(InitialRows::kWhite);
  } else {
    colour_ = PageBitmap::Create(PageBitmapKind::kColour, width_, height_, colour_rows);
    if (colour_) grey_ = PageBitmap::Create(PageBitmapKind::kGrey, width_, height_, InitialRows::kLeftToCaller);
    if (grey_) dots_ = PageBitmap::Create(PageBitmapKind::kDots, width_, height_);
    if (!dots_) {
      colour_.reset();
      grey_.reset();
      return false;
    }
  }
  rows_received_ = 0;
  rows_expected_ = landscape_ ? width_ : height_;
  colour_rows_ready_ = 0;
  return true;
}

void PageRaster::ClosePage() {
  rows_expected_ = 0;
  rows_received_ = -1;
}

bool PageRaster::TakeBand(const BandImage& band) {
  if (width_ <= 0 || height_ <= 0 || band.bits == nullptr || band.height < 0 || band.bits_per_pixel != 24) {
    return false;
  }
  if (!page_open() && !OpenPage()) return false;
  const int32_t page_width = landscape_ ? height_ : width_;
  if (!band.blank && band.width == page_width) {
    CopyBand(band, std::min(band.height, std::max(0, rows_expected_ - rows_received_)));
  }
  rows_received_ = static_cast<int32_t>(
      std::min<int64_t>(int64_t{rows_received_} + band.height, std::numeric_limits<int32_t>::max()));
  return true;
}

void PageRaster::CopyBand(const BandImage& band, int32_t rows) {
  const size_t band_pitch = platform::imaging::BmpRowPitch(static_cast<uint32_t>(band.width), 24);
  const size_t width = static_cast<size_t>(band.width);
  if (!landscape_) {
    colour_->WhitenRows(colour_rows_ready_, rows_received_);
    for (int32_t i = 0; i < rows; ++i) {
      ReversePixels(band.bits + static_cast<size_t>(i) * band_pitch, colour_->row(rows_received_ + i), width);
    }
    colour_->WhitenPadding(rows_received_, rows_received_ + rows, width * kBandPixelBytes);
    colour_rows_ready_ = std::max(colour_rows_ready_, rows_received_ + rows);
    return;
  }
  // A quarter turn: band row i becomes raster column (rows received + i), and
  // pixel j of the band lands in raster row (band width - 1 - j). Each target
  // row is filled left to right.
  for (size_t j = 0; j < width; ++j) {
    uint8_t* target = colour_->row(static_cast<int32_t>(width - 1 - j)) +
                      static_cast<size_t>(rows_received_) * kBandPixelBytes;
    const uint8_t* source = band.bits + j * kBandPixelBytes;
    for (int32_t i = 0; i < rows; ++i, source += band_pitch, target += kBandPixelBytes) {
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
    }
  }
}

int32_t KeptPageRows(const PageBitmap& colour, const DriverSettings& settings, int32_t white_from) {
  const int32_t height = colour.height();
  int32_t n = height;
  if (settings.ReducedFormLengthEnabled != 0) n = std::max(0, height - int32_t{settings.ReducedFormLength});
  if (settings.RemoveTrailingBlanks != 0) {
    n = std::min(n, std::max(0, white_from));
    const size_t pitch = colour.pitch();
    while (n > 0 && IsPureWhite(colour.row(n - 1), pitch)) --n;
  }
  if (settings.MaxPaperLengthEnabled != 0) n = std::min(n, int32_t{settings.MaxPaperLength});
  return n;
}

int32_t PageRaster::TrimPageLength(const DriverSettings& settings) {
  // The rows of a portrait page that no band wrote are made white only as
  // far as the page is kept: the conversion, the stream and the dumps read
  // no row beyond. Under a ticket lie metres of form that would otherwise
  // take their memory and time on every page.
  const int32_t n = KeptPageRows(*colour_, settings, landscape_ ? colour_->height() : colour_rows_ready_);
  if (!landscape_) {
    colour_->WhitenRows(colour_rows_ready_, n);
    colour_rows_ready_ = std::max(colour_rows_ready_, n);
  }
  // The conversion writes the pixels of the kept rows, not their padding.
  grey_->WhitenPadding(0, n, static_cast<size_t>(width_));
  if (n < colour_->height()) {
    colour_->SetHeight(n);
    grey_->SetHeight(n);
    dots_->SetHeight(n);
  }
  return n;
}

FlushOutcome PageRaster::FlushPage(const PageContext& context, bool document_end) {
  if (!page_open()) {
    ClosePage();
    return FlushOutcome::kNoPage;
  }
  if (rows_received_ < rows_expected_) {
    ClosePage();
    return FlushOutcome::kDropped;
  }
  const DriverSettings& settings = context.settings;
  const DebugSettings& debug = context.debug;
  bool written = false;
  // The page's bitmaps are had; what else the conversion and the stream
  // need is small, and without it the page is reported as not written.
  try {
    TrimPageLength(settings);
    if (debug.DumpRgbImage != 0) DumpPageBitmap(*colour_, context.driver_data_file, kColourDumpName);
    ColourToGreyPage(*colour_, *grey_, settings);
    if (debug.DumpGscImage != 0) DumpPageBitmap(*grey_, context.driver_data_file, kGreyDumpName);
    GreyToMonoPage(*grey_, *dots_, settings);
    if (debug.DumpMonImage != 0) DumpPageBitmap(*dots_, context.driver_data_file, kDotDumpName);
    written = EmitPageCommands(*dots_, settings, document_end, context.spool);
  } catch (const std::bad_alloc&) {
    written = false;
  }
  ClosePage();
  return written ? FlushOutcome::kWritten : FlushOutcome::kWriteFailed;
}

FlushOutcome PageRaster::EndDocument(const PageContext& context) {
  const FlushOutcome page = FlushPage(context, true);
  if (!EmitDocumentEnd(context.settings, context.spool)) return FlushOutcome::kWriteFailed;
  return page;
}

}  // namespace twl::unidrv
