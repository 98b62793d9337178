/*
 * Tests the row pitch calculation and the writing of bitmap files. The file tests share a fixture
 * that gives each of them a fresh temporary folder and a small valid bitmap, which they write as
 * it is, damage or cut short. Results are judged by the bytes on disk and by the thread last
 * error.
 */
#include "platform/imaging/bitmap_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/last_error.h"

namespace platform::imaging {
namespace {
namespace fs = std::filesystem;

class BitmapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and `folder_`
    // takes the name only afterwards.
    std::string pattern = (fs::temp_directory_path() / "twl-bmp-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A file that cannot be opened reads as empty, so comparing with a non-empty block also catches
  // a missing file.
  static std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // A 2 x 2 one-bit bitmap file with its two palette entries.
  static std::vector<uint8_t> TinyBitmap() {
    std::vector<uint8_t> block(kBitmapHeadersSize + 2 * sizeof(BitmapPaletteEntry) + 2 * 4, 0);
    // The pixels start at 62: 54 bytes of headers plus two palette entries of 4 bytes. Two rows
    // padded to 4 bytes each bring the file to 70.
    BitmapFileHeader file{kBitmapFileType, static_cast<uint32_t>(block.size()), 0, 62};
    BitmapInfoHeader info{kBitmapInfoHeaderSize, 2, 2, 1, 1, 0, 8, 0, 0, 2, 2};
    std::memcpy(block.data(), &file, sizeof file);
    std::memcpy(block.data() + sizeof file, &info, sizeof info);
    // Entry 0 is white and entry 1 black.
    const uint8_t palette[] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(block.data() + kBitmapHeadersSize, palette, sizeof palette);
    // Sets the left pixel of the first stored row; 0x40 four bytes later sets the right pixel of
    // the second.
    block[62] = 0x80;
    block[66] = 0x40;
    return block;
  }

  fs::path folder_;
};

TEST(BitmapLayout, RowPitchRoundsUpToWholeWordsWithoutOverflow) {
  EXPECT_EQ(BitmapRowPitch(640, 24), 1920u);
  EXPECT_EQ(BitmapRowPitch(641, 24), 1924u);
  EXPECT_EQ(BitmapRowPitch(640, 8), 640u);
  EXPECT_EQ(BitmapRowPitch(1, 8), 4u);
  EXPECT_EQ(BitmapRowPitch(640, 1), 80u);
  // 200 dots fill 25 bytes, which round up to 28.
  EXPECT_EQ(BitmapRowPitch(200, 1), 28u);
  // 2147483647 * 3 bytes is 6442450941, rounded up to a multiple of 4. The result needs more than
  // 32 bits.
  EXPECT_EQ(BitmapRowPitch(0x7FFFFFFF, 24), 6442450944u);
}

TEST_F(BitmapFileTest, WritesTheBlockExactlyAndReplacesAnOldFile) {
  const fs::path path = folder_ / "page-01BitMon.bmp";
  { std::ofstream(path) << "an older and much longer file that must not survive in any part"; }
  const std::vector<uint8_t> block = TinyBitmap();
  ASSERT_TRUE(WriteBitmapFile(path, block));
  EXPECT_EQ(ReadAll(path), block);
}

TEST_F(BitmapFileTest, RefusesWhatIsNotABitmapFile) {
  std::vector<uint8_t> block = TinyBitmap();
  block[0] = 'P';
  const fs::path path = folder_ / "x.bmp";
  // Cleared first, so that the error checked below must come from this call.
  SetLastError(0);
  EXPECT_FALSE(WriteBitmapFile(path, block));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  const std::vector<uint8_t> whole = TinyBitmap();
  // One byte less than the headers need, with an intact start, so only the length can be the
  // reason for refusal.
  EXPECT_FALSE(WriteBitmapFile(path, std::span(whole).first(kBitmapHeadersSize - 1)));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(BitmapFileTest, AMissingFolderFailsWithPathNotFound) {
  SetLastError(0);
  // The bitmap itself is valid, which leaves the missing parent folder as the cause.
  EXPECT_FALSE(WriteBitmapFile(folder_ / "missing" / "x.bmp", TinyBitmap()));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

}  // namespace
}  // namespace platform::imaging
