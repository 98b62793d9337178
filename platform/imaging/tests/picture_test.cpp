/*
 * Feeds picture files built in memory to the loader and compares depth, palette, indices and BGRA
 * pixels with values spelled out in the tests. Tests that expect a picture mostly go through Load,
 * those that expect an error mostly through FailureOf. The sample structs describe a file, the
 * Make functions turn them into bytes, and the failure tests then cut or patch those bytes.
 * PictureFileTest adds a temporary folder for cases where the path matters. Errors come beside the
 * result, as the last error value and a message, and are read right after the load.
 */
#include "platform/imaging/picture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/imaging/tests/sample_pictures.h"

namespace platform::imaging {
namespace {
namespace fs = std::filesystem;
using testing::BmpSample;
using testing::GifSample;
using testing::JpegColours;
using testing::JpegSample;
using testing::PngSample;
using testing::TiffSample;

// Channels are listed blue, green, red, alpha, so red has its 255 in the third place.
constexpr Bgra kBlack{0, 0, 0, 255};
constexpr Bgra kWhite{255, 255, 255, 255};
constexpr Bgra kRed{0, 0, 255, 255};
constexpr Bgra kGreen{0, 255, 0, 255};
constexpr Bgra kBlue{255, 0, 0, 255};

std::string Describe(Bgra c) {
  return "(b" + std::to_string(c.blue) + " g" + std::to_string(c.green) + " r" + std::to_string(c.red) + " a" +
         std::to_string(c.alpha) + ")";
}

// Loads from memory; a failure fails the test with the loader's message.
Picture Load(const std::vector<uint8_t>& file) {
  std::string message;
  std::optional<Picture> picture = LoadPictureFromMemory(file, &message);
  if (!picture) {
    ADD_FAILURE() << "load failed: " << message;
    // There is no picture to return, and the fatal gtest assertions work only in functions
    // returning void, so the whole test program stops here.
    std::abort();
  }
  // The explicit move takes the picture out of the optional; returning the dereferenced optional
  // alone would ask for a copy.
  return std::move(*picture);
}

// The error of a load that must fail.
uint32_t FailureOf(std::span<const uint8_t> file, const PictureLimits& limits = {}, std::string* message = nullptr) {
  // Cleared first, so that a failure which sets no error comes back as kErrorSuccess and fails the
  // caller's comparison instead of passing on an older code.
  SetLastError(kErrorSuccess);
  std::string why;
  const std::optional<Picture> picture = LoadPictureFromMemory(file, &why, limits);
  if (message != nullptr) *message = why;
  // A load that succeeds counts as kErrorSuccess whatever the last error holds, which lets callers
  // use this function for the accepting side of a limit too.
  if (picture) return kErrorSuccess;
  EXPECT_FALSE(why.empty()) << "a failure says why";
  return GetLastError();
}

// Every pixel of `picture` against `expected` (top row first), exactly.
void ExpectPixels(const Picture& picture, const std::vector<Bgra>& expected, const std::string& what) {
  // Stops before the loop when the sizes differ, since the loop indexes both lists by the expected
  // size. It ends only this function; the calling test goes on.
  ASSERT_EQ(picture.pixels().size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(picture.pixels()[i], expected[i])
        << what << ": pixel " << i % picture.width() << "," << i / picture.width() << " is "
        << Describe(picture.pixels()[i]) << ", expected " << Describe(expected[i]);
  }
}

// Lossy formats: each channel within `tolerance`.
void ExpectNear(Bgra actual, Bgra expected, int tolerance, const std::string& what) {
  EXPECT_NEAR(actual.blue, expected.blue, tolerance) << what << " " << Describe(actual);
  EXPECT_NEAR(actual.green, expected.green, tolerance) << what << " " << Describe(actual);
  EXPECT_NEAR(actual.red, expected.red, tolerance) << what << " " << Describe(actual);
  // Alpha gets no tolerance, as opaque must stay exactly opaque even in a lossy format.
  EXPECT_EQ(actual.alpha, expected.alpha) << what;
}

// --- format detection ---

TEST(PictureFormatTest, FormatComesFromTheSignature) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::optional<PictureFormat> format;
  };
  // Near misses sit beside the real signatures: a PNG signature one byte short, a GIF version 88a
  // between 87a and 89a, and a lone B. TIFF counts in both byte orders, and also with 43, the
  // number of BigTIFF, in place of 42.
  const Case cases[] = {
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, PictureFormat::kPng},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, std::nullopt},
      {{0xFF, 0xD8, 0xFF, 0xE0}, PictureFormat::kJpeg},
      {{'G', 'I', 'F', '8', '9', 'a'}, PictureFormat::kGif},
      {{'G', 'I', 'F', '8', '7', 'a'}, PictureFormat::kGif},
      {{'G', 'I', 'F', '8', '8', 'a'}, std::nullopt},
      {{'I', 'I', 42, 0}, PictureFormat::kTiff},
      {{'M', 'M', 0, 42}, PictureFormat::kTiff},
      {{'I', 'I', 43, 0}, PictureFormat::kTiff},
      {{'B', 'M'}, PictureFormat::kBmp},
      {{'B'}, std::nullopt},
      {{}, std::nullopt},
      {{'%', 'P', 'D', 'F'}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectPictureFormat(c.bytes), c.format) << "signature of " << c.bytes.size() << " bytes";
  }
}

TEST(PictureFormatTest, EveryFormatLoadsAndReportsWhatItIs) {
  for (const auto& [name, bytes] : testing::SamplePictureFiles()) {
    std::string message;
    const std::optional<Picture> picture = LoadPictureFromMemory(bytes, &message);
    ASSERT_TRUE(picture) << name << ": " << message;
    // The loader and the detector must agree on the same bytes, so a format known to only one of
    // them fails here.
    EXPECT_EQ(picture->format(), DetectPictureFormat(bytes)) << name;
    EXPECT_EQ(picture->pixels().size(), size_t{picture->width()} * picture->height()) << name;
    EXPECT_EQ(picture->indices().size(), picture->indexed() ? picture->pixels().size() : 0u) << name;
    EXPECT_EQ(picture->indexed(), picture->bits_per_pixel() <= 8) << name;
  }
}

// --- PNG ---

TEST(PngLoadTest, DepthsAndKindsAreReportedAsTheFileDeclaresThem) {
  struct Case {
    const char* what;
    int colour_type;
    int bit_depth;
    uint32_t bits_per_pixel;
    bool indexed;
  };
  // The expected depth is channels times bits per sample: grey with alpha is 2 x 8 = 16, 16-bit
  // RGB is 3 x 16 = 48. Grey up to 8 bits counts as indexed just like a palette, while 16-bit grey
  // does not.
  const Case cases[] = {
      {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, 1, true},   {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, 2, true},
      {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, 4, true},   {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, 8, true},
      {"grey 1", PNG_COLOR_TYPE_GRAY, 1, 1, true},         {"grey 4", PNG_COLOR_TYPE_GRAY, 4, 4, true},
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, 8, true},         {"grey 16", PNG_COLOR_TYPE_GRAY, 16, 16, false},
      {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 16, false},
      {"rgb 8", PNG_COLOR_TYPE_RGB, 8, 24, false},         {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, 32, false},
      {"rgb 16", PNG_COLOR_TYPE_RGB, 16, 48, false},       {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, 64, false},
  };
  for (const Case& c : cases) {
    const int channels = c.colour_type == PNG_COLOR_TYPE_RGB         ? 3
                         : c.colour_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : c.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                      : 1;
    PngSample sample{3, 2, c.colour_type, c.bit_depth};
    // Rows are rounded up to whole bytes: three 1-bit pixels take (3 + 7) / 8 = 1 byte, three
    // 16-bit RGB pixels (144 + 7) / 8 = 18.
    sample.rows.assign(2 * ((3 * channels * c.bit_depth + 7) / 8), 0);
    // Two entries are enough at every palette depth here because all samples are 0.
    if (c.colour_type == PNG_COLOR_TYPE_PALETTE) sample.palette = {kBlack, kWhite};
    const Picture picture = Load(testing::MakePngFile(sample));
    EXPECT_EQ(picture.bits_per_pixel(), c.bits_per_pixel) << c.what;
    EXPECT_EQ(picture.indexed(), c.indexed) << c.what;
    EXPECT_EQ(picture.width(), 3u) << c.what;
    EXPECT_EQ(picture.height(), 2u) << c.what;
  }
}

TEST(PngLoadTest, PaletteTransparencyAndIndicesAreKept) {
  // 4 bits a pixel: rows 0 1 2 / 2 1 0 (the low nibble of the last byte is padding).
  PngSample sample{3, 2, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x20, 0x21, 0x00}};
  // The entries cover a fully transparent, an opaque and a half-transparent colour; the colour of
  // the transparent one must survive as well.
  sample.palette = {Bgra{10, 20, 30, 0}, kRed, Bgra{1, 2, 3, 128}};
  const Picture picture = Load(testing::MakePngFile(sample));
  ASSERT_EQ(picture.palette().size(), 3u);
  EXPECT_EQ(picture.palette()[0], (Bgra{10, 20, 30, 0}));
  EXPECT_EQ(picture.palette()[2], (Bgra{1, 2, 3, 128}));
  // Indices come out one byte a pixel whatever the depth in the file, and the padding nibbles must
  // not appear among them.
  EXPECT_EQ(std::vector<uint8_t>(picture.indices().begin(), picture.indices().end()),
            (std::vector<uint8_t>{0, 1, 2, 2, 1, 0}));
  ExpectPixels(picture, {{10, 20, 30, 0}, kRed, {1, 2, 3, 128}, {1, 2, 3, 128}, kRed, {10, 20, 30, 0}}, "palette");
}

TEST(PngLoadTest, GreyGetsARampAndItsTransparentLevel) {
  // Two bits a pixel: levels 0..3 become black, 85, 170, white; level 2 is transparent.
  PngSample sample{4, 1, PNG_COLOR_TYPE_GRAY, 2, {0b00'01'10'11}};
  // The level is given at the file's own depth, 2 out of 0..3, not as the scaled 2 x 85 = 170.
  sample.transparent_grey = 2;
  const Picture picture = Load(testing::MakePngFile(sample));
  // The ramp has one entry for each level the depth can hold, here 2^2 = 4.
  ASSERT_EQ(picture.palette().size(), 4u);
  ExpectPixels(picture, {kBlack, {85, 85, 85, 255}, {170, 170, 170, 0}, kWhite}, "grey 2");
}

TEST(PngLoadTest, ColourPixelsComeOutAsBgraRowsTopDown) {
  // 16-bit RGB with a transparent colour: samples scale to 8 bits, the
  // transparent colour gets alpha 0, every other pixel is opaque.
  PngSample sample{2, 2, PNG_COLOR_TYPE_RGB, 16};
  // Both bytes of each sample are equal, so 0x8080 becomes 0x80 = 128 whether the low byte is
  // dropped or the value is divided by 257, and the test does not hang on the rounding.
  sample.rows = {0xFF, 0xFF, 0, 0, 0, 0,  /**/ 0, 0, 0xFF, 0xFF, 0, 0,  // red, green
                 0, 0, 0, 0, 0xFF, 0xFF,  /**/ 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};  // blue, grey
  sample.transparent_rgb = std::array<uint16_t, 3>{0, 0, 0xFFFF};
  const Picture picture = Load(testing::MakePngFile(sample));
  ExpectPixels(picture, {kRed, kGreen, {255, 0, 0, 0}, {128, 128, 128, 255}}, "rgb 16");
}

TEST(PngLoadTest, InterlacedEqualsPlain) {
  // Nine by nine is one more than the 8 x 8 pattern of PNG interlacing, so the passes also have to
  // carry on into a second, partial block.
  PngSample sample{9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8};
  for (int i = 0; i < 9 * 9; ++i) {
    const auto v = static_cast<uint8_t>(i * 3);
    sample.rows.insert(sample.rows.end(), {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(i), static_cast<uint8_t>(i % 2 ? 255 : 7)});
  }
  const Picture plain = Load(testing::MakePngFile(sample));
  sample.interlaced = true;
  const Picture interlaced = Load(testing::MakePngFile(sample));
  // Anchors the plain picture before it serves as the reference, or two equally wrong loads would
  // match. Pixel (4, 5) is number 5 x 9 + 4 = 49: red 3 x 49 = 147, green 255 - 147 = 108, blue
  // 49, and alpha 255 because 49 is odd.
  EXPECT_EQ(plain.pixel(4, 5), (Bgra{static_cast<uint8_t>(49), static_cast<uint8_t>(255 - 147), 147, 255}));
  ExpectPixels(interlaced, std::vector<Bgra>(plain.pixels().begin(), plain.pixels().end()), "interlaced");
}

// --- JPEG ---

TEST(JpegLoadTest, GreyColourAndCmykPictures) {
  // Flat 8 x 8 blocks keep their colour through the compression, near enough.
  std::vector<uint8_t> grey(16 * 8);
  // The change from 0 to 200 falls at x = 8, on the border of two compression blocks, so each
  // block is flat.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = i % 16 < 8 ? 0 : 200;
  const Picture grey_picture = Load(testing::MakeJpegFile({16, 8, JpegColours::kGrey, grey}));
  EXPECT_EQ(grey_picture.bits_per_pixel(), 8u);
  ASSERT_TRUE(grey_picture.indexed());
  EXPECT_EQ(grey_picture.palette().size(), 256u);
  EXPECT_EQ(grey_picture.palette()[200], (Bgra{200, 200, 200, 255}));
  EXPECT_NEAR(grey_picture.indices()[0], 0, 2);
  // Index 15 is the right end of the first row, inside the block of level 200.
  EXPECT_NEAR(grey_picture.indices()[15], 200, 2);

  // Quadrants of 16 x 16: red, blue above, black, white below. Their centres
  // keep the colour through compression and chroma subsampling, near enough.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (y < 16) rgb.insert(rgb.end(), {static_cast<uint8_t>(x < 16 ? 255 : 0), 0, static_cast<uint8_t>(x < 16 ? 0 : 255)});
      else rgb.insert(rgb.end(), 3, static_cast<uint8_t>(x < 16 ? 0 : 255));
    }
  }
  // Both ways of ordering the compressed data must lead to the same colours.
  for (const bool progressive : {false, true}) {
    const Picture picture = Load(testing::MakeJpegFile({32, 32, JpegColours::kRgb, rgb, progressive}));
    const std::string what = progressive ? "progressive" : "baseline";
    EXPECT_EQ(picture.bits_per_pixel(), 24u) << what;
    EXPECT_FALSE(picture.indexed()) << what;
    // The sampled points are the quadrant centres, 8 pixels from the nearest edge, where colour
    // bleeding from a neighbour is least. A tolerance of 3 covers the rounding of the compression.
    ExpectNear(picture.pixel(8, 8), kRed, 3, what + " red");
    ExpectNear(picture.pixel(24, 8), kBlue, 3, what + " blue");
    ExpectNear(picture.pixel(8, 24), kBlack, 3, what + " black");
    ExpectNear(picture.pixel(24, 24), kWhite, 3, what + " white");
  }

  // Cyan ink only. With the photo editors' marker the inks are stored inverted.
  const std::vector<uint8_t> inverted_cyan = {0, 255, 255, 255};
  const std::vector<uint8_t> plain_cyan = {255, 0, 0, 0};
  struct Cmyk {
    JpegColours colours;
    const std::vector<uint8_t>& ink;
  };
  for (const Cmyk& c : {Cmyk{JpegColours::kCmykInverted, inverted_cyan}, Cmyk{JpegColours::kCmykPlain, plain_cyan}}) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 64; ++i) samples.insert(samples.end(), c.ink.begin(), c.ink.end());
    const Picture picture = Load(testing::MakeJpegFile({8, 8, c.colours, samples}));
    EXPECT_EQ(picture.bits_per_pixel(), 32u);
    // Cyan ink takes away red alone, which leaves blue and green at full strength. Both storage
    // forms must give this pixel, though the depth stays that of the four inks, 4 x 8 = 32.
    ExpectNear(picture.pixel(3, 3), Bgra{255, 255, 0, 255}, 3, "cyan");
  }
}

// --- GIF ---

TEST(GifLoadTest, DepthFollowsTheColourTable) {
  struct Case {
    size_t colours;
    uint32_t bits_per_pixel;
  };
  // The reported depth is 1, 4 or 8 in these cases: a table of 4 colours counts as 4 bits, not 2,
  // and one of 32 colours as 8, not 5.
  for (const Case c : {Case{2, 1}, Case{4, 4}, Case{16, 4}, Case{32, 8}, Case{256, 8}}) {
    GifSample sample{2, 1, 0, 0, 2, 1, std::vector<Bgra>(c.colours, kWhite)};
    sample.colours[1] = kRed;
    sample.indices = {1, 0};
    const Picture picture = Load(testing::MakeGifFile(sample));
    EXPECT_EQ(picture.bits_per_pixel(), c.bits_per_pixel) << c.colours << " colours";
    // The palette keeps the size of the file's table and is not filled up to the depth: 32 colours
    // at 8 bits stay 32 entries.
    EXPECT_EQ(picture.palette().size(), c.colours);
    ExpectPixels(picture, {kRed, kWhite}, std::to_string(c.colours) + " colours");
  }
}

TEST(GifLoadTest, FrameOnTheScreenWithTransparencyAndInterlace) {
  const std::vector<Bgra> colours = {kBlack, kWhite, kRed, kGreen};
  // A 2 x 2 image at (1, 1) on a 4 x 3 screen; colour 3 is transparent, so
  // the screen outside the image is transparent as well.
  GifSample framed{4, 3, 1, 1, 2, 2, colours, false, 1, 3, false, {0, 1, 2, 3}};
  const Picture picture = Load(testing::MakeGifFile(framed));
  // This is colour 3, green, with alpha 0: a transparent entry keeps its colour channels.
  constexpr Bgra kClear{0, 255, 0, 0};
  ExpectPixels(picture,
               {kClear, kClear, kClear, kClear,  //
                kClear, kBlack, kWhite, kClear,  //
                kClear, kRed, kClear, kClear},
               "framed");
  // Without transparency the outside shows the background colour.
  framed.transparent = -1;
  // Background index 1 is white. The same pixel was transparent above, so transparency, when
  // present, takes precedence over the background colour.
  EXPECT_EQ(Load(testing::MakeGifFile(framed)).pixel(0, 0), kWhite);

  // Interlaced rows land where they belong, with a colour table of the image's own.
  GifSample interlaced{1, 10, 0, 0, 1, 10, colours, true, 0, -1, true, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}};
  const Picture rows = Load(testing::MakeGifFile(interlaced));
  // GIF stores ten interlaced rows in the order 0 8 4 2 6 1 3 5 7 9, so this height gives each of
  // the four passes at least one row. The result must be back in display order.
  EXPECT_EQ(std::vector<uint8_t>(rows.indices().begin(), rows.indices().end()), interlaced.indices);
}

// --- TIFF ---

TEST(TiffLoadTest, IndexedKinds) {
  // Bi-level, 0 = white: a set bit is black.
  TiffSample mono{9, 2, 1, 1, PHOTOMETRIC_MINISWHITE};
  // Nine dots need two bytes a row, so 0x80, 0x80 sets the dots at x = 0 and x = 8; the second row
  // is blank.
  mono.rows = {0x80, 0x80, 0x00, 0x00};
  const Picture bilevel = Load(testing::MakeTiffFile(mono));
  EXPECT_EQ(bilevel.bits_per_pixel(), 1u);
  ASSERT_EQ(bilevel.palette().size(), 2u);
  // The palette carries the meaning of the bits: index 0 is white and the stored bits need no
  // flipping.
  EXPECT_EQ(bilevel.palette()[0], kWhite);
  EXPECT_EQ(bilevel.pixel(0, 0), kBlack);
  EXPECT_EQ(bilevel.pixel(8, 0), kBlack);
  EXPECT_EQ(bilevel.pixel(7, 0), kWhite);
  EXPECT_EQ(bilevel.pixel(0, 1), kWhite);

  // Four-bit grey, 0 = black, compressed, in strips of one row.
  TiffSample grey{3, 2, 4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW};
  grey.rows_per_strip = 1;
  // Three nibbles a row with a spare one at the end: 0x0F, 0x80 is 0, 15, 8 and 0xF0, 0x00 is 15,
  // 0, 0.
  grey.rows = {0x0F, 0x80, 0xF0, 0x00};
  const Picture grey_picture = Load(testing::MakeTiffFile(grey));
  EXPECT_EQ(grey_picture.bits_per_pixel(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(grey_picture.indices().begin(), grey_picture.indices().end()),
            (std::vector<uint8_t>{0, 15, 8, 15, 0, 0}));
  // Sixteen levels spread over 0..255 in steps of 17, so level 8 is 8 x 17 = 136.
  EXPECT_EQ(grey_picture.pixel(2, 0), (Bgra{136, 136, 136, 255}));

  // Palette with 16-bit colour map values.
  TiffSample palette{2, 1, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS};
  // A TIFF colour map lists 256 reds, then 256 greens, then 256 blues, so blue of entry 9 sits at
  // 2 x 256 + 9. Values are 16 bits wide, and 0x8000 loads as 128.
  palette.colour_map.assign(3 * 256, 0);
  palette.colour_map[7] = 0xFFFF;            // red of entry 7
  palette.colour_map[2 * 256 + 9] = 0x8000;  // blue of entry 9
  palette.rows = {7, 9};
  const Picture coloured = Load(testing::MakeTiffFile(palette));
  EXPECT_EQ(coloured.bits_per_pixel(), 8u);
  ExpectPixels(coloured, {kRed, {128, 0, 0, 255}}, "palette");
}

TEST(TiffLoadTest, TilesAndOrientation) {
  // 8-bit grey in 16 x 16 tiles over a 20 x 18 picture: the tiles past the
  // right and bottom edges are cut.
  TiffSample tiled{20, 18, 8, 1, PHOTOMETRIC_MINISBLACK};
  // Sides of 16 cover 20 x 18 with 2 x 2 tiles, of which the right ones hold 4 useful columns and
  // the bottom ones 2 useful rows.
  tiled.tile_side = 16;
  for (uint32_t y = 0; y < 18; ++y) {
    // The largest value is 17 x 10 + 19 = 189, so nothing wraps within a byte.
    for (uint32_t x = 0; x < 20; ++x) tiled.rows.push_back(static_cast<uint8_t>(y * 10 + x));
  }
  const Picture picture = Load(testing::MakeTiffFile(tiled));
  EXPECT_EQ(std::vector<uint8_t>(picture.indices().begin(), picture.indices().end()), tiled.rows);

  // Rows stored bottom first come out top first, on both roads through the decoder.
  TiffSample indexed{1, 3, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, ORIENTATION_BOTLEFT};
  indexed.rows = {0, 100, 200};
  const Picture flipped = Load(testing::MakeTiffFile(indexed));
  EXPECT_EQ(std::vector<uint8_t>(flipped.indices().begin(), flipped.indices().end()), (std::vector<uint8_t>{200, 100, 0}));

  TiffSample rgb{1, 2, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, ORIENTATION_BOTLEFT};
  // Red is stored first and so belongs to the bottom row; blue has to come out on top.
  rgb.rows = {255, 0, 0, 0, 0, 255};
  ExpectPixels(Load(testing::MakeTiffFile(rgb)), {kBlue, kRed}, "bottom-up rgb");
  // The same six bytes, now one row of two pixels stored from right to left: red, stored first,
  // lands on the right.
  rgb.orientation = ORIENTATION_TOPRIGHT;
  rgb.width = 2;
  rgb.height = 1;
  ExpectPixels(Load(testing::MakeTiffFile(rgb)), {kBlue, kRed}, "mirrored rgb");
}

TEST(TiffLoadTest, ColourKindsKeepDepthAndPlainAlpha) {
  TiffSample rgba{2, 1, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE, ORIENTATION_TOPLEFT, EXTRASAMPLE_UNASSALPHA};
  rgba.rows = {255, 0, 0, 255, 200, 100, 50, 128};
  const Picture picture = Load(testing::MakeTiffFile(rgba));
  EXPECT_EQ(picture.bits_per_pixel(), 32u);
  EXPECT_EQ(picture.pixel(0, 0), kRed);
  // A colour left multiplied by its alpha would show about 200 x 128 / 255 = 100 as red. The
  // tolerance of 1 leaves room for rounding when alpha is applied and taken out again.
  ExpectNear(picture.pixel(1, 0), Bgra{50, 100, 200, 128}, 1, "half-transparent pixel keeps its plain colour");

  TiffSample deep{1, 1, 16, 3, PHOTOMETRIC_RGB};
  deep.rows = {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00};  // host order: little-endian samples
  const Picture deep_picture = Load(testing::MakeTiffFile(deep));
  // The depth is the file's, 3 x 16 = 48, although the pixels are handed out as 8-bit BGRA.
  EXPECT_EQ(deep_picture.bits_per_pixel(), 48u);
  EXPECT_FALSE(deep_picture.indexed());
  // Without an alpha channel in the file the pixel has to be opaque.
  EXPECT_EQ(deep_picture.pixel(0, 0).alpha, 255);
}

// --- BMP ---

TEST(BmpLoadTest, DepthsCompressionsAndHeaders) {
  // Cases that use this palette name its entries by position: the 4-bit bytes 0x12, 0x30 read 1,
  // 2, 3, hence white, red, blue, and the last nibble is padding.
  const std::vector<Bgra> four = {kBlack, kWhite, kRed, kBlue};
  // Samples give header size, width, height, bits, compression, palette, colours used, channel
  // masks and pixel bytes, in that order. A negative height means the top row is stored first;
  // each uncompressed row is padded to 4 bytes.
  struct Case {
    const char* what;
    BmpSample sample;
    uint32_t bits_per_pixel;
    std::vector<Bgra> pixels;  // top row first
  };
  // In the run-length data a pair is a count and a value, and a count of 0 starts a command: 0
  // ends the line, 1 ends the bitmap, 2 jumps right and up by the next two bytes, and 3 or more is
  // a literal run of that length padded to an even number of bytes. So 0, 2, 1, 0 skips one pixel,
  // which stays at entry 0, black. With 4 bits a run alternates its two nibbles: 3, 0x12 gives 1,
  // 2, 1.
  const Case cases[] = {
      {"1 bit, bottom row stored first, palette of two",
       {40, 9, 2, 1, 0, {kWhite, kBlack}, 0, {}, {0x00, 0x80, 0, 0, /**/ 0x80, 0x00, 0, 0}},
       1,
       {kBlack, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite,  //
        kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack}},
      {"4 bits", {40, 3, 1, 4, 0, four, 4, {}, {0x12, 0x30, 0, 0}}, 4, {kWhite, kRed, kBlue}},
      {"8 bits with fewer colours used than the depth holds",
       {40, 2, 1, 8, 0, four, 4, {}, {3, 2, 0, 0}}, 8, {kBlue, kRed}},
      {"8 bits, old core header with three-byte palette entries",
       {12, 2, 1, 8, 0, four, 0, {}, {2, 1, 0, 0}}, 8, {kRed, kWhite}},
      {"8 bits, an index beyond the palette shows black",
       {40, 2, 1, 8, 0, {kWhite, kWhite}, 2, {}, {1, 200, 0, 0}}, 8, {kWhite, kBlack}},
      {"16 bits 5-5-5", {40, 2, 1, 16, 0, {}, 0, {}, {0x00, 0x7C, 0x1F, 0x00}}, 16, {kRed, kBlue}},
      {"16 bits 5-6-5 masks", {40, 2, 1, 16, 3, {}, 0, {0xF800, 0x07E0, 0x001F, 0}, {0xE0, 0x07, 0xFF, 0xFF}},
       16, {kGreen, kWhite}},
      {"24 bits, rows stored top row first",
       {40, 1, -2, 24, 0, {}, 0, {}, {0, 0, 255, 0, /**/ 255, 0, 0, 0}}, 24, {kRed, kBlue}},
      {"32 bits plain: the fourth byte is not alpha", {40, 1, 1, 32, 0, {}, 0, {}, {1, 2, 3, 0}}, 32, {{1, 2, 3, 255}}},
      {"32 bits with an alpha mask in the long header",
       {124, 1, 1, 32, 3, {}, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3, 4}}, 32, {{1, 2, 3, 4}}},
      {"32 bits with masks and alpha after the short header",
       {40, 1, 1, 32, 6, {}, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {1, 2, 3, 4}}, 32, {{3, 2, 1, 4}}},
      {"run-length 8: run, end of line, jump, literal, end of bitmap",
       {40, 4, 3, 8, 1, four, 4, {}, {4, 1, 0, 0, /**/ 0, 2, 1, 0, 2, 2, 0, 0, /**/ 0, 3, 3, 2, 1, 0, 0, 1}},
       8,
       {kBlue, kRed, kWhite, kBlack,  // third stored row: a literal run of three, padded
        kBlack, kRed, kRed, kBlack,   // jumped over one pixel, then a run of two
        kWhite, kWhite, kWhite, kWhite}},
      {"run-length 4: alternating run, literal", {40, 6, 1, 4, 2, four, 4, {}, {3, 0x12, 0, 3, 0x30, 0x10, 0, 1}}, 4,
       {kWhite, kRed, kWhite, kBlue, kBlack, kWhite}},
  };
  for (const Case& c : cases) {
    const Picture picture = Load(testing::MakeBmpFile(c.sample));
    EXPECT_EQ(picture.format(), PictureFormat::kBmp) << c.what;
    EXPECT_EQ(picture.bits_per_pixel(), c.bits_per_pixel) << c.what;
    EXPECT_EQ(picture.indexed(), c.bits_per_pixel <= 8) << c.what;
    ExpectPixels(picture, c.pixels, c.what);
  }
}

TEST(BmpLoadTest, SizeFieldOfTheFileHeaderIsNotTrusted) {
  // Bitmaps dumped from memory carry the header offset (14) where a file has its size.
  BmpSample sample{40, 2, 1, 24, 0, {}, 0, {}, {0, 0, 255, 255, 0, 0, 0, 0}};
  sample.size_field = 14;
  ExpectPixels(Load(testing::MakeBmpFile(sample)), {kRed, kBlue}, "size field 14");
}

// --- failures ---

// Rewrites the entry `tag` of the first directory of a little-endian TIFF
// file as one 32-bit value.
void SetTiffEntry(std::vector<uint8_t>& file, uint16_t tag, uint32_t value) {
  const auto u16 = [&file](size_t at) { return static_cast<uint16_t>(file[at] | file[at + 1] << 8); };
  // Bytes 4 to 7 of the file hold the offset of the first directory, low byte first.
  const size_t directory = file[4] | file[5] << 8 | file[6] << 16 | static_cast<size_t>(file[7]) << 24;
  // A directory is a 2-byte count followed by entries of 12 bytes: tag at 0, type at 2, number of
  // values at 4, value at 8.
  for (size_t i = 0, at = directory + 2; i < u16(directory); ++i, at += 12) {
    if (u16(at) != tag) continue;
    // The type is rewritten along with the value, since an entry stored as 16 bits could not hold
    // 100000. One 32-bit value fits into the entry itself, so no separate data is needed.
    file[at + 2] = 4;  // LONG
    file[at + 3] = 0;
    file[at + 4] = 1;  // one value
    file[at + 5] = file[at + 6] = file[at + 7] = 0;
    for (int b = 0; b < 4; ++b) file[at + 8 + b] = static_cast<uint8_t>(value >> (8 * b));
    return;
  }
  ADD_FAILURE() << "no TIFF entry " << tag;
}

// The order matters: CorruptFilesFailCleanly picks files by position, 1 for GIF, 2 for JPEG, 3 for
// PNG and 4 for TIFF.
std::vector<std::pair<std::string, std::vector<uint8_t>>> OneOfEachFormat() {
  std::vector<uint8_t> rgb(32 * 32 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> grey(32 * 32);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7);
  // A row is 32 x 3 = 96 bytes, already a multiple of 4, so these bytes need no padding.
  std::vector<uint8_t> bmp_pixels(32 * 32 * 3, 0x40);
  // With 256 entries any byte is a valid index, so the grey pattern can serve as image data
  // unchanged.
  GifSample gif{32, 32, 0, 0, 32, 32, std::vector<Bgra>(256, kWhite)};
  gif.indices = grey;
  TiffSample tiff{32, 32, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW};
  tiff.rows = rgb;
  return {
      {"BMP", testing::MakeBmpFile({40, 32, 32, 24, 0, {}, 0, {}, bmp_pixels})},
      {"GIF", testing::MakeGifFile(gif)},
      {"JPEG", testing::MakeJpegFile({32, 32, JpegColours::kRgb, rgb})},
      {"PNG", testing::MakePngFile({32, 32, PNG_COLOR_TYPE_RGB, 8, rgb})},
      {"TIFF", testing::MakeTiffFile(tiff)},
  };
}

TEST(PictureFailureTest, TruncatedFilesFailCleanly) {
  for (const auto& [name, file] : OneOfEachFormat()) {
    // The whole file has to load first; otherwise the failures below could come from a bad sample
    // and not from the cut.
    ASSERT_EQ(FailureOf(file), kErrorSuccess) << name << " whole";
    // Even the shortest cut keeps the full signature, the longest being PNG's 8 bytes. The format
    // is therefore recognised, and the error is invalid data, not an unsupported format. The last
    // cut subtracts from an unsigned size, so each sample must be longer than 40 bytes.
    for (const size_t kept : {size_t{8}, size_t{30}, file.size() / 2, file.size() - 40}) {
      std::string message;
      EXPECT_EQ(FailureOf(std::span(file).first(kept), {}, &message), kErrorInvalidData)
          << name << " cut to " << kept << " of " << file.size() << " bytes: " << message;
    }
  }
}

TEST(PictureFailureTest, CorruptFilesFailCleanly) {
  struct Case {
    std::string what;
    std::vector<uint8_t> file;
    uint32_t error;
  };
  std::vector<Case> cases;
  const auto each = OneOfEachFormat();
  {
    std::vector<uint8_t> png = each[3].second;
    // The checksum follows 8 bytes of signature, 8 of chunk length and type and 13 of header data:
    // 8 + 8 + 13 = 29.
    png[29] ^= 0xFF;  // the header chunk's checksum
    cases.push_back({"PNG header checksum", png, kErrorInvalidData});
  }
  {
    std::vector<uint8_t> jpeg = each[2].second;
    // Looks for the baseline start-of-frame marker FF C0. Two length bytes follow it, so the
    // precision is at i + 4, and the loop bound keeps that index inside the file.
    for (size_t i = 2; i + 4 < jpeg.size(); ++i) {
      if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
        jpeg[i + 4] = 7;  // a sample precision of 7 bits
        break;
      }
    }
    cases.push_back({"JPEG of 7-bit samples", jpeg, kErrorInvalidData});
  }
  {
    std::vector<uint8_t> tiff = each[4].second;
    // Read low byte first, the four bytes make 0x0FFFFFF0, an offset of about 268 million.
    tiff[4] = 0xF0;  // the first directory lies far past the end
    tiff[5] = 0xFF;
    tiff[6] = 0xFF;
    tiff[7] = 0x0F;
    cases.push_back({"TIFF directory past the end", tiff, kErrorInvalidData});
  }
  {
    TiffSample plain{16, 16, 8, 1, PHOTOMETRIC_MINISBLACK};
    plain.rows.assign(256, 7);
    std::vector<uint8_t> tiff = testing::MakeTiffFile(plain);
    // The strip is 256 bytes long but now starts 100 bytes before the end, so 156 of its bytes are
    // missing.
    SetTiffEntry(tiff, TIFFTAG_STRIPOFFSETS, static_cast<uint32_t>(tiff.size() - 100));
    cases.push_back({"TIFF strip running past the end", tiff, kErrorInvalidData});
  }
  {
    std::vector<uint8_t> gif = each[1].second;
    // Six bytes of signature and seven of screen descriptor make 13.
    gif.resize(13);  // the screen descriptor and nothing after it
    cases.push_back({"GIF without an image", gif, kErrorInvalidData});
  }
  BmpSample bmp{40, 1, 1, 24, 0, {}, 0, {}, {0, 0, 0, 0}};
  // The error codes differ on purpose from here on: a kind of BMP the loader does not handle is
  // kErrorNotSupported, while a file that contradicts itself or stops short is kErrorInvalidData.
  bmp.bits = 7;
  cases.push_back({"BMP of 7 bits", testing::MakeBmpFile(bmp), kErrorNotSupported});
  bmp = {99, 1, 1, 24, 0, {}, 0, {}, {0, 0, 0, 0}};
  cases.push_back({"BMP header of 99 bytes", testing::MakeBmpFile(bmp), kErrorNotSupported});
  bmp = {40, 1, 1, 24, 4, {}, 0, {}, {0, 0, 0, 0}};
  cases.push_back({"BMP holding a JPEG", testing::MakeBmpFile(bmp), kErrorNotSupported});
  bmp = {40, 0, 1, 24, 0, {}, 0, {}, {0, 0, 0, 0}};
  cases.push_back({"BMP of width 0", testing::MakeBmpFile(bmp), kErrorInvalidData});
  // One run of four fills the first of two rows; after the end of that line there is neither a
  // second row nor an end mark.
  bmp = {40, 4, 2, 8, 1, {kWhite}, 1, {}, {4, 0, 0, 0}};
  cases.push_back({"run-length BMP that ends early", testing::MakeBmpFile(bmp), kErrorInvalidData});
  // All three pixels are present, but an odd literal run needs a filler byte, and its absence
  // alone must make the load fail.
  bmp = {40, 3, 1, 8, 1, {kWhite}, 1, {}, {0, 3, 0, 0, 0}};
  cases.push_back({"run-length BMP ending in a literal run without its padding", testing::MakeBmpFile(bmp),
                   kErrorInvalidData});
  bmp = {40, 2, 1, 8, 0, {}, 0, {}, {0, 0, 0, 0}};
  cases.push_back({"8-bit BMP without a palette", testing::MakeBmpFile(bmp), kErrorInvalidData});
  const std::string text = "Name,Value\nDensity,3\n";
  cases.push_back({"a text file", std::vector<uint8_t>(text.begin(), text.end()), kErrorNotSupported});
  cases.push_back({"an empty file", {}, kErrorNotSupported});
  // The message is printed with each mismatch, so a wrong code also shows what the loader objected
  // to.
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(FailureOf(c.file, {}, &message), c.error) << c.what << ": " << message;
  }
}

// Headers that claim pictures of gigabytes in files of a few dozen bytes:
// refused on the size alone, before the loader or a decoding library
// allocates anything of that size. The loads run in a child process whose
// address space cannot grow by a gigabyte, where such an allocation fails.
TEST(PictureFailureTest, OversizeDimensionsAreRefusedBeforeAllocation) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  // The largest signed 32-bit sides, at 4 bytes a pixel, come to just under 2^64 bytes, so the
  // size calculation must be done in 64 bits.
  files.emplace_back("BMP", testing::MakeBmpFile({40, 0x7FFFFFFF, 0x7FFFFFFF, 24, 0, {}, 0, {}, {0, 0, 0, 0}}));
  // The pixel data is a bare end-of-bitmap mark, which is quickly decoded; the 10^10 pixels exist
  // only in the header.
  files.emplace_back("run-length BMP", testing::MakeBmpFile({40, 100000, 100000, 8, 1, {kWhite}, 1, {}, {0, 1}}));
  // The image is a single pixel, and the size comes from the screen around it, which the loader
  // fills as part of the picture.
  GifSample gif{65535, 65535, 0, 0, 1, 1, {kBlack, kWhite}};
  gif.indices = {0};
  files.emplace_back("GIF", testing::MakeGifFile(gif));
  // PNG and JPEG: a real small file whose header is rewritten afterwards.
  std::vector<uint8_t> png = testing::MakePngFile({1, 1, PNG_COLOR_TYPE_RGB, 8, {0, 0, 0}});
  for (size_t at : {16u, 20u}) {  // width and height, big-endian
    png[at] = 0x7F;
    png[at + 1] = png[at + 2] = png[at + 3] = 0xFF;
  }
  // A PNG checksum covers the chunk type and data, 4 + 13 = 17 bytes from offset 12. It has to be
  // computed after the sides are changed, or the file would be refused as corrupt before its size
  // counts.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  files.emplace_back("PNG", png);
  std::vector<uint8_t> jpeg = testing::MakeJpegFile({8, 8, JpegColours::kGrey, std::vector<uint8_t>(64, 0)});
  // The scan stops early enough for i + 8, the last byte of the width, to lie inside the file.
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // Start of frame: length, precision, then height and width, each the
      // library's largest, 65500.
      jpeg[i + 5] = jpeg[i + 7] = 0xFF;
      jpeg[i + 6] = jpeg[i + 8] = 0xDC;
      break;
    }
  }
  files.emplace_back("JPEG", jpeg);
  TiffSample tiff{1, 1, 8, 1, PHOTOMETRIC_MINISBLACK};
  tiff.rows = {0};
  std::vector<uint8_t> tiff_file = testing::MakeTiffFile(tiff);
  SetTiffEntry(tiff_file, TIFFTAG_IMAGEWIDTH, 100000);
  SetTiffEntry(tiff_file, TIFFTAG_IMAGELENGTH, 100000);
  // One strip then still spans the whole picture, 100000 / 100000 = 1, in keeping with the single
  // strip of the small file.
  SetTiffEntry(tiff_file, TIFFTAG_ROWSPERSTRIP, 100000);
  files.emplace_back("TIFF", tiff_file);

  const auto load_all = [&files] {
    // Set before the first load and after the sample files exist, so the limit bears on the
    // loader's work and not on building the samples. It ends with the child process.
    testing::LimitAddressSpaceGrowth(1ull << 30);
    int wrong = 0;
    for (const auto& [name, file] : files) {
      std::string message;
      const std::optional<Picture> picture = LoadPictureFromMemory(file, &message);
      // A failure for any other reason counts as wrong too, since running out of memory would also
      // give no picture.
      if (picture || GetLastError() != kErrorFileTooLarge || message.find("too large") == std::string::npos) {
        std::fprintf(stderr, "%s: error %u: %s\n", name.c_str(), GetLastError(), message.c_str());
        ++wrong;
      }
    }
    // EXPECT_EXIT needs the statement to end the process itself. The status carries the verdict
    // back, because gtest failures recorded in the child would not reach the parent.
    std::exit(wrong == 0 ? 0 : 1);
  };
  // In this style the child starts the test program afresh and runs this test up to the statement,
  // so it builds the files again and does not inherit threads or memory from the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(load_all(), ::testing::ExitedWithCode(0), "") << "every oversize picture is refused as too large";
}

TEST(PictureFailureTest, LimitIsExactAndCountsIndices) {
  // 10 x 10 BGRA is 400 bytes; with indices 500.
  std::vector<uint8_t> rgb(10 * 10 * 3, 9);
  const std::vector<uint8_t> colour = testing::MakePngFile({10, 10, PNG_COLOR_TYPE_RGB, 8, rgb});
  // The limit itself is still allowed; one byte less is refused.
  EXPECT_EQ(FailureOf(colour, {400}), kErrorSuccess);
  EXPECT_EQ(FailureOf(colour, {399}), kErrorFileTooLarge);
  const std::vector<uint8_t> grey = testing::MakePngFile({10, 10, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(100, 1)});
  // Grey of 8 bits is indexed, so each pixel costs 4 + 1 bytes, which makes 500 for 100 pixels.
  EXPECT_EQ(FailureOf(grey, {500}), kErrorSuccess);
  EXPECT_EQ(FailureOf(grey, {499}), kErrorFileTooLarge);
}

// --- files ---

class PictureFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's within this string, which is why the folder name is taken from it
    // after the call.
    std::string pattern = (fs::temp_directory_path() / "twl-picture-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = folder_ / name;
    // The stream is a temporary and closes at the end of the statement, so the bytes have been
    // handed to the system before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path folder_;
};

TEST_F(PictureFileTest, FormatIsFoundFromTheBytesNotTheName) {
  const fs::path path = Write("looks-like.bmp", testing::MakePngFile({1, 1, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0}}));
  std::string message;
  const std::optional<Picture> picture = LoadPicture(path, &message);
  ASSERT_TRUE(picture) << message;
  EXPECT_EQ(picture->format(), PictureFormat::kPng);
  EXPECT_EQ(picture->pixel(0, 0), kRed);
}

TEST_F(PictureFileTest, FilesThatCannotBeReadFailWithTheirReason) {
  // A pipe that no one writes to would block an ordinary open for reading, and the test would hang
  // instead of failing.
  ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  const fs::path text = Write("notes.png", {'h', 'e', 'l', 'l', 'o'});
  struct Case {
    fs::path path;
    uint32_t error;
  };
  // A missing file and a missing folder on the way to it have different codes, and a plain file
  // used as a folder counts as the latter. Things that exist but are not regular files give
  // kErrorAccessDenied.
  const Case cases[] = {
      {folder_ / "missing.png", kErrorFileNotFound},
      {folder_ / "no-folder" / "x.png", kErrorPathNotFound},
      {text / "x.png", kErrorPathNotFound},
      {folder_, kErrorAccessDenied},
      {folder_ / "pipe", kErrorAccessDenied},  // refused at once, never waits for a writer
      {text, kErrorNotSupported},
  };
  for (const Case& c : cases) {
    SetLastError(kErrorSuccess);
    std::string message;
    EXPECT_FALSE(LoadPicture(c.path, &message)) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path << ": " << message;
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the path and a colon.
    EXPECT_EQ(message.rfind(c.path.string() + ": ", 0), 0u) << "the message names the file: " << message;
  }
}

}  // namespace
}  // namespace platform::imaging
