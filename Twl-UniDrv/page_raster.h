// The page raster of one enabled device: the rendered bands of a page are
// collected into a 24-bit page bitmap (turned by a quarter turn for a
// landscape device), and when the next page starts or the document ends the
// complete page is shortened, converted to grey and to dots with the printer's
// settings, and written as the printer's command stream. A page whose bands
// did not all arrive is dropped.
//
// The rendering plug-in object owns one PageRaster per device and calls it
// from its image-processing method and its start-of-page and end-of-document
// hooks. The bitmaps of a page serve the device's next page too and are
// freed with the raster. Not thread-safe: the core driver renders a device
// on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "Twl-UniDrv/page_bitmap.h"
#include "Twl-UniDrv/spool_writer.h"
#include "common/driver_settings.h"

namespace twl::unidrv {

// One band the core driver rendered: rows of 24-bit pixels (red, green,
// blue) from the top, each row at the 32-bit pitch of its width. The page
// raster keeps each pixel's bytes in reverse order, blue first, the order in
// which the engines read colour.
struct BandImage {
  const uint8_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;  // rows
  uint16_t bits_per_pixel = 24;
  bool blank = false;  // the core driver marks the band blank: nothing to copy
};

// What a device's pages are flushed with: the device record's settings and
// page-dump switches, the spool writer, and the Windows-form path of the
// printer driver's data file, beside which dumps are written (empty: none).
struct PageContext {
  const DriverSettings& settings;
  const DebugSettings& debug;
  SpoolWriter& spool;
  std::string driver_data_file;
};

enum class FlushOutcome {
  kNoPage,       // no page was open: nothing written
  kDropped,      // the page's bands did not all arrive: freed without output
  kWritten,      // the page's commands were written
  kWriteFailed,  // not written whole: the spool refused a write, rows too wide for
                 // a dot line, or memory ran out
};

class PageRaster {
 public:
  // `horizontal_dots` and `vertical_dots` are the device's resolution counts;
  // a landscape device swaps them.
  PageRaster(bool landscape, int32_t horizontal_dots, int32_t vertical_dots);
  PageRaster(const PageRaster&) = delete;
  PageRaster& operator=(const PageRaster&) = delete;

  // Takes one band. Opens a page (allocating its bitmaps) when none is open.
  // A band whose width does not fit the page is counted but not copied, and
  // so is a blank band. False (the band is refused) when the page has no
  // width or height, the band has no bits, its height is negative or its
  // pixels are not 24 bits, or the page's bitmaps cannot be had (too large
  // for their headers, or no memory); a refused page is later dropped.
  bool TakeBand(const BandImage& band);

  // Flushes the open page: a complete page is trimmed, dumped when the
  // context asks, converted and written (cut as the document's end when
  // `document_end` is set); an incomplete one is dropped. Afterwards no page
  // is open. Called before every page start (false) and at the document's
  // end (true).
  FlushOutcome FlushPage(const PageContext& context, bool document_end);

  // The end of a document: flushes the last page as the document's end, then
  // writes the closing presenter command. Returns the page's outcome, or
  // kWriteFailed when the closing command could not be written.
  FlushOutcome EndDocument(const PageContext& context);

  bool landscape() const { return landscape_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t rows_received() const { return rows_received_; }
  int32_t rows_expected() const { return rows_expected_; }
  bool page_open() const { return rows_received_ >= 0; }
  // The open page's colour bitmap (null when no page is open).
  const PageBitmap* colour() const { return page_open() ? colour_.get() : nullptr; }

 private:
  bool OpenPage();
  void CopyBand(const BandImage& band, int32_t rows);
  // The number of rows the page keeps; sets the bitmaps' headers to it.
  int32_t TrimPageLength(const DriverSettings& settings);
  void ClosePage();

  bool landscape_;
  int32_t width_;
  int32_t height_;
  int32_t rows_received_ = -1;
  int32_t rows_expected_ = 0;
  // Portrait pages whiten their colour rows only where no band wrote them,
  // and only once something reads them: rows below this one are ready,
  // whitened or copied; the rows from here on are white paper.
  int32_t colour_rows_ready_ = 0;
  // The page's bitmaps; kept after a page for the next one, freed with the raster.
  std::unique_ptr<PageBitmap> colour_;
  std::unique_ptr<PageBitmap> grey_;
  std::unique_ptr<PageBitmap> dots_;
};

// Rows of a page kept by the length rules, in this order: the reduced form
// length, the removal of trailing pure-white rows of `colour`, the maximum
// paper length. Rows from `white_from` on are white without a look: rows
// that no band wrote and that are not made white yet. Exposed for its own
// tests.
int32_t KeptPageRows(const PageBitmap& colour, const DriverSettings& settings,
                     int32_t white_from = std::numeric_limits<int32_t>::max());

}  // namespace twl::unidrv
