#include "Twl-Api/image_printing.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Twl-ToolBox/twl_tb_cmd.h"
#include "Twl-ToolBox/twl_tb_reg.h"
#include "common/dot_line_unpacker.h"
#include "common/driver_settings.h"
#include "common/printer_command_language.h"
#include "platform/core/last_error.h"
#include "platform/imaging/bmp_writer.h"
#include "platform/imaging/picture.h"
#include "platform/imaging/png_writer.h"
#include "platform/imaging/tests/sample_pictures.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::api {
namespace {

namespace imaging = platform::imaging;
using Row = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Reading a stream back as the printer does.

// What a stream prints: its rows, and how it said them. Anything but a dot
// line or a repeat command (a form feed, a cut, a stray byte) is an error:
// image printing leaves framing to its caller.
struct PrintedRows {
  std::vector<Row> rows;
  size_t dot_lines = 0;
  size_t repeat_commands = 0;
  std::string error;
};

PrintedRows ReadStream(const std::vector<uint8_t>& stream) {
  PrintedRows printed;
  size_t at = 0;
  while (at < stream.size()) {
    if (stream.size() - at < pcl::kPrintControlHeadBytes || stream[at] != pcl::kEsc ||
        stream[at + 1] != pcl::kFamilyPrintControl) {
      printed.error = "not a print-control command at byte " + std::to_string(at);
      return printed;
    }
    const uint8_t code = stream[at + 2];
    const size_t length = stream[at + 3];
    at += pcl::kPrintControlHeadBytes;
    if (stream.size() - at < length) {
      printed.error = "command cut short at byte " + std::to_string(at);
      return printed;
    }
    const std::span<const uint8_t> payload(stream.data() + at, length);
    at += length;
    switch (code) {
      case pcl::kPcDotLine:
        printed.rows.emplace_back(payload.begin(), payload.end());
        ++printed.dot_lines;
        break;
      case pcl::kPcPackedDotLine: {
        std::optional<Row> row = pcl::UnpackDotLine(payload);
        if (!row) {
          printed.error = "malformed packed line before byte " + std::to_string(at);
          return printed;
        }
        printed.rows.push_back(std::move(*row));
        ++printed.dot_lines;
        break;
      }
      case pcl::kPcRepeatDotLine:
        if (length != 1 || payload[0] == 0 || printed.rows.empty()) {
          printed.error = "bad repeat before byte " + std::to_string(at);
          return printed;
        }
        printed.rows.insert(printed.rows.end(), payload[0], Row(printed.rows.back()));
        ++printed.repeat_commands;
        break;
      default:
        printed.error = "command " + std::to_string(code) + " is neither a dot line nor a repeat";
        return printed;
    }
  }
  return printed;
}

// ---------------------------------------------------------------------------
// Pictures.

// A colour picture as rows of pixels, top row first.
struct ColourPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<imaging::Bgra> pixels;
  imaging::Bgra& at(uint32_t x, uint32_t y) { return pixels[size_t{y} * width + x]; }
  const imaging::Bgra& at(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
};

ColourPicture MakePicture(uint32_t width, uint32_t height,
                          const std::function<imaging::Bgra(uint32_t, uint32_t)>& pixel) {
  ColourPicture picture{width, height, std::vector<imaging::Bgra>(size_t{width} * height)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) picture.at(x, y) = pixel(x, y);
  }
  return picture;
}

// Every channel and most grey levels occur, and no two neighbouring rows
// agree, so a shifted, flipped or wrongly cropped raster shows.
imaging::Bgra Varied(uint32_t x, uint32_t y) {
  return {static_cast<uint8_t>(x * 7 + y * 13), static_cast<uint8_t>((x * 3) ^ (y * 5)),
          static_cast<uint8_t>((x + y) % 256 < 128 ? x * 2 : 255 - y), 255};
}

constexpr imaging::Bgra kBlack{0, 0, 0, 255};
constexpr imaging::Bgra kWhite{255, 255, 255, 255};

// Black and white columns: every row renders to the same dots, whatever
// the engine, since black and white lie beyond the levels.
imaging::Bgra Stripes(uint32_t x, uint32_t) { return (x / 3) % 2 == 0 ? kBlack : kWhite; }

std::vector<uint8_t> Bgr24Rows(const ColourPicture& picture) {
  std::vector<uint8_t> bytes;
  bytes.reserve(picture.pixels.size() * 3);
  for (const imaging::Bgra& p : picture.pixels) bytes.insert(bytes.end(), {p.blue, p.green, p.red});
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 24-bit colour PNG, or a 32-bit one whose alpha is `alpha(x, y)`.
std::vector<uint8_t> ColourPng(const ColourPicture& picture,
                               const std::function<uint8_t(uint32_t, uint32_t)>& alpha = nullptr) {
  imaging::testing::PngSample sample;
  sample.width = picture.width;
  sample.height = picture.height;
  sample.colour_type = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const imaging::Bgra& p = picture.at(x, y);
      sample.rows.insert(sample.rows.end(), {p.red, p.green, p.blue});
      if (alpha) sample.rows.push_back(alpha(x, y));
    }
  }
  return imaging::testing::MakePngFile(sample);
}

// The dots the engines make of the picture's left `width` columns, rendered
// on a fresh thread from a 24-bit copy of just those columns: what the
// printer must receive.
std::vector<Row> ExpectedRows(const ColourPicture& picture, uint32_t width, const ImagePrintParameters& parameters) {
  const size_t row_bytes = (size_t{width} + 7) / 8;
  std::vector<uint8_t> colour;
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const imaging::Bgra& p = picture.at(x, y);
      colour.insert(colour.end(), {p.blue, p.green, p.red});
    }
  }
  std::vector<uint8_t> grey(size_t{width} * picture.height);
  std::vector<uint8_t> dots(row_bytes * picture.height, 0);
  bool rendered = false;
  std::thread([&] {
    rendered = render::ColourToGrey(colour.data(), size_t{width} * 3, 24, grey.data(), width, render::kImageGreyLevels,
                                    static_cast<int32_t>(width), static_cast<int32_t>(picture.height),
                                    parameters.adjustments) &&
               render::GreyToMono(grey.data(), width, render::kImageGreyLevels, dots.data(), row_bytes,
                                  static_cast<int32_t>(width), static_cast<int32_t>(picture.height), parameters.engine,
                                  parameters.levels);
  }).join();
  EXPECT_TRUE(rendered);
  std::vector<Row> rows;
  for (uint32_t y = 0; y < picture.height; ++y) {
    rows.emplace_back(dots.begin() + static_cast<std::ptrdiff_t>(y * row_bytes),
                      dots.begin() + static_cast<std::ptrdiff_t>((y + 1) * row_bytes));
  }
  return rows;
}

struct BuildResult {
  bool ok = false;
  uint32_t last_error = 0;
  std::vector<uint8_t> stream;
};

// Builds on a fresh thread, so the randomized engine starts where the
// expected rendering starts.
BuildResult Build(const std::filesystem::path& path, const ImagePrintParameters& parameters) {
  BuildResult result;
  result.stream = {0xEE, 0xEE};  // whatever the caller's vector held must go
  std::thread([&] {
    platform::SetLastError(0);
    result.ok = BuildImageCommandStream(path.c_str(), parameters, result.stream);
    result.last_error = platform::GetLastError();
  }).join();
  return result;
}

class ImagePrintingTest : public ::testing::Test {
 protected:
  std::filesystem::path Bmp24(const std::string& name, const ColourPicture& picture) {
    const std::vector<uint8_t> rows = Bgr24Rows(picture);
    imaging::BmpPicture bmp{picture.width, picture.height, 24, size_t{picture.width} * 3, rows, {}};
    const std::filesystem::path path = root_.path() / name;
    EXPECT_TRUE(imaging::WriteBmp(path, bmp)) << platform::GetLastError();
    return path;
  }
  std::filesystem::path File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = root_.path() / name;
    WriteFile(path, bytes);
    return path;
  }

  platform::testing::ScopedMachineRoot root_;
};

ImagePrintParameters Parameters(int32_t engine, render::EngineLevels levels,
                                render::ChannelAdjustments adjustments = {}) {
  ImagePrintParameters parameters;
  parameters.adjustments = adjustments;
  parameters.engine = engine;
  parameters.levels = levels;
  return parameters;
}

// ---------------------------------------------------------------------------
// The picture reaches the printer as the engines render it.

struct RenderCase {
  const char* name;
  uint32_t width;
  uint32_t height;
  ImagePrintParameters parameters;
  uint32_t printed_width;
};

class RenderedPictureTest : public ImagePrintingTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderedPictureTest, PrintsTheEnginesDotsOfTheLeftColumns) {
  const RenderCase& c = GetParam();
  const ColourPicture picture = MakePicture(c.width, c.height, Varied);
  const BuildResult built = Build(Bmp24("picture.bmp", picture), c.parameters);
  ASSERT_TRUE(built.ok) << built.last_error;

  const PrintedRows printed = ReadStream(built.stream);
  ASSERT_EQ(printed.error, "");
  const std::vector<Row> expected = ExpectedRows(picture, c.printed_width, c.parameters);
  ASSERT_EQ(printed.rows.size(), expected.size());
  for (size_t y = 0; y < expected.size(); ++y) {
    ASSERT_EQ(printed.rows[y], expected[y]) << "row " << y;
  }
  EXPECT_EQ(printed.rows.front().size(), (c.printed_width + 7) / 8);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, RenderedPictureTest,
    ::testing::Values(
        RenderCase{"WideCorrectionDefaults", 1000, 24, DefaultImagePrintParameters(), 640},
        RenderCase{"WideRandomized", 1000, 16, Parameters(1, {80, 5, -20, 30}, {20, -30, 10}), 640},
        RenderCase{"WideForm", 1000, 16, Parameters(2, {50, 0, 10, -10}, {-50, 0, 40}), 640},
        RenderCase{"ExactlyOneHeadLine", 640, 8, Parameters(0, {70, 20, 5, 5}), 640},
        RenderCase{"NarrowOddWidth", 13, 30, Parameters(0, {100, 0, 0, 0}), 13},
        RenderCase{"NegativeEngineRendersCorrection", 50, 10, Parameters(-3, {90, 10, 0, 0}), 50}),
    [](const ::testing::TestParamInfo<RenderCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(ImagePrintingTest, BottomUpAndTopDownFilesPrintTheirTopRowFirst) {
  // Top row black, the rest white: the one row with dots must come first.
  const ColourPicture picture = MakePicture(16, 5, [](uint32_t, uint32_t y) { return y == 0 ? kBlack : kWhite; });
  // The BMP writer stores rows bottom up, as most BMP files do.
  const BuildResult bottom_up = Build(Bmp24("bottom_up.bmp", picture), DefaultImagePrintParameters());
  ASSERT_TRUE(bottom_up.ok);
  const PrintedRows printed = ReadStream(bottom_up.stream);
  ASSERT_EQ(printed.error, "");
  ASSERT_EQ(printed.rows.size(), 5u);
  EXPECT_EQ(printed.rows[0], (Row{0xFF, 0xFF}));
  for (size_t y = 1; y < 5; ++y) EXPECT_EQ(printed.rows[y], (Row{0x00, 0x00})) << y;

  // The same picture stored top down (negative height) prints the same.
  std::vector<uint8_t> stored;
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const imaging::Bgra& p = picture.at(x, y);
      stored.insert(stored.end(), {p.blue, p.green, p.red});
    }
  }
  imaging::testing::BmpSample sample;
  sample.width = 16;
  sample.height = -5;
  sample.bits = 24;
  sample.pixels = stored;  // 48 bytes a row: already a multiple of four
  const BuildResult top_down = Build(File("top_down.bmp", imaging::testing::MakeBmpFile(sample)),
                                     DefaultImagePrintParameters());
  ASSERT_TRUE(top_down.ok);
  EXPECT_EQ(top_down.stream, bottom_up.stream);
}

TEST_F(ImagePrintingTest, TransparentPartsPrintAsTheWhitePaper) {
  // Black throughout: opaque on the left half, fully transparent on the
  // right, half transparent in the bottom row's left half.
  const ColourPicture black = MakePicture(16, 4, [](uint32_t, uint32_t) { return kBlack; });
  const auto alpha = [](uint32_t x, uint32_t y) -> uint8_t { return x >= 8 ? 0 : y == 3 ? 128 : 255; };
  const std::filesystem::path rgba = File("rgba.png", ColourPng(black, alpha));
  ASSERT_EQ(imaging::LoadPicture(rgba)->bits_per_pixel(), 32u);
  const ColourPicture on_white = MakePicture(16, 4, [&](uint32_t x, uint32_t y) -> imaging::Bgra {
    const uint8_t a = alpha(x, y);
    const uint8_t shade = a == 0 ? 255 : a == 128 ? 127 : 0;
    return {shade, shade, shade, 255};
  });
  for (const ImagePrintParameters& parameters :
       {DefaultImagePrintParameters(), Parameters(1, {80, 0, -20, 0}), Parameters(2, {50, 0, 0, 0})}) {
    const BuildResult built = Build(rgba, parameters);
    ASSERT_TRUE(built.ok);
    const std::vector<Row> rows = ReadStream(built.stream).rows;
    EXPECT_EQ(rows, ExpectedRows(on_white, 16, parameters)) << "engine " << parameters.engine;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Row{0xFF, 0x00})) << "transparent black is white paper";
  }
}

TEST_F(ImagePrintingTest, TheFourthByteOfAPlain32BitBmpIsNoAlpha) {
  // Stored fourth bytes of 0, which as alpha would be fully transparent;
  // the file declares no alpha mask, so the pixels print as their colours.
  const ColourPicture picture = MakePicture(40, 12, Varied);
  imaging::testing::BmpSample sample;
  sample.width = 40;
  sample.height = -12;
  sample.bits = 32;
  for (const imaging::Bgra& p : picture.pixels) sample.pixels.insert(sample.pixels.end(), {p.blue, p.green, p.red, 0});
  const std::filesystem::path bmp = File("plain32.bmp", imaging::testing::MakeBmpFile(sample));
  ASSERT_EQ(imaging::LoadPicture(bmp)->bits_per_pixel(), 32u);
  for (const ImagePrintParameters& parameters : {DefaultImagePrintParameters(), Parameters(2, {50, 0, 0, 0})}) {
    const BuildResult built = Build(bmp, parameters);
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(built.stream, Build(Bmp24("rgb.bmp", picture), parameters).stream) << "engine " << parameters.engine;
    EXPECT_EQ(ReadStream(built.stream).rows, ExpectedRows(picture, 40, parameters)) << "engine " << parameters.engine;
  }
}

// ---------------------------------------------------------------------------
// Repeated rows.

TEST_F(ImagePrintingTest, HundredEqualRowsAreOneDotLineAndOneRepeat) {
  const ColourPicture picture = MakePicture(48, 100, Stripes);
  const BuildResult built = Build(Bmp24("stripes.bmp", picture), DefaultImagePrintParameters());
  ASSERT_TRUE(built.ok);

  // 111 000 111 000 ... across 48 dots.
  Row row(6, 0);
  for (uint32_t x = 0; x < 48; ++x) {
    if ((x / 3) % 2 == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  std::vector<uint8_t> expected(2 * row.size() + 4);
  expected.resize(Twl_Tb_Cmd_SetEcGraphicDotLine(expected.data(), static_cast<uint32_t>(expected.size()), row.data(),
                                                 static_cast<uint32_t>(row.size())));
  ASSERT_FALSE(expected.empty());
  expected.insert(expected.end(), {0x1B, 0xF0, 0x04, 0x01, 99});
  EXPECT_EQ(built.stream, expected);
}

TEST_F(ImagePrintingTest, AChangeOfRowEndsTheRun) {
  // Rows 0-2 stripes, 3 black, 4-9 stripes again: three dot lines, since a
  // repeat only ever copies the line just sent.
  const ColourPicture picture =
      MakePicture(24, 10, [](uint32_t x, uint32_t y) { return y == 3 ? kBlack : Stripes(x, y); });
  const BuildResult built = Build(Bmp24("runs.bmp", picture), DefaultImagePrintParameters());
  ASSERT_TRUE(built.ok);
  const PrintedRows printed = ReadStream(built.stream);
  ASSERT_EQ(printed.error, "");
  EXPECT_EQ(printed.dot_lines, 3u);
  EXPECT_EQ(printed.repeat_commands, 2u);
  ASSERT_EQ(printed.rows.size(), 10u);
  EXPECT_EQ(printed.rows[3], (Row{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(printed.rows[9], printed.rows[0]);
}

struct LongRunCase {
  uint32_t height;
  size_t repeat_commands;
};

class LongRunTest : public ImagePrintingTest, public ::testing::WithParamInterface<LongRunCase> {};

// More equal rows than one 100-byte buffer of repeat commands carries: the
// run goes on in further repeat commands, and exactly the picture's rows
// print.
TEST_P(LongRunTest, EveryRowOfALongRunPrints) {
  const LongRunCase& c = GetParam();
  const ColourPicture picture = MakePicture(8, c.height, [](uint32_t x, uint32_t) { return x < 4 ? kBlack : kWhite; });
  const BuildResult built = Build(Bmp24("long.bmp", picture), DefaultImagePrintParameters());
  ASSERT_TRUE(built.ok);
  const PrintedRows printed = ReadStream(built.stream);
  ASSERT_EQ(printed.error, "");
  EXPECT_EQ(printed.dot_lines, 1u);
  EXPECT_EQ(printed.repeat_commands, c.repeat_commands);
  EXPECT_EQ(printed.rows.size(), c.height);
  EXPECT_EQ(printed.rows.back(), Row{0xF0});
  // One unlimited buffer would hold the same bytes: 255 rows a command.
  std::vector<uint8_t> repeats(5 * c.repeat_commands);
  ASSERT_EQ(Twl_Tb_Cmd_SetEcRepeatDotLine(repeats.data(), static_cast<uint32_t>(repeats.size()), c.height - 1),
            repeats.size());
  ASSERT_GE(built.stream.size(), repeats.size());
  EXPECT_TRUE(std::equal(repeats.begin(), repeats.end(), built.stream.end() - static_cast<std::ptrdiff_t>(repeats.size())));
}

INSTANTIATE_TEST_SUITE_P(AcrossBufferBounds, LongRunTest,
                         ::testing::Values(LongRunCase{kRepeatRowsPerBuffer + 1, 20},      // just fits one buffer
                                           LongRunCase{kRepeatRowsPerBuffer + 2, 21},      // one row more
                                           LongRunCase{3 * kRepeatRowsPerBuffer + 7, 61}),  // three buffers and a bit
                         [](const ::testing::TestParamInfo<LongRunCase>& case_info) {
                           return std::to_string(case_info.param.height) + "Rows";
                         });

// ---------------------------------------------------------------------------
// Pictures that cannot be printed.

struct RefusedCase {
  const char* name;
  std::function<std::vector<uint8_t>()> file;  // nothing: the file is missing
  uint32_t last_error;
};

class RefusedPictureTest : public ImagePrintingTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPictureTest, FailsWithItsErrorAndAnEmptyStream) {
  const RefusedCase& c = GetParam();
  const std::filesystem::path path = root_.path() / "picture";
  if (c.file) WriteFile(path, c.file());
  const BuildResult built = Build(path, DefaultImagePrintParameters());
  EXPECT_FALSE(built.ok);
  EXPECT_EQ(built.last_error, c.last_error);
  EXPECT_TRUE(built.stream.empty());
}

std::vector<uint8_t> Palette8Bmp() {
  const std::vector<uint8_t> indices(4 * 3, 7);
  auto bytes = imaging::EncodeBmp({4, 3, 8, 4, indices, {}});
  return bytes ? *bytes : std::vector<uint8_t>{};
}

std::vector<uint8_t> Dots1Bmp() {
  const std::vector<uint8_t> rows(3, 0xA0);
  auto bytes = imaging::EncodeBmp({4, 3, 1, 1, rows, {}});
  return bytes ? *bytes : std::vector<uint8_t>{};
}

std::vector<uint8_t> Grey8Png() {
  imaging::testing::PngSample sample;
  sample.width = 4;
  sample.height = 2;
  sample.colour_type = PNG_COLOR_TYPE_GRAY;
  sample.rows = {0, 80, 160, 255, 255, 160, 80, 0};
  return imaging::testing::MakePngFile(sample);
}

std::vector<uint8_t> Dots1Png() {
  imaging::testing::PngSample sample;
  sample.width = 8;
  sample.height = 2;
  sample.colour_type = PNG_COLOR_TYPE_GRAY;
  sample.bit_depth = 1;
  sample.rows = {0xAA, 0x55};
  return imaging::testing::MakePngFile(sample);
}

std::vector<uint8_t> Cut24Bmp() {
  const std::vector<uint8_t> rows(16 * 16 * 3, 0x40);
  auto bytes = imaging::EncodeBmp({16, 16, 24, 48, rows, {}});
  if (!bytes) return {};
  bytes->resize(bytes->size() / 2);
  return *bytes;
}

// A JPEG whose frame claims `width` x `height` pixels, with the data of an
// 8 x 8 picture: the loader weighs the claim before it decodes anything.
std::vector<uint8_t> JpegClaiming(uint16_t width, uint16_t height) {
  std::vector<uint8_t> jpeg =
      imaging::testing::MakeJpegFile({8, 8, imaging::testing::JpegColours::kRgb, std::vector<uint8_t>(8 * 8 * 3, 0)});
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // start of frame: length, precision, height, width
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RefusedPictureTest,
    ::testing::Values(RefusedCase{"Palette8Bits", Palette8Bmp, kApiErrorInvalidArgument},
                      RefusedCase{"Bilevel1Bit", Dots1Bmp, kApiErrorInvalidArgument},
                      RefusedCase{"Bilevel1BitPng", Dots1Png, kApiErrorInvalidArgument},
                      RefusedCase{"Grey8BitPng", Grey8Png, kApiErrorInvalidArgument},
                      // Load failures keep the loader's own reason.
                      RefusedCase{"Missing", nullptr, platform::kErrorFileNotFound},
                      RefusedCase{"CutShort", Cut24Bmp, platform::kErrorInvalidData},
                      RefusedCase{"NotAPicture", [] { return std::vector<uint8_t>(64, 'x'); },
                                  platform::kErrorNotSupported},
                      // Too large to print is not a lack of memory: the
                      // driver's road says "too large" for the same picture.
                      RefusedCase{"TooLarge", [] { return JpegClaiming(65500, 65500); },
                                  platform::kErrorFileTooLarge}),
    [](const ::testing::TestParamInfo<RefusedCase>& case_info) { return std::string(case_info.param.name); });

// A picture within the loader's limits that memory cannot hold is out of
// memory, told apart from one too large to print.
TEST_F(ImagePrintingTest, APictureMemoryCannotHoldIsOutOfMemory) {
  if (!imaging::testing::AddressSpaceCanBeLimited()) GTEST_SKIP() << "a sanitizer build's memory cannot be limited";
  const std::filesystem::path path = root_.path() / "large.jpg";
  WriteFile(path, JpegClaiming(7000, 7000));  // 196 MB of pixels, within the 256 MB limit
  const auto build_with_little_memory = [&path] {
    imaging::testing::LimitAddressSpaceGrowth(64ull << 20);
    const BuildResult built = Build(path, DefaultImagePrintParameters());
    if (built.ok || built.last_error != platform::kErrorNotEnoughMemory || !built.stream.empty()) {
      std::fprintf(stderr, "ok %d, error %u\n", built.ok, built.last_error);
      std::exit(1);
    }
    std::exit(0);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(build_with_little_memory(), ::testing::ExitedWithCode(0), "");
}

TEST(ImagePrintingArguments, NoPathFailsAsAnInvalidArgument) {
  for (const char* path : {static_cast<const char*>(nullptr), ""}) {
    std::vector<uint8_t> stream{1, 2, 3};
    platform::SetLastError(0);
    EXPECT_FALSE(BuildImageCommandStream(path, DefaultImagePrintParameters(), stream));
    EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
    EXPECT_TRUE(stream.empty());
  }
}

// ---------------------------------------------------------------------------
// Parameters from the printer's settings record.

void ExpectParameters(const ImagePrintParameters& actual, const ImagePrintParameters& expected) {
  EXPECT_EQ(actual.adjustments.red, expected.adjustments.red);
  EXPECT_EQ(actual.adjustments.green, expected.adjustments.green);
  EXPECT_EQ(actual.adjustments.blue, expected.adjustments.blue);
  EXPECT_EQ(actual.engine, expected.engine);
  EXPECT_EQ(actual.levels.black, expected.levels.black);
  EXPECT_EQ(actual.levels.white, expected.levels.white);
  EXPECT_EQ(actual.levels.brightness, expected.levels.brightness);
  EXPECT_EQ(actual.levels.contrast, expected.levels.contrast);
}

TEST(ImagePrintingParameters, DefaultsAreCorrectionRenderingAt90And10) {
  ExpectParameters(DefaultImagePrintParameters(), Parameters(0, {90, 10, 0, 0}, {0, 0, 0}));
}

class PrinterSettingsTest : public platform::spooler::testing::SpoolerTest {
 protected:
  void SetUp() override {
    InstallDriver();
    AddTestPrinter();
  }

  // A valid record whose every engine has levels of its own.
  static DriverSettings Record(int32_t engine) {
    DriverSettings settings{};
    settings.Size = kDriverSettingsSize;
    settings.Version = kDriverSettingsVersion;
    settings.PrintSpeed = 130;
    settings.PresentationTimeout = 30;
    settings.Rgb2GscRedAdjustment = 15;
    settings.Rgb2GscGreenAdjustment = -25;
    settings.Rgb2GscBlueAdjustment = 35;
    settings.Gsc2MonRenderEngine = engine;
    for (int e = 0; e < 3; ++e) {
      settings.Gsc2MonBlackLevel[e] = static_cast<uint16_t>(61 + e);
      settings.Gsc2MonWhiteLevel[e] = static_cast<uint16_t>(11 + e);
      settings.Gsc2MonBrightness[e] = -7 - e;
      settings.Gsc2MonContrast[e] = 21 + e;
    }
    return settings;
  }

  void Store(const DriverSettings& settings) {
    ASSERT_TRUE(Twl_Tb_Reg_WritePrinterDataToRegistry(platform::spooler::testing::kPrinterName,
                                                      kSettingsValueName.data(), &settings, kDriverSettingsSize));
  }
};

TEST_F(PrinterSettingsTest, TheRecordsEngineRendersWithItsOwnLevels) {
  for (int32_t engine : {0, 1, 2}) {
    Store(Record(engine));
    ExpectParameters(ReadImagePrintParameters(platform::spooler::testing::kPrinterName),
                     Parameters(engine,
                                {static_cast<uint16_t>(61 + engine), static_cast<uint16_t>(11 + engine), -7 - engine,
                                 21 + engine},
                                {15, -25, 35}));
  }
}

TEST_F(PrinterSettingsTest, ANegativeEngineKeepsTheDefaultLevels) {
  // The record keeps a negative engine number; no levels belong to it.
  Store(Record(-1));
  ExpectParameters(ReadImagePrintParameters(platform::spooler::testing::kPrinterName),
                   Parameters(-1, {90, 10, 0, 0}, {15, -25, 35}));
}

TEST_F(PrinterSettingsTest, PrinterNamesAreComparedWithoutCase) {
  Store(Record(2));
  EXPECT_EQ(ReadImagePrintParameters("m37 LOBBY").engine, 2);
}

TEST_F(PrinterSettingsTest, SettingsThatCannotBeReadGiveTheDefaults) {
  // No stored record: the tool box hands over the driver's defaults.
  ExpectParameters(ReadImagePrintParameters(platform::spooler::testing::kPrinterName), DefaultImagePrintParameters());
  Store(Record(2));
  for (const char* name : {static_cast<const char*>(nullptr), "", "No Such Printer"}) {
    ExpectParameters(ReadImagePrintParameters(name), DefaultImagePrintParameters());
  }
}

TEST_F(PrinterSettingsTest, TheSettingsPrintThePictureAsTheyRenderIt) {
  // End to end: a picture printed with the parameters read from the printer
  // is the picture the engines render with that printer's levels.
  Store(Record(1));
  const ImagePrintParameters parameters = ReadImagePrintParameters(platform::spooler::testing::kPrinterName);
  const ColourPicture picture = MakePicture(30, 20, Varied);
  const std::vector<uint8_t> rows = Bgr24Rows(picture);
  const std::filesystem::path path = root_.path() / "picture.bmp";
  ASSERT_TRUE(imaging::WriteBmp(path, {30, 20, 24, 90, rows, {}}));
  const BuildResult built = Build(path, parameters);
  ASSERT_TRUE(built.ok);
  EXPECT_EQ(ReadStream(built.stream).rows, ExpectedRows(picture, 30, parameters));
  EXPECT_NE(ReadStream(built.stream).rows, ExpectedRows(picture, 30, DefaultImagePrintParameters()));
}

}  // namespace
}  // namespace twl::api
