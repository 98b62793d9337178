/*
 * Checks the BMP encoder from both ends: against a file spelled out byte by byte, and by writing
 * pictures that the picture loader must read back with the same depth, palette and content.
 * EncodeBmp gives the bytes in memory and WriteBmp puts them in a file, so the tests hold the two
 * against each other. Each test gets a temporary folder of its own, which also shows whether a
 * write left anything behind. Refusals are read from the last error value, which is reset before
 * each malformed case.
 */
#include "platform/imaging/bmp_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/imaging/picture.h"

namespace platform::imaging {
namespace {
namespace fs = std::filesystem;

class BmpWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "twl-bmp-XXXXXX").string();
    // mkdtemp replaces the X's inside the string it is given, so the folder's real name is known
    // only after the call and is copied from there.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Counts every entry, so a leftover under any name shows up.
  size_t FilesInFolder() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {})); }

  fs::path folder_;
};

TEST_F(BmpWriterTest, DotRowsGiveTheExactBytesOfAOneBitFile) {
  // 3 dots wide, two rows; the top row has junk in its five spare bits.
  const std::vector<uint8_t> rows = {0xBF, 0x40};
  // Pixels start at 14 + 40 + 2 x 4 = 62, after both headers and the two palette entries; two rows
  // of 4 bytes make 70. In the top row 0xBF is 10111111, of which the three dots 101 remain as
  // 0xA0.
  const std::vector<uint8_t> expected = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header: size 70, pixels at 62
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,             // header size, width 3, height +2 (bottom row first)
      1, 0, 1, 0, 0, 0, 0, 0, 8, 0, 0, 0,              // planes 1, 1 bit, no compression, 8 bytes of pixels
      0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,  // resolution, 2 colours used
      0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0,                 // 0 white, 1 black
      0x40, 0, 0, 0,                                   // bottom row, padded to 32 bits
      0xA0, 0, 0, 0,                                   // top row, spare bits cleared
  };
  const BmpPicture picture{3, 2, 1, 1, rows};
  const std::optional<std::vector<uint8_t>> encoded = EncodeBmp(picture);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, expected);
  ASSERT_TRUE(WriteBmp(folder_ / "dots.bmp", picture));
  EXPECT_EQ(FileBytes(folder_ / "dots.bmp"), expected);
  EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file stays behind";
}

TEST_F(BmpWriterTest, WrittenPicturesLoadBackUnchanged) {
  const std::vector<Bgra> three = {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}};
  struct Case {
    const char* what;
    uint32_t width;
    uint32_t height;
    uint32_t bits;
    size_t stride;
    std::vector<Bgra> palette;
  };
  const Case cases[] = {
      {"1 bit, 13 wide, default palette", 13, 4, 1, 3, {}},
      {"1 bit with a palette of its own", 9, 2, 1, 2, {{0, 0, 255, 255}, {0, 255, 0, 255}}},
      {"8 bits, default greys", 5, 3, 8, 7, {}},
      {"8 bits, three colours", 5, 3, 8, 5, three},
      {"24 bits, 3 wide (3 bytes of padding a row)", 3, 3, 24, 9, {}},
      {"24 bits, stride wider than the row", 2, 4, 24, 11, {}},
  };
  for (const Case& c : cases) {
    // Rows of varied content; indices stay inside the palette.
    std::vector<uint8_t> data(c.stride * c.height);
    for (size_t i = 0; i < data.size(); ++i) {
      data[i] = static_cast<uint8_t>(i * 37 + 11);
      // The bytes above take any value up to 255, so with three colours 11 becomes 11 % 3 = 2.
      // Without this an index could point past the palette.
      if (c.bits == 8 && !c.palette.empty()) data[i] %= c.palette.size();
    }
    const BmpPicture picture{c.width, c.height, c.bits, c.stride, data, c.palette};
    const fs::path path = folder_ / "round.bmp";
    ASSERT_TRUE(WriteBmp(path, picture)) << c.what;
    EXPECT_EQ(FileBytes(path), EncodeBmp(picture).value()) << c.what;

    std::string message;
    const std::optional<Picture> loaded = LoadPicture(path, &message);
    ASSERT_TRUE(loaded) << c.what << ": " << message;
    EXPECT_EQ(loaded->bits_per_pixel(), c.bits) << c.what;
    ASSERT_EQ(loaded->width(), c.width) << c.what;
    ASSERT_EQ(loaded->height(), c.height) << c.what;
    for (uint32_t y = 0; y < c.height; ++y) {
      const uint8_t* row = data.data() + y * c.stride;
      for (uint32_t x = 0; x < c.width; ++x) {
        if (c.bits == 24) {
          // The source holds blue, green, red in that order, and a format without alpha must load
          // as opaque.
          EXPECT_EQ(loaded->pixel(x, y), (Bgra{row[3 * x], row[3 * x + 1], row[3 * x + 2], 255})) << c.what;
          continue;
        }
        // The leftmost dot is the top bit: x = 12 reads byte 1 shifted right by 7 - 4 = 3.
        const uint8_t index = c.bits == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
        // Loaded indices are packed by width, one byte a pixel, while the source rows are a stride
        // apart.
        EXPECT_EQ(loaded->indices()[y * c.width + x], index) << c.what << " at " << x << "," << y;
      }
    }
    if (c.bits == 1 && c.palette.empty()) {
      EXPECT_EQ(loaded->palette()[0], (Bgra{255, 255, 255, 255})) << c.what;
      EXPECT_EQ(loaded->palette()[1], (Bgra{0, 0, 0, 255})) << c.what;
    } else if (c.bits == 8 && c.palette.empty()) {
      ASSERT_EQ(loaded->palette().size(), 256u) << c.what;
      EXPECT_EQ(loaded->palette()[77], (Bgra{77, 77, 77, 255})) << c.what;
    } else if (!c.palette.empty()) {
      EXPECT_EQ(std::vector<Bgra>(loaded->palette().begin(), loaded->palette().end()), c.palette) << c.what;
    }
  }
}

TEST_F(BmpWriterTest, RefusesMalformedPicturesAndLeavesNothing) {
  const std::vector<uint8_t> data(128, 0);
  const std::vector<Bgra> three(3);
  struct Case {
    const char* what;
    BmpPicture picture;
  };
  // Nine dots need 2 bytes, so a stride of 1 is too small. Nine rows of 8 need 72 bytes and get
  // 71. With a stride of SIZE_MAX / 2, two strides plus a row of 8 wrap round to 6, which would
  // seem to fit into the 128 bytes.
  const Case cases[] = {
      {"zero width", {0, 2, 8, 4, data}},
      {"zero height", {4, 0, 8, 4, data}},
      {"width beyond 2^31 - 1", {0x80000000u, 1, 8, 0x80000000u, data}},
      {"4 bits are not written", {4, 2, 4, 4, data}},
      {"32 bits are not written", {4, 2, 32, 16, data}},
      {"stride below the row", {9, 2, 1, 1, data}},
      {"too little data", {8, 9, 8, 8, std::span(data).first(8 * 8 + 7)}},
      {"a stride that overflows", {8, 3, 8, SIZE_MAX / 2, data}},
      {"three colours for one bit", {8, 1, 1, 1, data, three}},
  };
  for (const Case& c : cases) {
    // Cleared before each call, or the code left by the one before would satisfy the check.
    SetLastError(kErrorSuccess);
    EXPECT_FALSE(WriteBmp(folder_ / "bad.bmp", c.picture)) << c.what;
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter) << c.what;
    SetLastError(kErrorSuccess);
    EXPECT_FALSE(EncodeBmp(c.picture)) << c.what;
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter) << c.what;
  }
  // Counted before the valid picture below adds a file of its own.
  EXPECT_EQ(FilesInFolder(), 0u);
  // The last row needs only its own bytes, not a whole stride.
  EXPECT_TRUE(WriteBmp(folder_ / "good.bmp", {8, 9, 8, 8, std::span(data).first(8 * 8 + 8)}));
}

TEST_F(BmpWriterTest, MissingFolderFailsWithPathNotFound) {
  const std::vector<uint8_t> data(4, 0);
  EXPECT_FALSE(WriteBmp(folder_ / "no-such-folder" / "x.bmp", {2, 2, 8, 2, data}));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

}  // namespace
}  // namespace platform::imaging
