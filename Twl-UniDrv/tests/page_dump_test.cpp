/*
 * Prints small pages with the dump switches on and reads back the colour, grey and dot bitmaps
 * written next to the driver's data file. Bands go into a PageRaster, FlushPage trims and renders
 * the page, and the test then opens the files and looks at fixed offsets. The fixture sets up a
 * scoped machine root, which has to exist before a flush writes a dump. Failing to dump must never
 * change what reaches the spool.
 */
#include "Twl-UniDrv/page_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Twl-UniDrv/tests/page_stream_support.h"
#include "platform/core/machine_root.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::unidrv {
namespace {
using namespace test_support;
namespace fs = std::filesystem;

// Dump() below looks for files in the printer driver folder under this same stem, so the folder
// and the name have to change together in both places.
constexpr const char* kDataFile = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_M37_x64.gpd";

// A file that cannot be opened gives an empty result, so callers assert the size before they index
// into it.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
uint32_t U32(const Bytes& b, size_t at) {
  // Reads the low byte first. The top byte is widened before its shift because a uint8_t promotes
  // to int, where a value of 128 or more shifted by 24 would reach the sign bit.
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}

class PageDumpTest : public ::testing::Test {
 protected:
  fs::path Dump(std::string_view name) const {
    return platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / ("Twl_M37_x64-" + std::string(name));
  }
  // Declared first, so it is set up before the other members and torn down after them.
  platform::testing::ScopedMachineRoot root_;
  DriverSettings settings_ = DefaultSettings();
  DebugSettings debug_ = NoDumps();
  RecordingSpool spool_;
};

TEST(PageDumpPath, BesideTheDataFileWithoutItsExtension) {
  EXPECT_EQ(DumpPathOf(kDataFile, kColourDumpName),
            "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_M37_x64-24BitRgb.bmp");
  // The dot belongs to the folder name. Only a dot after the last backslash starts an extension,
  // so the name is kept whole here.
  EXPECT_EQ(DumpPathOf("C:\\d.x\\abc", kDotDumpName), "C:\\d.x\\abc-01BitMon.bmp");
  // Without a data file there is no place for a dump, and the empty path says so.
  EXPECT_EQ(DumpPathOf("", kGreyDumpName), "");
}

TEST_F(PageDumpTest, DumpsShowTheTrimmedPageAndTheGreyBeforeCorrection) {
  debug_.DumpRgbImage = debug_.DumpGscImage = debug_.DumpMonImage = 1;
  settings_.RemoveTrailingBlanks = 1;
  // 16 x 6: a black dot at (0, 0), a light grey pixel that correction turns
  // white at (1, 1) (colour 243 is grey 95, darkness 5, below the white
  // level 10), and white rows 2..5 that trimming removes.
  Picture picture(16, 6);
  picture.Black(0, 0);
  picture.Grey(1, 1, 243);
  PageRaster raster(false, 16, 6);
  ASSERT_TRUE(FeedBands(raster, picture, 6));
  ASSERT_EQ(raster.FlushPage({settings_, debug_, spool_, kDataFile}, false), FlushOutcome::kWritten);

  // Bitmap files keep their bottom row first: row 1, then row 0.
  const Bytes colour = ReadAll(Dump(kColourDumpName));
  // 16 pixels take 48 bytes, already a multiple of 4, and two of the six rows are left.
  ASSERT_EQ(colour.size(), 54u + 2 * 48);
  EXPECT_EQ(colour[0], 'B');
  EXPECT_EQ(U32(colour, 2), colour.size());
  EXPECT_EQ(U32(colour, 18), 16u);
  EXPECT_EQ(U32(colour, 22), 2u) << "the trimmed height";
  // Pixel 1 of the file's first row, which is picture row 1. The next 48 bytes are row 0, with the
  // black pixel in front.
  EXPECT_EQ(colour[54 + 3], 243);
  EXPECT_EQ(colour[54 + 48], 0x00);
  EXPECT_EQ(colour[54 + 48 + 3], 0xFF);

  const Bytes grey = ReadAll(Dump(kGreyDumpName));
  ASSERT_EQ(grey.size(), 54u + 101 * 4 + 2 * 16);
  EXPECT_EQ(U32(grey, 22), 2u);
  EXPECT_EQ(U32(grey, 46), 101u) << "the palette of 101 levels";
  EXPECT_EQ(Bytes(grey.begin() + 54 + 4 * 50, grey.begin() + 54 + 4 * 51), (Bytes{127, 127, 127, 0}));
  // 243 * 100 / 255 rounds down to 95. Finding 100 here would mean the dump was taken too late.
  EXPECT_EQ(grey[458 + 1], 95) << "dumped before correction rendering wrote it back as 100";
  EXPECT_EQ(grey[458 + 2], 100);
  EXPECT_EQ(grey[458 + 16], 0);

  const Bytes dots = ReadAll(Dump(kDotDumpName));
  ASSERT_EQ(dots.size(), 62u + 2 * 4);
  EXPECT_EQ(U32(dots, 22), 2u);
  EXPECT_EQ(Bytes(dots.begin() + 54, dots.begin() + 62), (Bytes{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}));
  // Row 1 has no dot because correction made its grey pixel white; otherwise bit 0x40 would be
  // set. In row 0 the leftmost dot is the top bit, 0x80.
  EXPECT_EQ(Bytes(dots.begin() + 62, dots.begin() + 70), (Bytes{0, 0, 0, 0, 0x80, 0, 0, 0}));
}

TEST_F(PageDumpTest, APageTrimmedToNothingIsNotDumpedButStillEnds) {
  debug_.DumpRgbImage = debug_.DumpGscImage = debug_.DumpMonImage = 1;
  settings_.RemoveTrailingBlanks = 1;
  PageRaster raster(false, 16, 3);
  // A picture starts out white, so blank removal leaves no rows and there is no image to save.
  ASSERT_TRUE(FeedBands(raster, Picture(16, 3), 3));
  ASSERT_EQ(raster.FlushPage({settings_, debug_, spool_, kDataFile}, false), FlushOutcome::kWritten);
  EXPECT_FALSE(fs::exists(Dump(kColourDumpName)));
  EXPECT_EQ(spool_.All(), PageStart(0, 130) + PageEnd(false, 0));
}

TEST_F(PageDumpTest, NoDumpsUnlessSwitchedOnAndAFailedDumpDoesNotStopThePage) {
  Picture picture(16, 2);
  PageRaster raster(false, 16, 2);
  ASSERT_TRUE(FeedBands(raster, picture, 2));
  ASSERT_EQ(raster.FlushPage({settings_, debug_, spool_, kDataFile}, false), FlushOutcome::kWritten);
  EXPECT_FALSE(fs::exists(Dump(kColourDumpName)));
  EXPECT_FALSE(fs::exists(Dump(kGreyDumpName)));
  EXPECT_FALSE(fs::exists(Dump(kDotDumpName)));

  debug_.DumpRgbImage = debug_.DumpGscImage = debug_.DumpMonImage = 1;
  // Drops the writes of the first page so that the count below covers the three failing dumps
  // alone.
  spool_.writes.clear();
  for (const char* data_file : {"C:\\no\\such\\folder\\Twl_M37_x64.gpd", "D:\\elsewhere\\Twl_M37_x64.gpd", ""}) {
    // One raster serves the whole loop: the flush closes the page and the next band opens a new
    // one.
    ASSERT_TRUE(FeedBands(raster, picture, 2));
    EXPECT_EQ(raster.FlushPage({settings_, debug_, spool_, data_file}, false), FlushOutcome::kWritten) << data_file;
  }
  // Four writes a page: the start, one white line, its single repeat and the end.
  EXPECT_EQ(spool_.writes.size(), 3u * 4u);
}

}  // namespace
}  // namespace twl::unidrv
