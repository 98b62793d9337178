/*
 * Compares the exact bytes a page sends to the spool with sequences assembled from the command
 * helpers. Bands enter a PageRaster, which opens a page on the first accepted band and counts
 * rows. FlushPage then trims, renders and writes the page if enough rows came, or drops it, and
 * EndDocument does the same before it writes the closing command. Expected streams follow a fixed
 * order: page start, pre-print bytes, lines with their repeats, page end, post-print bytes.
 * Settings are read at the flush, so tests change them before that call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Twl-UniDrv/page_commands.h"
#include "Twl-UniDrv/page_raster.h"
#include "Twl-UniDrv/tests/page_stream_support.h"

namespace twl::unidrv {
namespace {
using namespace test_support;

// The page of most cases: 16 x 6 dots, rows 0..2 black on their left half,
// rows 3..5 white. Its dot rows are FF 00 00 00 three times (sent unpacked:
// packed they would take 01 FF 83 00, no shorter) and 00 00 00 00 three times
// (packed 84 00).
Picture HalfBlackTopPage() {
  Picture p(16, 6);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 8; ++x) p.Black(x, y);
  return p;
}
// Two bytes of dots and two of padding: lines are sent at the full 4-byte pitch of the bitmap row.
const Bytes kBlackRow = {0xFF, 0x00, 0x00, 0x00};
// A count byte with the top bit set repeats the byte after it: 0x84 is a run of 4 zeros. Without
// that bit it announces as many literal bytes, as 01 FF does for one.
const Bytes kWhiteRowPacked = {0x84, 0x00};

// A new fixture is built for each test, so settings and recorded writes do not carry over between
// tests. Within a test they do, and the loops below reset them.
class PageStreamTest : public ::testing::Test {
 protected:
  // Prints one page on a raster of its own. With 4 rows a band, the usual 6-row page arrives as 4
  // and 2 rows. The flag document_end decides which of the two cut settings applies.
  FlushOutcome PrintPage(const Picture& picture, bool document_end, int32_t band_rows = 4) {
    PageRaster raster(false, picture.width, picture.height);
    // An ASSERT returns without a value and so cannot be used in a function that returns one.
    EXPECT_TRUE(FeedBands(raster, picture, band_rows));
    return raster.FlushPage(Context(), document_end);
  }
  // Built anew for each flush, so changes made to settings_ just before are in it.
  PageContext Context() { return {settings_, debug_, spool_, ""}; }

  DriverSettings settings_ = DefaultSettings();
  DebugSettings debug_ = NoDumps();
  RecordingSpool spool_;
};

// One row of the table. The set function receives fresh default settings, so it names only what
// its case changes.
struct StreamCase {
  const char* what;
  std::function<void(DriverSettings&)> set;
  bool document_end;
  Bytes expected;
};

TEST_F(PageStreamTest, ExactBytesForATableOfSettings) {
  // A repeat counts further prints of the line before it, so three equal rows are one line and
  // Repeat(2).
  const Bytes all_rows = DotLine(kBlackRow) + Repeat(2) + PackedLine(kWhiteRowPacked) + Repeat(2);
  const Bytes black_rows = DotLine(kBlackRow) + Repeat(2);
  const StreamCase cases[] = {
      {"defaults", [](DriverSettings&) {}, false, PageStart(0, 130) + all_rows + PageEnd(false, 0)},
      {"trailing blanks removed", [](DriverSettings& s) { s.RemoveTrailingBlanks = 1; }, false,
       PageStart(0, 130) + black_rows + PageEnd(false, 0)},
      {"reduced form length",
       [](DriverSettings& s) {
         s.ReducedFormLengthEnabled = 1;
         // Takes 2 rows off the 6, which leaves three black rows and one white row. A row that
         // occurs once gets no repeat command.
         s.ReducedFormLength = 2;
       },
       false, PageStart(0, 130) + black_rows + PackedLine(kWhiteRowPacked) + PageEnd(false, 0)},
      {"reduced form length off", [](DriverSettings& s) { s.ReducedFormLength = 2; }, false,
       PageStart(0, 130) + all_rows + PageEnd(false, 0)},
      {"reduced form length beyond the page leaves no rows",
       [](DriverSettings& s) {
         s.ReducedFormLengthEnabled = 1;
         // More than the page has: the row count stops at 0, and the start and end commands are
         // still sent.
         s.ReducedFormLength = 10;
       },
       false, PageStart(0, 130) + PageEnd(false, 0)},
      {"maximum paper length",
       [](DriverSettings& s) {
         s.MaxPaperLengthEnabled = 1;
         // Limits the page to its first 2 rows, a line and one repeat.
         s.MaxPaperLength = 2;
       },
       false, PageStart(0, 130) + DotLine(kBlackRow) + Repeat(1) + PageEnd(false, 0)},
      {"maximum paper length 0", [](DriverSettings& s) { s.MaxPaperLengthEnabled = 1; }, false,
       PageStart(0, 130) + PageEnd(false, 0)},
      {"maximum paper length longer than the page",
       [](DriverSettings& s) {
         s.MaxPaperLengthEnabled = 1;
         s.MaxPaperLength = 500;
       },
       false, PageStart(0, 130) + all_rows + PageEnd(false, 0)},
      {"reduced length before blank removal",
       [](DriverSettings& s) {
         s.ReducedFormLengthEnabled = 1;
         // The order matters: 6 - 2 = 4 rows, of which the white one goes, leaving 3. Removing
         // blanks first would give 3 - 2 = 1 row and no repeat.
         s.ReducedFormLength = 2;
         s.RemoveTrailingBlanks = 1;
       },
       false, PageStart(0, 130) + black_rows + PageEnd(false, 0)},
      {"form feed", [](DriverSettings& s) { s.InitiateFormFeed = 1; }, false,
       PageStart(0, 130) + all_rows + PageEnd(true, 0)},
      {"page cut within a document",
       [](DriverSettings& s) {
         // Both cuts are set, but the flush is not the document's last, so the page cut is used.
         s.CutterControlEndOfPage = 1;
         s.CutterControlEndOfDocument = 2;
       },
       false, PageStart(0, 130) + all_rows + PageEnd(false, 1)},
      {"document cut at its end",
       [](DriverSettings& s) {
         // The same settings at the end of the document choose the document cut. It replaces the
         // page cut rather than adding a second one. A document cut of 0 leaves the page cut in
         // force, as the case after this shows.
         s.CutterControlEndOfPage = 1;
         s.CutterControlEndOfDocument = 2;
       },
       true, PageStart(0, 130) + all_rows + PageEnd(false, 2)},
      {"no document cut keeps the page cut at the end", [](DriverSettings& s) { s.CutterControlEndOfPage = 2; }, true,
       PageStart(0, 130) + all_rows + PageEnd(false, 2)},
      {"presenter time-out and bundle",
       [](DriverSettings& s) {
         // Both values travel in the presenter command at the page end, behind the cut.
         s.PresentationTimeout = 5;
         s.BundleCapacity = 3;
       },
       false, PageStart(0, 130) + all_rows + PageEnd(false, 0, 5, 3)},
      {"density and two-byte speed",
       [](DriverSettings& s) {
         // A negative density is sent as a signed byte, 0xEC for -20. Speed 300 goes out high byte
         // first, as 01 2C.
         s.PrintDensity = -20;
         s.PrintSpeed = 300;
       },
       false, PageStart(-20, 300) + all_rows + PageEnd(false, 0)},
      {"speed 250 in one byte",
       [](DriverSettings& s) {
         // The largest speed the one-byte command is used for; anything higher takes two bytes.
         s.PrintSpeed = 250;
         s.PrintDensity = 100;
       },
       false, PageStart(100, 250) + all_rows + PageEnd(false, 0)},
      {"pre- and post-print commands",
       [](DriverSettings& s) {
         // ESC stands for 0x1B and the numbers in brackets are hexadecimal. These bytes go between
         // the page start and the first line.
         SetText(s.PrePrintEscapeCmd, "ESC [f2 01 00]");
         // Quoted text gives its characters, and #2:300 gives the number 300 in two bytes, high
         // byte first. They follow the page end.
         SetText(s.PostPrintEscapeCmd, "\"AB\" #2:300");
       },
       false,
       PageStart(0, 130) + Bytes{0x1B, 0xF2, 0x01, 0x00} + all_rows + PageEnd(false, 0) + Bytes{'A', 'B', 0x01, 0x2C}},
      {"command texts that give no bytes",
       [](DriverSettings& s) {
         // A comment and a field of blanks both compile to nothing, so the stream equals that of
         // the defaults.
         SetText(s.PrePrintEscapeCmd, "// a comment only");
         SetText(s.PostPrintEscapeCmd, "   ");
       },
       false, PageStart(0, 130) + all_rows + PageEnd(false, 0)},
  };
  for (const StreamCase& c : cases) {
    // Starts over for each case; settings left from the case before would otherwise add up.
    settings_ = DefaultSettings();
    c.set(settings_);
    spool_.writes.clear();
    EXPECT_EQ(PrintPage(HalfBlackTopPage(), c.document_end), FlushOutcome::kWritten) << c.what;
    EXPECT_EQ(spool_.All(), c.expected) << c.what;
  }
}

TEST_F(PageStreamTest, EachGroupIsOneSpoolWrite) {
  SetText(settings_.PrePrintEscapeCmd, "[01 02]");
  SetText(settings_.PostPrintEscapeCmd, "[03]");
  settings_.InitiateFormFeed = 1;
  ASSERT_EQ(PrintPage(HalfBlackTopPage(), false), FlushOutcome::kWritten);
  const std::vector<Bytes> expected = {
      PageStart(0, 130), {0x01, 0x02}, DotLine(kBlackRow),  Repeat(2), PackedLine(kWhiteRowPacked),
      Repeat(2),         PageEnd(true, 0), {0x03},
  };
  // Compares the writes themselves, because joining them with All() would hide where one ends and
  // the next begins.
  EXPECT_EQ(spool_.writes, expected);
}

TEST_F(PageStreamTest, AllWhitePageWithBlankRemovalStillEndsThePage) {
  settings_.RemoveTrailingBlanks = 1;
  settings_.InitiateFormFeed = 1;
  settings_.CutterControlEndOfPage = 1;
  // No row survives the trimming, yet the form feed and the cut belong to the page end and must
  // still reach the printer.
  ASSERT_EQ(PrintPage(Picture(16, 6), false), FlushOutcome::kWritten);
  EXPECT_EQ(spool_.All(), PageStart(0, 130) + PageEnd(true, 1));
}

TEST_F(PageStreamTest, PaddedRowsOfWhitePixelsAreBlank) {
  // 5 dots wide: colour rows of 15 bytes padded to 16. The padding is white
  // too, so white rows are blank and go.
  settings_.RemoveTrailingBlanks = 1;
  Picture p(5, 4);
  // Column 4 is the fifth dot from the left, bit 0x08 of the first byte. Packing it as 01 08 83 00
  // would save nothing, so the row is sent plain.
  p.Black(4, 0);
  ASSERT_EQ(PrintPage(p, false), FlushOutcome::kWritten);
  EXPECT_EQ(spool_.All(), PageStart(0, 130) + DotLine({0x08, 0x00, 0x00, 0x00}) + PageEnd(false, 0));
}

TEST_F(PageStreamTest, OnlyPureWhiteColourRowsAreBlank) {
  // A nearly white row converts to no dots but is not blank: it is kept.
  Picture p(16, 4);
  p.Black(0, 0);
  // 254 * 100 / 255 gives grey 99, a darkness of 1, which is below the white level of 10 and makes
  // no dot. Blankness is judged on the colour row, so only row 3 is removed; rows 1 and 2 give
  // equal dot rows and merge into a line and a repeat.
  p.Grey(5, 2, 0xFE);
  settings_.RemoveTrailingBlanks = 1;
  ASSERT_EQ(PrintPage(p, false), FlushOutcome::kWritten);
  EXPECT_EQ(spool_.All(), PageStart(0, 130) + DotLine({0x80, 0x00, 0x00, 0x00}) + PackedLine(kWhiteRowPacked) +
                              Repeat(1) + PageEnd(false, 0));
}

TEST_F(PageStreamTest, LongRunsOfEqualRowsAreRepeatedInSeveralWrites) {
  // 6000 equal rows: one dot line, then 5999 repeats, 5100 in the first
  // write (twenty commands) and 899 in the next (255, 255, 255, 134).
  ASSERT_EQ(PrintPage(Picture(16, 6000), false, 512), FlushOutcome::kWritten);
  // Page start, the line, two writes of repeats and page end.
  ASSERT_EQ(spool_.writes.size(), 5u);
  EXPECT_EQ(spool_.writes[1], PackedLine(kWhiteRowPacked));
  Bytes twenty;
  // 20 * 255 = 5100 repeats. One command carries its count in a single byte, so 255 is its limit.
  for (int i = 0; i < 20; ++i) twenty = twenty + Repeat(255);
  EXPECT_EQ(spool_.writes[2], twenty);
  EXPECT_EQ(spool_.writes[3], Repeat(255) + Repeat(255) + Repeat(255) + Repeat(134));
}

TEST_F(PageStreamTest, RowsWiderThanADotLineFailThePageAndAreLeftOutWithTheirRepeats) {
  // 2048 dots make rows of 256 bytes, which no dot line can carry. Sending
  // their repeats alone would print the line before again; the page is
  // reported as not written, so the print fails instead of ending blank.
  Picture p(2048, 3);
  // Makes row 0 differ from rows 1 and 2, so both a single row and a row with a repeat have to be
  // left out.
  p.Black(0, 0);
  ASSERT_EQ(PrintPage(p, false), FlushOutcome::kWriteFailed);
  // The page is still opened and closed, so the printer is not left in the middle of one.
  EXPECT_EQ(spool_.All(), PageStart(0, 130) + PageEnd(false, 0));
}

TEST_F(PageStreamTest, ARefusedSpoolWriteIsReportedAndTheRestStillWritten) {
  spool_.refuse = true;
  EXPECT_EQ(PrintPage(HalfBlackTopPage(), false), FlushOutcome::kWriteFailed);
  // The spool records a write even when it refuses it, so the six entries show that the flush went
  // on after the first failure: start, two lines with a repeat each, and end.
  EXPECT_EQ(spool_.writes.size(), 6u);
}

// ---------------------------------------------------------------------------
// Page life: flushes, incomplete pages, documents.

TEST_F(PageStreamTest, AFlushWithoutAPageWritesNothing) {
  PageRaster raster(false, 16, 6);
  EXPECT_EQ(raster.FlushPage(Context(), false), FlushOutcome::kNoPage);
  EXPECT_EQ(raster.FlushPage(Context(), true), FlushOutcome::kNoPage);
  EXPECT_TRUE(spool_.writes.empty());
  // -1 means that no page is open, as distinct from a page with 0 rows.
  EXPECT_EQ(raster.rows_received(), -1);
}

TEST_F(PageStreamTest, AnIncompletePageIsDroppedAndTheNextOnePrints) {
  PageRaster raster(false, 16, 6);
  const Picture page = HalfBlackTopPage();
  ASSERT_TRUE(raster.TakeBand(page.Band(0, 4)));
  EXPECT_TRUE(raster.page_open());
  EXPECT_EQ(raster.rows_received(), 4);
  EXPECT_EQ(raster.rows_expected(), 6);
  // 4 of 6 rows are not a page. The flush writes nothing, not even a page start, and releases the
  // bitmap.
  EXPECT_EQ(raster.FlushPage(Context(), false), FlushOutcome::kDropped);
  EXPECT_TRUE(spool_.writes.empty());
  EXPECT_FALSE(raster.page_open());
  EXPECT_EQ(raster.colour(), nullptr);

  // The same raster starts again from row 0; nothing of the dropped page may show in the stream
  // below.
  ASSERT_TRUE(FeedBands(raster, page, 3));
  EXPECT_EQ(raster.FlushPage(Context(), false), FlushOutcome::kWritten);
  EXPECT_EQ(spool_.All(), PageStart(0, 130) + DotLine(kBlackRow) + Repeat(2) + PackedLine(kWhiteRowPacked) +
                              Repeat(2) + PageEnd(false, 0));
}

TEST_F(PageStreamTest, ATwoPageDocument) {
  settings_.CutterControlEndOfPage = 1;
  settings_.CutterControlEndOfDocument = 2;
  settings_.InitiateFormFeed = 1;
  SetText(settings_.PostPrintEscapeCmd, "\"P\"");
  Picture second(16, 6);
  // The last dot of the last row: bit 0x01 of the second byte. Rows 0 to 4 are white, one line and
  // four repeats.
  second.Black(15, 5);

  PageRaster raster(false, 16, 6);
  // Start of page 1: nothing open yet.
  EXPECT_EQ(raster.FlushPage(Context(), false), FlushOutcome::kNoPage);
  ASSERT_TRUE(FeedBands(raster, HalfBlackTopPage(), 2));
  // Start of page 2 flushes page 1.
  EXPECT_EQ(raster.FlushPage(Context(), false), FlushOutcome::kWritten);
  ASSERT_TRUE(FeedBands(raster, second, 6));
  // Flushes the open page as the document's last, hence cut 2 in its page end, and then writes the
  // closing command.
  EXPECT_EQ(raster.EndDocument(Context()), FlushOutcome::kWritten);

  const Bytes first_page = PageStart(0, 130) + DotLine(kBlackRow) + Repeat(2) + PackedLine(kWhiteRowPacked) +
                           Repeat(2) + PageEnd(true, 1) + Bytes{'P'};
  const Bytes second_page = PageStart(0, 130) + PackedLine(kWhiteRowPacked) + Repeat(4) +
                            DotLine({0x00, 0x01, 0x00, 0x00}) + PageEnd(true, 2) + Bytes{'P'};
  EXPECT_EQ(spool_.All(), first_page + second_page + DocumentEnd());
  EXPECT_EQ(spool_.writes.back(), DocumentEnd()) << "the closing presenter command is a write of its own";
}

TEST_F(PageStreamTest, ADocumentWhoseLastPageIsIncompleteStillCloses) {
  PageRaster raster(false, 16, 6);
  ASSERT_TRUE(raster.TakeBand(HalfBlackTopPage().Band(0, 5)));
  // The result tells what became of the page. The closing command is written whatever the result,
  // so the printer learns that the document is over.
  EXPECT_EQ(raster.EndDocument(Context()), FlushOutcome::kDropped);
  EXPECT_EQ(spool_.All(), DocumentEnd());
}

// ---------------------------------------------------------------------------
// Bands.

TEST_F(PageStreamTest, BandsThatDoNotFitAreCountedButNotCopied) {
  // The counted rows and the printed rows are checked apart: a band that is not copied must still
  // move the page forward, or the page would count as incomplete and be dropped.
  struct Case {
    const char* what;
    std::function<BandImage(const Picture&)> band;
    int32_t rows_counted;
    Bytes dot_lines;
  };
  Picture wide(24, 6);
  // Black in row 0, so copying even part of this band would show in the output.
  for (int32_t x = 0; x < 24; ++x) wide.Black(x, 0);
  const Picture page = HalfBlackTopPage();
  const Case cases[] = {
      {"a band of another width", [&](const Picture&) { return wide.Band(0, 6); }, 6,
       PackedLine(kWhiteRowPacked) + Repeat(5)},
      {"a blank band", [](const Picture& p) {
         BandImage b = p.Band(0, 6);
         // The bits still point at black rows. The flag alone has to keep them off the page.
         b.blank = true;
         return b;
       }, 6, PackedLine(kWhiteRowPacked) + Repeat(5)},
      {"a band taller than the page", [](const Picture&) {
         // A band points into its picture's bits, so the picture must outlive the lambda that
         // returns the band. That is why this one is static.
         static Picture tall = [] {
           Picture t(16, 9);
           // Black in column 0 of all 9 rows. The count reaches 9, but just the 6 rows of the page
           // are stored: one line and five repeats.
           for (int32_t y = 0; y < 9; ++y) t.Black(0, y);
           return t;
         }();
         return tall.Band(0, 9);
       }, 9, DotLine({0x80, 0x00, 0x00, 0x00}) + Repeat(5)},
  };
  for (const Case& c : cases) {
    spool_.writes.clear();
    PageRaster raster(false, 16, 6);
    ASSERT_TRUE(raster.TakeBand(c.band(page))) << c.what;
    EXPECT_EQ(raster.rows_received(), c.rows_counted) << c.what;
    EXPECT_EQ(raster.FlushPage(Context(), false), FlushOutcome::kWritten) << c.what;
    EXPECT_EQ(spool_.All(), PageStart(0, 130) + c.dot_lines + PageEnd(false, 0)) << c.what;
  }
}

TEST_F(PageStreamTest, RowsOfBlankBandsBetweenOthersPrintWhite) {
  Picture black(16, 6, 0x00);
  PageRaster raster(false, 16, 6);
  ASSERT_TRUE(raster.TakeBand(black.Band(0, 2)));
  // Rows 2 and 3 are black in memory and must come out white. Row 4 then has to land below them,
  // not directly after row 1.
  BandImage blank = black.Band(2, 2);
  blank.blank = true;
  ASSERT_TRUE(raster.TakeBand(blank));
  ASSERT_TRUE(raster.TakeBand(black.Band(4, 1)));
  BandImage other_width = black.Band(5, 1);
  // Claims 8 pixels on a page of 16, so row 5 is counted and left white. With it 2 + 2 + 1 + 1 = 6
  // rows have arrived and the page is complete.
  other_width.width = 8;
  ASSERT_TRUE(raster.TakeBand(other_width));
  ASSERT_EQ(raster.FlushPage(Context(), false), FlushOutcome::kWritten);
  EXPECT_EQ(spool_.All(), PageStart(0, 130) + DotLine({0xFF, 0xFF, 0x00, 0x00}) + Repeat(1) +
                              PackedLine(kWhiteRowPacked) + Repeat(1) + DotLine({0xFF, 0xFF, 0x00, 0x00}) +
                              PackedLine(kWhiteRowPacked) + PageEnd(false, 0));
}

TEST_F(PageStreamTest, BadBandsAndPagesWithoutSizeAreRefused) {
  const Picture page = HalfBlackTopPage();
  // The first three cases break the band on a good page, the other three break the page size under
  // a good band.
  struct Case {
    const char* what;
    int32_t page_width, page_height;
    BandImage band;
  };
  BandImage no_bits = page.Band(0, 6);
  no_bits.bits = nullptr;
  BandImage negative = page.Band(0, 6);
  negative.height = -6;
  BandImage thirty_two = page.Band(0, 6);
  thirty_two.bits_per_pixel = 32;
  const Case cases[] = {
      {"no bits", 16, 6, no_bits},
      {"a negative height", 16, 6, negative},
      {"32-bit pixels", 16, 6, thirty_two},
      {"a page without width", 0, 6, page.Band(0, 6)},
      {"a page without height", 16, 0, page.Band(0, 6)},
      {"a negative page size", -16, 6, page.Band(0, 6)},
  };
  for (const Case& c : cases) {
    PageRaster raster(false, c.page_width, c.page_height);
    EXPECT_FALSE(raster.TakeBand(c.band)) << c.what;
    // A refused band must not open the page; otherwise the flush would drop a page instead of
    // finding none.
    EXPECT_FALSE(raster.page_open()) << c.what;
    EXPECT_EQ(raster.FlushPage(Context(), false), FlushOutcome::kNoPage) << c.what;
  }
  EXPECT_TRUE(spool_.writes.empty());
}

TEST_F(PageStreamTest, APageTooLargeForItsBitmapsFailsCleanly) {
  // 640 dots make 1920-byte colour rows; 2236963 rows of them exceed the
  // 32-bit image size by 1665 bytes, which a 32-bit product would wrap to.
  struct Case {
    // The landscape case swaps the two sizes, so the raster has the same 640 by 2236963 dots as
    // the case before it.
    bool landscape;
    int32_t horizontal, vertical;
  } const cases[] = {
      {false, 640, 2236963},
      {true, 2236963, 640},
      {false, INT32_MAX, INT32_MAX},
      {false, INT32_MAX, 1},  // a single row of 6 GB
  };
  Picture band(640, 1);
  for (const Case& c : cases) {
    PageRaster raster(c.landscape, c.horizontal, c.vertical);
    BandImage b = band.Band(0, 1);
    // The band must have the width the raster expects, which is its height in landscape, so that
    // the size is what gets refused. The picture holds 640 pixels, so the refusal has to come
    // before bits are read for such a width.
    b.width = c.landscape ? raster.height() : raster.width();
    EXPECT_FALSE(raster.TakeBand(b)) << c.horizontal << " x " << c.vertical;
    // The constructor accepts the sizes; the failure shows at the first band and leaves no page
    // behind.
    EXPECT_FALSE(raster.page_open());
    EXPECT_EQ(raster.FlushPage(Context(), true), FlushOutcome::kNoPage);
  }
  EXPECT_TRUE(spool_.writes.empty());
}

TEST_F(PageStreamTest, LandscapeBandsAreTurnedAQuarter) {
  // The device has 4 horizontal and 6 vertical dots: the raster is 6 wide
  // and 4 high, and each band row (4 pixels) becomes a raster column.
  PageRaster raster(true, 4, 6);
  EXPECT_EQ(raster.width(), 6);
  EXPECT_EQ(raster.height(), 4);
  Picture bands(4, 6);
  // The first byte, 16 * i + j, differs for each pixel, so a misplaced one can be traced. The
  // other two bytes show the byte order.
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j < 4; ++j) bands.Set(j, i, static_cast<uint8_t>(16 * i + j), 0x80, 0xC0);
  ASSERT_TRUE(raster.TakeBand(bands.Band(0, 2)));
  ASSERT_TRUE(raster.TakeBand(bands.Band(2, 4)));
  // Rows are counted as bands deliver them, so a landscape page waits for 6 rows, its raster
  // width, and not for 4.
  EXPECT_EQ(raster.rows_expected(), 6);
  ASSERT_NE(raster.colour(), nullptr);
  for (int32_t i = 0; i < 6; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      // Pixel j of band row i lands in raster row 3 - j, column i. The first pixel goes to the
      // bottom left and the last pixel of the first band row to the top left.
      const uint8_t* pixel = raster.colour()->row(3 - j) + 3 * i;
      // The band's bytes are stored in reverse order.
      EXPECT_EQ(pixel[0], 0xC0);
      EXPECT_EQ(pixel[1], 0x80);
      EXPECT_EQ(pixel[2], 16 * i + j) << "band row " << i << " pixel " << j;
    }
  }
}

TEST_F(PageStreamTest, LandscapeFirstBandPixelPrintsAtTheBottomLeft) {
  // 200 x 16 landscape: band row 0's first pixel is raster column 0 of the last row.
  PageRaster raster(true, 16, 200);
  Picture bands(16, 200);
  bands.Black(0, 0);
  // 200 band rows arrive as 64, 64, 64 and 8, so turned columns have to join up across bands.
  ASSERT_TRUE(FeedBands(raster, bands, 64));
  ASSERT_EQ(raster.FlushPage(Context(), false), FlushOutcome::kWritten);
  // Rows of 200 dots take 28 bytes; 15 white rows, then the one with the dot.
  Bytes last_row(28, 0x00);
  last_row[0] = 0x80;
  // 0x9C is a run of 28 zeros. In the last row 01 80 is one literal byte and 0x9B a run of the 27
  // zeros after it. The 15 white rows are one line and 14 repeats.
  EXPECT_EQ(spool_.All(), PageStart(0, 130) + PackedLine({0x9C, 0x00}) + Repeat(14) +
                              PackedLine({0x01, 0x80, 0x9B, 0x00}) + PageEnd(false, 0));
}

TEST(EscapeCommandText, AFieldWithoutItsNulIsReadToItsEndOnly) {
  DriverSettings s{};
  // Fills the field to its last byte, leaving no terminator. The B in the other field would betray
  // a read that strays into it. The letters come out unchanged, so the length of the result equals
  // the number of characters read.
  std::memset(s.PrePrintEscapeCmd, 'A', sizeof s.PrePrintEscapeCmd);
  std::memset(s.PostPrintEscapeCmd, 'B', sizeof s.PostPrintEscapeCmd);
  EXPECT_EQ(CompileEscapeCommands(s.PrePrintEscapeCmd), Bytes(kEscapeCmdCapacity, 'A'));
}

}  // namespace
}  // namespace twl::unidrv
