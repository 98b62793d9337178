// Picture files of every format and depth through the library's exports:
// which pixels come out black, where their bits go, and which files are
// refused without leaving anything behind.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Twl-ToolBox2/twl_tb2_image.h"
#include "platform/core/last_error.h"
#include "platform/imaging/tests/sample_pictures.h"
#include "platform/testing/scoped_machine_root.h"

namespace {

namespace fs = std::filesystem;
using platform::imaging::Bgra;
using namespace platform::imaging::testing;

// A picture drawn as text rows: '#' black, '.' white, and two colours one step
// away from black that must come out white: 'r' red 1, 'b' blue 1.
using Drawing = std::vector<std::string>;

// 9 wide, so a row takes two bytes and pixel 8 sits alone in the second.
const Drawing kColours = {
    "#.r#....#",
    "b#######.",
    "r.......#",
};
// The same for formats that hold black and white only.
const Drawing kTwoColours = {
    "#..#....#",
    ".#######.",
    "........#",
};

// Palette order of the indexed files: white first, so a black pixel is never
// simply index 0.
const std::vector<Bgra> kPalette = {{255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 1, 255}, {1, 0, 0, 255}};

uint8_t IndexOf(char c) {
  switch (c) {
    case '#': return 1;
    case 'r': return 2;
    case 'b': return 3;
    default: return 0;
  }
}
Bgra ColourOf(char c) { return kPalette[IndexOf(c)]; }

uint32_t Width(const Drawing& d) { return static_cast<uint32_t>(d[0].size()); }
uint32_t Height(const Drawing& d) { return static_cast<uint32_t>(d.size()); }

// Rows of `bits`-wide values, most significant first, each row starting on a
// byte and padded to `align` bytes.
std::vector<uint8_t> Pack(const Drawing& d, int bits, size_t align, const std::function<uint32_t(char)>& value,
                          bool bottom_up = false) {
  const size_t row_bytes = ((Width(d) * bits + 7) / 8 + align - 1) / align * align;
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < Height(d); ++i) {
    const std::string& row = d[bottom_up ? Height(d) - 1 - i : i];
    std::vector<uint8_t> bytes(row_bytes, 0);
    for (uint32_t x = 0; x < row.size(); ++x) {
      const uint32_t v = value(row[x]);
      if (bits >= 8) {
        for (int k = 0; k < bits / 8; ++k) bytes[x * (bits / 8) + k] = static_cast<uint8_t>(v >> (8 * k));
      } else {
        const size_t bit = size_t{x} * bits;
        bytes[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
      }
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// Bytes of interleaved samples, most significant byte first within a sample
// (as PNG stores 16-bit ones).
std::vector<uint8_t> Samples(const Drawing& d, int bytes_per_sample, const std::function<std::vector<uint16_t>(Bgra)>& of) {
  std::vector<uint8_t> out;
  for (const std::string& row : d)
    for (char c : row)
      for (uint16_t s : of(ColourOf(c))) {
        if (bytes_per_sample == 2) out.push_back(static_cast<uint8_t>(s >> 8));
        out.push_back(static_cast<uint8_t>(s));
      }
  return out;
}
std::vector<uint16_t> Rgb(Bgra c) { return {c.red, c.green, c.blue}; }

// The one-bit rows the drawing must give: only '#' is black.
std::vector<uint8_t> Expected(const Drawing& d) {
  return Pack(d, 1, 1, [](char c) { return c == '#' ? 1u : 0u; });
}

struct Case {
  std::string name;
  Drawing drawing;
  std::vector<uint8_t> file;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto bmp = [&](const std::string& name, const Drawing& d, uint16_t bits, std::vector<Bgra> palette,
                 const std::function<uint32_t(char)>& value, bool top_down) {
    BmpSample s;
    s.width = static_cast<int32_t>(Width(d));
    s.height = top_down ? -static_cast<int32_t>(Height(d)) : static_cast<int32_t>(Height(d));
    s.bits = bits;
    s.palette = std::move(palette);
    s.pixels = Pack(d, bits, 4, value, !top_down);
    cases.push_back({name, d, MakeBmpFile(s)});
  };
  // Black is entry 0 here: the palette decides, not the index.
  bmp("BMP 1 bit", kTwoColours, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}},
      [](char c) { return c == '#' ? 0u : 1u; }, false);
  bmp("BMP 4 bits", kColours, 4, kPalette, IndexOf, false);
  bmp("BMP 8 bits top-down", kColours, 8, kPalette, IndexOf, true);
  bmp("BMP 16 bits", kColours, 16, {}, [](char c) {
    const Bgra p = ColourOf(c);  // 5 bits each; one step of red or blue is still not black
    return static_cast<uint32_t>(((p.red ? (p.red == 255 ? 31 : 1) : 0) << 10) |
                                 ((p.green ? 31 : 0) << 5) | (p.blue ? (p.blue == 255 ? 31 : 1) : 0));
  }, false);
  bmp("BMP 24 bits", kColours, 24, {}, [](char c) {
    const Bgra p = ColourOf(c);
    return uint32_t{p.blue} | uint32_t{p.green} << 8 | uint32_t{p.red} << 16;
  }, false);
  bmp("BMP 32 bits", kColours, 32, {}, [](char c) {
    const Bgra p = ColourOf(c);
    return uint32_t{p.blue} | uint32_t{p.green} << 8 | uint32_t{p.red} << 16 | 0xFF000000u;
  }, true);

  auto png = [&](const std::string& name, const Drawing& d, int colour_type, int depth, std::vector<uint8_t> rows,
                 std::vector<Bgra> palette = {}) {
    PngSample s;
    s.width = Width(d);
    s.height = Height(d);
    s.colour_type = colour_type;
    s.bit_depth = depth;
    s.rows = std::move(rows);
    s.palette = std::move(palette);
    cases.push_back({name, d, MakePngFile(s)});
  };
  png("PNG grey 1 bit", kTwoColours, PNG_COLOR_TYPE_GRAY, 1, Pack(kTwoColours, 1, 1, [](char c) { return c == '#' ? 0u : 1u; }));
  // Grey 1 of 255 is the darkest grey, and still white.
  png("PNG grey 8 bits", kColours, PNG_COLOR_TYPE_GRAY, 8,
      Pack(kColours, 8, 1, [](char c) { return c == '#' ? 0u : c == '.' ? 255u : 1u; }));
  png("PNG palette 2 bits", kColours, PNG_COLOR_TYPE_PALETTE, 2, Pack(kColours, 2, 1, IndexOf), kPalette);
  png("PNG palette 8 bits", kColours, PNG_COLOR_TYPE_PALETTE, 8, Pack(kColours, 8, 1, IndexOf), kPalette);
  png("PNG RGB 24 bits", kColours, PNG_COLOR_TYPE_RGB, 8, Samples(kColours, 1, Rgb));
  png("PNG RGBA 32 bits", kColours, PNG_COLOR_TYPE_RGB_ALPHA, 8,
      Samples(kColours, 1, [](Bgra c) { return std::vector<uint16_t>{c.red, c.green, c.blue, 255}; }));
  // One step of 16 bits is below what 8 bits hold: a red of 256 is the first
  // that stays red.
  png("PNG RGB 48 bits", kColours, PNG_COLOR_TYPE_RGB, 16, Samples(kColours, 2, [](Bgra c) {
        auto wide = [](uint8_t v) { return static_cast<uint16_t>(v == 255 ? 0xFFFF : v * 256); };
        return std::vector<uint16_t>{wide(c.red), wide(c.green), wide(c.blue)};
      }));

  {
    GifSample s;
    s.screen_width = s.width = static_cast<int>(Width(kColours));
    s.screen_height = s.height = static_cast<int>(Height(kColours));
    s.colours = kPalette;
    s.indices = Pack(kColours, 8, 1, IndexOf);
    cases.push_back({"GIF", kColours, MakeGifFile(s)});
  }

  auto tiff = [&](const std::string& name, const Drawing& d, uint16_t bits, uint16_t samples, uint16_t photometric,
                  std::vector<uint8_t> rows, std::vector<uint16_t> map = {}) {
    TiffSample s{Width(d), Height(d), bits, samples, photometric};
    s.rows = std::move(rows);
    s.colour_map = std::move(map);
    cases.push_back({name, d, MakeTiffFile(s)});
  };
  tiff("TIFF 1 bit white is 0", kTwoColours, 1, 1, PHOTOMETRIC_MINISWHITE, Expected(kTwoColours));
  tiff("TIFF 1 bit black is 0", kTwoColours, 1, 1, PHOTOMETRIC_MINISBLACK,
       Pack(kTwoColours, 1, 1, [](char c) { return c == '#' ? 0u : 1u; }));
  tiff("TIFF grey 8 bits", kColours, 8, 1, PHOTOMETRIC_MINISBLACK,
       Pack(kColours, 8, 1, [](char c) { return c == '#' ? 0u : c == '.' ? 255u : 1u; }));
  tiff("TIFF RGB 24 bits", kColours, 8, 3, PHOTOMETRIC_RGB, Samples(kColours, 1, Rgb));
  {
    std::vector<uint16_t> map(3 * 256, 0);
    for (size_t i = 0; i < kPalette.size(); ++i) {
      map[i] = static_cast<uint16_t>(kPalette[i].red * 257);
      map[256 + i] = static_cast<uint16_t>(kPalette[i].green * 257);
      map[512 + i] = static_cast<uint16_t>(kPalette[i].blue * 257);
    }
    tiff("TIFF palette 8 bits", kColours, 8, 1, PHOTOMETRIC_PALETTE, Pack(kColours, 8, 1, IndexOf), map);
  }

  // JPEG keeps only flat 8 x 8 blocks exact: black and white blocks.
  const Drawing blocks = [] {
    Drawing d;
    for (int y = 0; y < 16; ++y) d.push_back(y < 8 ? std::string(8, '#') + std::string(8, '.') + std::string(8, '#')
                                                   : std::string(8, '.') + std::string(8, '#') + std::string(8, '.'));
    return d;
  }();
  cases.push_back({"JPEG grey", blocks,
                   MakeJpegFile({24, 16, JpegColours::kGrey, Pack(blocks, 8, 1, [](char c) { return c == '#' ? 0u : 255u; })})});
  cases.push_back({"JPEG colour", blocks, MakeJpegFile({24, 16, JpegColours::kRgb, Samples(blocks, 1, Rgb)})});
  return cases;
}

class PictureLoading : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = root_.path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  platform::testing::ScopedMachineRoot root_;
};

TEST_F(PictureLoading, EveryFormatAndDepthGivesTheBlackPixels) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The name says nothing of the format: the contents decide.
    TrevaloImage* image = Twl_Tb2_LoadTrevaloImage(Write("picture.dat", c.file).c_str());
    ASSERT_NE(image, nullptr) << platform::GetLastError();
    EXPECT_EQ(Twl_Tb2_GetTrevaloImageWidth(image), Width(c.drawing));
    EXPECT_EQ(Twl_Tb2_GetTrevaloImageHeight(image), Height(c.drawing));
    const uint8_t* data = Twl_Tb2_GetTrevaloImageData(image);
    const std::vector<uint8_t> expected = Expected(c.drawing);
    EXPECT_EQ(std::vector<uint8_t>(data, data + expected.size()), expected);
    Twl_Tb2_DestroyTrevaloImage(image);
  }
}

TEST_F(PictureLoading, NineWideRowsSpelledOut) {
  // The colour drawing, bit by bit: two bytes a row, pixel 8 in bit 7 of the
  // second, 'r' and 'b' white, the unused bits 0.
  std::vector<uint8_t> gif;
  for (const Case& c : Cases())
    if (c.name == "GIF") gif = c.file;
  TrevaloImage* image = Twl_Tb2_LoadTrevaloImage(Write("nine.gif", gif).c_str());
  ASSERT_NE(image, nullptr);
  const std::vector<uint8_t> rows(image->data, image->data + 6);
  EXPECT_EQ(rows, (std::vector<uint8_t>{0x90, 0x80, 0x7F, 0x00, 0x00, 0x80}));
  Twl_Tb2_DestroyTrevaloImage(image);
}

TEST_F(PictureLoading, SizesBeyondTheRecordAreRefused) {
  struct Size {
    uint32_t width, height;
    bool loads;
  };
  for (const Size s : {Size{70000, 1, false}, Size{1, 70000, false}, Size{65536, 1, false}, Size{65535, 2, true}}) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    PngSample png;
    png.width = s.width;
    png.height = s.height;
    png.bit_depth = 1;
    png.rows.assign(size_t{(s.width + 7) / 8} * s.height, 0x00);  // all black
    TrevaloImage* image = Twl_Tb2_LoadTrevaloImage(Write("big.png", MakePngFile(png)).c_str());
    EXPECT_EQ(image != nullptr, s.loads);
    if (image != nullptr) {
      EXPECT_EQ(image->width, s.width);
      EXPECT_EQ(image->data[8191], 0xFE);           // 7 pixels in the last byte of a row
      EXPECT_EQ(image->data[2 * 8192 - 1], 0xFE);
    }
    Twl_Tb2_DestroyTrevaloImage(image);
  }
}

TEST_F(PictureLoading, FilesThatAreNoPictureFailCleanly) {
  PngSample good;
  good.width = 40;
  good.height = 40;
  good.rows.assign(40 * 40, 0x80);
  const std::vector<uint8_t> png = MakePngFile(good);
  fs::create_directory(root_.path() / "folder.png");
  struct Refusal {
    std::string name;
    std::string path;
    uint32_t error;
  };
  const Refusal refusals[] = {
      {"missing", (root_.path() / "missing.png").string(), platform::kErrorFileNotFound},
      {"missing folder", (root_.path() / "none" / "x.png").string(), platform::kErrorPathNotFound},
      {"text", Write("notes.png", {'h', 'e', 'l', 'l', 'o', '\n'}), platform::kErrorNotSupported},
      {"empty", Write("empty.bmp", {}), platform::kErrorNotSupported},
      {"truncated", Write("cut.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)),
       platform::kErrorInvalidData},
      {"folder", (root_.path() / "folder.png").string(), platform::kErrorAccessDenied},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    platform::SetLastError(0);
    EXPECT_EQ(Twl_Tb2_LoadTrevaloImage(r.path.c_str()), nullptr);
    EXPECT_EQ(platform::GetLastError(), r.error);
  }
  EXPECT_EQ(Twl_Tb2_LoadTrevaloImage(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb2_LoadTrevaloImage(""), nullptr);
}

TEST(TrevaloImageAccess, NullGivesNothing) {
  EXPECT_EQ(Twl_Tb2_GetTrevaloImageData(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb2_GetTrevaloImageWidth(nullptr), 0);
  EXPECT_EQ(Twl_Tb2_GetTrevaloImageHeight(nullptr), 0);
  Twl_Tb2_DestroyTrevaloImage(nullptr);
}

}  // namespace
