/*
 * Writes pictures through WritePng into a temporary folder made anew for each test, then judges
 * the result from two sides: the raw bytes of the file and a separate decode by libpng. The folder
 * starts empty, so counting its entries shows whether a call left anything besides the picture.
 * The refusal tests also read the last-error code, which has to be fetched before another call can
 * replace it.
 */
#include "platform/imaging/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/last_error.h"

namespace platform::imaging {
namespace {
namespace fs = std::filesystem;

class PngWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and folder_ can
    // be taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "twl-png-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The picture as 8-bit grey, read back by libpng itself.
  struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> grey;
  };
  // A failed read yields zero sizes and no pixels, so the callers' assertions catch it without a
  // separate status.
  static Decoded Decode(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Decoded decoded;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return decoded;
    // PNG_IMAGE_SIZE depends on the format, so this comes first. Grey takes one byte a pixel: 10
    // by 3 gives 30 bytes.
    image.format = PNG_FORMAT_GRAY;
    decoded.grey.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.grey.data(), 0, nullptr)) return {};
    decoded.width = image.width;
    decoded.height = image.height;
    return decoded;
  }
  static std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t FilesInFolder() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {})); }

  fs::path folder_;
};

TEST_F(PngWriterTest, DotRowsBecomeOneBitPixelsWithOnesBlack) {
  // 10 dots wide (two bytes a row, six pad bits), stride wider than a row.
  const std::vector<uint8_t> rows = {
      0x80, 0x40, 0xEE,  // dot 0 and dot 9
      0x00, 0x00, 0xEE,  // white row
      0xFF, 0xC0, 0xEE,  // all ten dots
  };
  const fs::path path = folder_ / "dots.png";
  ASSERT_TRUE(WritePng(path, {10, 3, PngPixels::kDots1, 3, rows}));

  const std::string bytes = FileBytes(path);
  // The signature takes 8 bytes, the chunk length and type 8, width and height 8, so bit depth
  // sits at offset 24 and colour type at 25.
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[24], 1) << "bit depth of the header";
  EXPECT_EQ(bytes[25], 0) << "colour type grey";

  const Decoded decoded = Decode(path);
  ASSERT_EQ(decoded.width, 10u);
  ASSERT_EQ(decoded.height, 3u);
  // Decoded rows are packed, so row y starts at 10 * y. Dot 9 is bit 0x40 of the second byte.
  for (uint32_t x = 0; x < 10; ++x) {
    EXPECT_EQ(decoded.grey[x], (x == 0 || x == 9) ? 0 : 255) << "row 0 dot " << x;
    EXPECT_EQ(decoded.grey[10 + x], 255) << "row 1 dot " << x;
    EXPECT_EQ(decoded.grey[20 + x], 0) << "row 2 dot " << x;
  }
  EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file stays behind";
}

TEST_F(PngWriterTest, GreyPixelsAndTextAreKept) {
  const std::vector<uint8_t> grey = {0, 64, 128, 255, 10, 20, 30, 40};
  const fs::path path = folder_ / "grey.png";
  const PngText text[] = {{"Density", "-25"}, {"Printer", "M37 QZ"}};
  ASSERT_TRUE(WritePng(path, {4, 2, PngPixels::kGrey8, 4, grey}, text));

  const Decoded decoded = Decode(path);
  ASSERT_EQ(decoded.width, 4u);
  ASSERT_EQ(decoded.height, 2u);
  EXPECT_EQ(decoded.grey, grey);
  const std::string bytes = FileBytes(path);
  // The explicit length keeps the zero byte between key and value: 4 + 7 + 1 + 3 = 15.
  EXPECT_NE(bytes.find(std::string("tEXtDensity\0-25", 15)), std::string::npos);
  EXPECT_NE(bytes.find(std::string("tEXtPrinter\0M37 QZ", 18)), std::string::npos);
}

TEST_F(PngWriterTest, ReplacesAnExistingFileWhole) {
  const fs::path path = folder_ / "ticket.png";
  { std::ofstream(path) << "an older file that is not a picture"; }
  const std::vector<uint8_t> one_row = {0xFF};
  ASSERT_TRUE(WritePng(path, {8, 1, PngPixels::kDots1, 1, one_row}));
  EXPECT_EQ(Decode(path).grey, std::vector<uint8_t>(8, 0));
}

TEST_F(PngWriterTest, FileGetsTheCreationMaskNotThePrivateTemporaryMode) {
  const mode_t previous = umask(027);
  const std::vector<uint8_t> grey(4, 0);
  const bool written = WritePng(folder_ / "shared.png", {2, 2, PngPixels::kGrey8, 2, grey});
  // The mask belongs to the whole process, so it is restored before an assertion can leave the
  // test. 0666 without 027 gives 0640.
  umask(previous);
  ASSERT_TRUE(written);
  EXPECT_EQ(fs::status(folder_ / "shared.png").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PngWriterTest, RefusesMalformedPicturesAndLeavesNothing) {
  const std::vector<uint8_t> data(128, 0);
  struct Case {
    const char* what;
    PngPicture picture;
    std::vector<PngText> text;
  };
  // Each case breaks one rule. Nine dots need two bytes a row; nine rows of 8 need 72 bytes and
  // get 71. With the huge stride, two strides plus 8 bytes wrap round to 6, which would seem to
  // fit in 128.
  const Case cases[] = {
      {"zero width", {0, 2, PngPixels::kGrey8, 4, data}, {}},
      {"zero height", {4, 0, PngPixels::kGrey8, 4, data}, {}},
      {"stride below the row", {9, 2, PngPixels::kDots1, 1, data}, {}},
      {"too little data", {8, 9, PngPixels::kGrey8, 8, std::span(data).first(8 * 8 + 7)}, {}},
      {"a stride that overflows", {8, 3, PngPixels::kGrey8, SIZE_MAX / 2, data}, {}},
      {"empty text key", {4, 2, PngPixels::kGrey8, 4, data}, {{"", "x"}}},
      {"text key too long", {4, 2, PngPixels::kGrey8, 4, data}, {{std::string(80, 'k'), "x"}}},
      {"control character in key", {4, 2, PngPixels::kGrey8, 4, data}, {{"a\nb", "x"}}},
  };
  for (const Case& c : cases) {
    // Cleared so that the code left by the previous case cannot satisfy the check.
    SetLastError(kErrorSuccess);
    EXPECT_FALSE(WritePng(folder_ / "bad.png", c.picture, c.text)) << c.what;
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter) << c.what;
  }
  EXPECT_EQ(FilesInFolder(), 0u);
  // The last row needs only its own bytes, not a whole stride.
  EXPECT_TRUE(WritePng(folder_ / "good.png", {8, 9, PngPixels::kGrey8, 8, std::span(data).first(8 * 8 + 8)}));
}

TEST_F(PngWriterTest, MissingFolderFailsWithPathNotFound) {
  const std::vector<uint8_t> grey(4, 0);
  EXPECT_FALSE(WritePng(folder_ / "no-such-folder" / "x.png", {2, 2, PngPixels::kGrey8, 2, grey}));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

}  // namespace
}  // namespace platform::imaging
