#include "Twl-Api/render_engines.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Twl-Api/render_engines_testing.h"
#include "Twl-Api/tests/reference_render_engines.h"

namespace twl::render {
namespace {

// Runs `work` on a thread of its own, whose generator starts fresh.
void OnFreshThread(const std::function<void()>& work) {
  std::thread thread(work);
  thread.join();
}

// A grey raster with its dots, both with room beyond the picture so that a
// write past the width shows.
struct Rasters {
  Rasters(int w, int h, size_t extra = 3)
      : width(w),
        height(h),
        grey_pitch(static_cast<size_t>(w) + extra),
        dot_pitch((static_cast<size_t>(w) + 7) / 8 + extra),
        grey(grey_pitch * static_cast<size_t>(h), 0xEE),
        dots(dot_pitch * static_cast<size_t>(h), 0) {}
  uint8_t& g(int x, int y) { return grey[static_cast<size_t>(y) * grey_pitch + static_cast<size_t>(x)]; }
  bool dot(int x, int y) const {
    return (dots[static_cast<size_t>(y) * dot_pitch + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
  }
  std::string DotPicture() const {
    std::string picture;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) picture += dot(x, y) ? '#' : '.';
      picture += '\n';
    }
    return picture;
  }
  bool Render(int levels, int engine, const EngineLevels& l) {
    return GreyToMono(grey.data(), grey_pitch, levels, dots.data(), dot_pitch, width, height, engine, l);
  }
  int width, height;
  size_t grey_pitch, dot_pitch;
  std::vector<uint8_t> grey, dots;
};

// With 101 levels a grey value g has darkness 100 - g.
constexpr int kLevels = kPageGreyLevels;
uint8_t GreyOfDarkness(int v) { return static_cast<uint8_t>(100 - v); }

// ---------------------------------------------------------------------------
// The level tests come first in every engine, whatever brightness and contrast say.

struct LevelCase {
  int darkness;
  EngineLevels levels;
  bool dot;
};

TEST(RenderEngineLevels, WhiteAndBlackLevelsDecideBeforeAnyAdjustment) {
  const LevelCase cases[] = {
      {10, {90, 10, 100, 100}, false},   // at the white level: no dot even at full brightness
      {10, {90, 10, 100, -100}, false},
      {90, {90, 10, -100, 0}, true},     // at the black level: a dot even at lowest brightness
      {90, {90, 10, -100, -100}, true},
      {100, {100, 100, 0, 0}, false},    // white level 100: nothing prints, not even black
      {1, {0, 0, -100, 0}, true},        // black level 0: any darkness above white prints
      {0, {0, 0, 100, 100}, false},      // pure white never prints: 0 <= W is tested first
      {50, {50, 50, 0, 0}, false},       // white level tested before black level
  };
  for (int engine = 0; engine <= 2; ++engine) {
    for (const LevelCase& c : cases) {
      // The pixel sits in a field of its own value, so neither diffusion nor
      // the form rim can change the outcome; every pixel must agree.
      Rasters r(9, 9);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) r.g(x, y) = GreyOfDarkness(c.darkness);
      ASSERT_TRUE(r.Render(kLevels, engine, c.levels));
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
          ASSERT_EQ(r.dot(x, y), c.dot) << "engine " << engine << " darkness " << c.darkness << " at " << x << "," << y;
    }
  }
}

TEST(RenderEngineLevels, SingleDecisionsHonourTheLevelsFirst) {
  const EngineLevels l{70, 30, 100, -100};
  EXPECT_FALSE(PatternDot(30, kNoNeighbourDarkness, 0, 0, l));
  EXPECT_TRUE(PatternDot(70, kNoNeighbourDarkness, 1, 0, l));
  EXPECT_TRUE(PatternDot(70, 100, 1, 0, l)) << "a pixel at the black level ignores its neighbourhood";
  OnFreshThread([&] {
    EXPECT_FALSE(RandomDot(30, l));
    EXPECT_TRUE(RandomDot(70, l));
    // Neither decision drew from the generator.
    EXPECT_EQ(NextRandomValue(), 41);
  });
}

// ---------------------------------------------------------------------------
// Brightness and contrast.

TEST(RenderEngineAdjustments, CorrectionWritesBackTheAdjustedDarkness) {
  struct Case {
    int darkness, brightness, contrast, written_grey;
  } const cases[] = {
      {40, 0, 50, 30},     // +50 contrast: 40 + (100 - 40) * 50 / 100 = 70
      {40, 0, -50, 80},    // -50 contrast: 40 - 40 * 50 / 100 = 20
      {40, 100, 0, 0},     // clamped to 100
      {40, -100, 0, 100},  // clamped to 0
      {40, 0, 100, 0},     // full contrast pushes to black
      {40, 0, -100, 100},  // negative full contrast pushes to white
      {40, 10, 50, 20},    // both: 40 + 30 + 10
      {40, 0, 0, 60},      // no adjustment: the value stays
  };
  for (const Case& c : cases) {
    Rasters r(1, 1);
    r.g(0, 0) = GreyOfDarkness(c.darkness);
    ASSERT_TRUE(r.Render(kLevels, kRenderCorrection, {100, 0, c.brightness, c.contrast}));
    EXPECT_EQ(r.g(0, 0), c.written_grey) << "brightness " << c.brightness << " contrast " << c.contrast;
    EXPECT_EQ(r.dot(0, 0), c.written_grey <= 50);
  }
}

TEST(RenderEngineAdjustments, RandomizedNeverReachesCertainty) {
  // Lowest brightness would make darkness 0 (never a dot); the engine keeps 1,
  // a threshold of 327, and the first value of a fresh thread is 41.
  OnFreshThread([] { EXPECT_TRUE(RandomDot(50, {90, 10, -100, 0})); });
  // Highest brightness keeps 99: threshold 32439. Find a value above it.
  OnFreshThread([] {
    reference::Generator g;
    int draws = 0;
    while (g.Next() < 99 * 32767 / 100) ++draws;
    for (int i = 0; i < draws; ++i) EXPECT_TRUE(RandomDot(50, {90, 10, 100, 0}));
    EXPECT_FALSE(RandomDot(50, {90, 10, 100, 0})) << "a value of at least 32439 gives no dot at darkness 99";
  });
}

TEST(RenderEngineAdjustments, FormClampsAdjustedDarknessToOneAndNinetyNine) {
  const EngineLevels lightest{100, 0, -100, 0};  // darkness 1: the sparsest grid
  const EngineLevels darkest{100, 0, 100, 0};    // darkness 99: all but a 1/36 grid
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 14; ++x) {
      EXPECT_EQ(PatternDot(50, kNoNeighbourDarkness, x, y, lightest), x % 7 == 0 && y % 7 == 0) << x << "," << y;
      EXPECT_EQ(PatternDot(50, kNoNeighbourDarkness, x, y, darkest), !(x % 6 == 0 && y % 6 == 0)) << x << "," << y;
    }
  }
}

// ---------------------------------------------------------------------------
// Correction rendering: error diffusion.

// A grey pixel at (1, 0) of a 3 x 2 field of pure white, with one neighbour
// of another value: after rendering, that neighbour holds its value plus the
// share it received (rendering it again writes the same value back).
TEST(CorrectionRendering, ErrorSharesReachEachNeighbourTruncatedTowardZero) {
  struct Case {
    int source_darkness;  // error -30 (no dot, target 90) or +30 (dot, target 10)
    int nx, ny;
    int neighbour_grey;
    int expected_grey;
  } const cases[] = {
      {40, 2, 0, 50, 50 - 12},  // right:       (7 * -30 + 8) / 16 = -12
      {40, 0, 1, 50, 50 - 5},   // below-left:  (3 * -30 + 8) / 16 = -5
      {40, 1, 1, 50, 50 - 8},   // below:       (5 * -30 + 8) / 16 = -8
      {40, 2, 1, 50, 50 - 1},   // below-right: (1 * -30 + 8) / 16 = -1
      {60, 2, 0, 50, 50 + 13},  // (7 * 30 + 8) / 16 = 13
      {60, 0, 1, 50, 50 + 6},
      {60, 1, 1, 50, 50 + 9},
      {60, 2, 1, 50, 50 + 2},
      {60, 2, 0, 99, 100},      // clamped to white
      {40, 2, 0, 5, 0},         // clamped to black
  };
  for (const Case& c : cases) {
    Rasters r(3, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) r.g(x, y) = 100;
    r.g(1, 0) = GreyOfDarkness(c.source_darkness);
    r.g(c.nx, c.ny) = static_cast<uint8_t>(c.neighbour_grey);
    ASSERT_TRUE(r.Render(kLevels, kRenderCorrection, {90, 10, 0, 0}));
    EXPECT_EQ(r.g(c.nx, c.ny), c.expected_grey) << "source darkness " << c.source_darkness << " neighbour " << c.nx
                                                << "," << c.ny;
    EXPECT_EQ(r.dot(1, 0), c.source_darkness > 50);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        if (!(x == 1 && y == 0) && !(x == c.nx && y == c.ny)) {
          EXPECT_EQ(r.g(x, y), 100) << "white stays white";
        }
  }
}

TEST(CorrectionRendering, DiffusesOnlyBetweenTheLevelTargets) {
  // Darkness 95 is at or above the black level 90: written as 0, a dot, and
  // no error leaves it although 0 differs from the black target 10.
  Rasters r(2, 1);
  r.g(0, 0) = GreyOfDarkness(95);
  r.g(1, 0) = 50;
  ASSERT_TRUE(r.Render(kLevels, kRenderCorrection, {90, 10, 0, 0}));
  EXPECT_EQ(r.g(0, 0), 0);
  EXPECT_EQ(r.g(1, 0), 50);
  EXPECT_TRUE(r.dot(0, 0));
}

TEST(CorrectionRendering, PlainErrorDiffusionGolden) {
  // B = 100, W = 0, no adjustment: plain error diffusion toward black and
  // white. Row 0 by hand: 10 dot (error +10, +4 right), 24 dot (+11), 41 dot
  // (+18), 58 no dot (-17), 33 dot (+14), 74 no dot (-10), 60 no dot (-17), 63.
  Rasters r(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) r.g(x, y) = static_cast<uint8_t>(10 + 10 * x);
  ASSERT_TRUE(r.Render(kLevels, kRenderCorrection, {100, 0, 0, 0}));
  EXPECT_EQ(r.DotPicture(),
            "###.#...\n"
            "##.#.#..\n"
            "###.#.#.\n"
            "#.##....\n");
}

// ---------------------------------------------------------------------------
// Randomized rendering and its generator.

TEST(RandomizedRendering, EachThreadsGeneratorStartsAtOne) {
  const std::vector<uint16_t> expected = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int run = 0; run < 2; ++run) {
    OnFreshThread([&] {
      for (uint16_t value : expected) EXPECT_EQ(NextRandomValue(), value);
    });
  }
}

TEST(RandomizedRendering, GoldenRowOfAFreshThread) {
  // Darkness 50: a dot where the value lies below 50 * 32767 / 100 = 16383.
  // Values 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358.
  OnFreshThread([] {
    Rasters r(8, 1);
    for (int x = 0; x < 8; ++x) r.g(x, 0) = 50;
    ASSERT_TRUE(r.Render(kLevels, kRenderRandomized, {80, 20, 0, 0}));
    EXPECT_EQ(r.DotPicture(), "#.#..##.\n");
  });
}

TEST(RandomizedRendering, APictureRendersTheSameOnAFreshThreadAndDiffersLater) {
  auto render = [](Rasters& r) {
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) r.g(x, y) = 50;
    ASSERT_TRUE(r.Render(kLevels, kRenderRandomized, {80, 20, 0, 0}));
  };
  Rasters first(16, 4), second(16, 4), again(16, 4);
  OnFreshThread([&] { render(first); });
  OnFreshThread([&] {
    render(second);
    render(again);  // the generator goes on where the page before left it
  });
  EXPECT_EQ(first.dots, second.dots);
  EXPECT_NE(second.dots, again.dots);
  // Half grey gives about half the dots.
  int dots = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) dots += first.dot(x, y);
  EXPECT_GT(dots, 16);
  EXPECT_LT(dots, 48);
}

// ---------------------------------------------------------------------------
// Form rendering.

TEST(FormRendering, PatternsByDarkness) {
  const EngineLevels l{100, 0, 0, 0};
  struct Case {
    int darkness;
    std::function<bool(int, int)> dot;
  } const cases[] = {
      {85, [](int x, int y) { return !(x % 7 == 0 && y % 7 == 0); }},
      {95, [](int x, int y) { return !(x % 6 == 0 && y % 6 == 0); }},
      {80, [](int x, int y) { return x % 2 == y % 2; }},
      {70, [](int x, int y) { return x % 2 == y % 2; }},
      {65, [](int x, int y) {
         return (x % 2 == 0 && y % 2 == 0) || (x % 4 == 1 && y % 4 == 3) || (x % 4 == 3 && y % 4 == 1);
       }},
      {55, [](int x, int y) { return x % 2 == 0 && y % 2 == 0; }},
      {45, [](int x, int y) { return x % 3 == 0 && y % 3 == 0; }},
      {35, [](int x, int y) { return x % 4 == 0 && y % 4 == 0; }},
      {25, [](int x, int y) { return x % 5 == 0 && y % 5 == 0; }},
      {15, [](int x, int y) { return x % 6 == 0 && y % 6 == 0; }},
      {5, [](int x, int y) { return x % 7 == 0 && y % 7 == 0; }},
  };
  for (const Case& c : cases) {
    Rasters r(30, 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) r.g(x, y) = GreyOfDarkness(c.darkness);
    ASSERT_TRUE(r.Render(kLevels, kRenderFormRendering, l));
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x)
        ASSERT_EQ(r.dot(x, y), c.dot(x, y)) << "darkness " << c.darkness << " at " << x << "," << y;
  }
}

TEST(FormRendering, LightGreyNextToBlackKeepsAWhiteRim) {
  // A black column at x = 4 in a field of darkness 75 (the checkerboard):
  // columns 1..3 and 5..7 lie within three dots of it and stay white.
  Rasters r(16, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 16; ++x) r.g(x, y) = GreyOfDarkness(x == 4 ? 100 : 75);
  ASSERT_TRUE(r.Render(kLevels, kRenderFormRendering, {90, 10, 0, 0}));
  EXPECT_EQ(r.DotPicture(),
            "#...#...#.#.#.#.\n"
            "....#....#.#.#.#\n"
            "#...#...#.#.#.#.\n"
            "....#....#.#.#.#\n"
            "#...#...#.#.#.#.\n"
            "....#....#.#.#.#\n"
            "#...#...#.#.#.#.\n"
            "....#....#.#.#.#\n"
            "#...#...#.#.#.#.\n");
}

TEST(FormRendering, TheRimReachesThreeRowsAndColumnsDiagonallyToo) {
  Rasters r(9, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) r.g(x, y) = GreyOfDarkness(85);  // every pixel but a 1/49 grid
  r.g(4, 4) = 0;
  ASSERT_TRUE(r.Render(kLevels, kRenderFormRendering, {90, 10, 0, 0}));
  EXPECT_EQ(r.DotPicture(),
            ".######.#\n"  // (0, 0) and (7, 0) are the pattern's white grid
            "#.......#\n"
            "#.......#\n"
            "#.......#\n"
            "#...#...#\n"
            "#.......#\n"
            "#.......#\n"
            "........#\n"  // (0, 7) on the grid, (1..7, 7) within the rim
            "#########\n");
}

// ---------------------------------------------------------------------------
// Colour to grey.

TEST(ColourToGrey, ChannelAdjustmentsApplyToTheirBytes) {
  struct Case {
    uint8_t blue, green, red;
    ChannelAdjustments a;
    int levels;
    int grey;
  } const cases[] = {
      {255, 255, 255, {}, 101, 100},
      {0, 0, 0, {}, 101, 0},
      {255, 255, 255, {}, 100, 99},
      {0, 0, 255, {-100, 0, 0}, 101, 20},      // red is byte 2: 255 - 100 * 255 / 255 = 155; 155 / 3 = 51
      {0, 0, 255, {0, 0, -100}, 101, 33},      // the blue adjustment leaves red alone: 100 * 85 / 255
      {0, 0, 0, {100, 100, 100}, 101, 39},     // 0 + 100 * 255 / 255 = 100 in every channel
      {100, 100, 100, {50, 50, 50}, 101, 50},  // 100 + 50 * 155 / 255 = 130; 100 * 130 / 255 = 50
      {200, 200, 200, {-50, -50, -50}, 101, 63},  // 200 - 10000 / 255 = 161 (truncated toward zero)
      {0, 255, 0, {0, -100, 0}, 100, 19},      // 99 * (155 / 3) / 255 = 19
  };
  for (const Case& c : cases) {
    const uint8_t pixel[4] = {c.blue, c.green, c.red, 0x00};
    uint8_t grey = 0xEE;
    ASSERT_TRUE(ColourToGrey(pixel, 4, 24, &grey, 1, c.levels, 1, 1, c.a));
    EXPECT_EQ(grey, c.grey) << int{c.blue} << " " << int{c.green} << " " << int{c.red};
  }
}

TEST(ColourToGrey, AdjustmentsOutsideTheirRangeFollowTheArithmetic) {
  // The settings keep adjustments within -100..100; other callers may pass
  // anything, and get what the formula gives, truncated to 8 bits.
  const ChannelAdjustments cases[] = {
      {250, -250, 0}, {8'000'000, -8'000'000, 7}, {8'000'001, 0, 0}, {INT32_MIN, INT32_MAX, -1}, {0, 0, 255},
  };
  std::mt19937 random(5);
  for (const ChannelAdjustments& a : cases) {
    for (int bpp : {24, 32}) {
      const size_t pitch = static_cast<size_t>(37 * bpp / 8);
      std::vector<uint8_t> colour(pitch * 3);
      for (auto& b : colour) b = static_cast<uint8_t>(random());
      std::vector<uint8_t> fast(37 * 3, 0xEE), plain(37 * 3, 0xEE);
      ASSERT_TRUE(ColourToGrey(colour.data(), pitch, bpp, fast.data(), 37, kImageGreyLevels, 37, 3, a));
      reference::ColourToGrey(colour.data(), pitch, bpp, plain.data(), 37, kImageGreyLevels, 37, 3, a);
      EXPECT_EQ(fast, plain) << a.red << " " << a.green << " " << a.blue << " at " << bpp << " bits";
    }
  }
}

TEST(ColourToGrey, ThirtyTwoBitPixelsIgnoreTheFourthByteAndRowsKeepTheirPitch) {
  const uint8_t colour[] = {
      10, 20, 30, 0xFF, 200, 210, 220, 0x00, 0xAA, 0xAA,  // row 0 and two bytes of pitch padding
      0, 0, 0, 0x77, 255, 255, 255, 0x12, 0xAA, 0xAA,
  };
  uint8_t grey[] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_TRUE(ColourToGrey(colour, 10, 32, grey, 3, kPageGreyLevels, 2, 2, {}));
  EXPECT_EQ(std::vector<uint8_t>(grey, grey + 6), (std::vector<uint8_t>{7, 82, 0xEE, 0, 100, 0xEE}));
}

// ---------------------------------------------------------------------------
// Arguments.

TEST(RenderEngineArguments, BadRastersAreRefusedWithoutWriting) {
  uint8_t colour[64] = {};
  uint8_t grey[16];
  uint8_t dots[16];
  auto untouched = [&] {
    for (uint8_t b : grey)
      if (b != 0xEE) return false;
    for (uint8_t b : dots)
      if (b != 0) return false;
    return true;
  };
  struct Case {
    const char* what;
    const uint8_t* colour;
    size_t colour_pitch;
    int bpp;
    uint8_t* grey;
    size_t grey_pitch;
    int levels;
    uint8_t* dots;
    size_t dot_pitch;
    int32_t width, height;
  } const cases[] = {
      {"null colour", nullptr, 12, 24, grey, 4, 101, dots, 1, 4, 2},
      {"null grey", colour, 12, 24, nullptr, 4, 101, dots, 1, 4, 2},
      {"null dots", colour, 12, 24, grey, 4, 101, nullptr, 1, 4, 2},
      {"zero colour pitch", colour, 0, 24, grey, 4, 101, dots, 1, 4, 2},
      {"zero grey pitch", colour, 12, 24, grey, 0, 101, dots, 1, 4, 2},
      {"zero dot pitch", colour, 12, 24, grey, 4, 101, dots, 0, 4, 2},
      {"short colour pitch", colour, 11, 24, grey, 4, 101, dots, 1, 4, 2},
      {"short grey pitch", colour, 12, 24, grey, 3, 101, dots, 1, 4, 2},
      {"zero width", colour, 12, 24, grey, 4, 101, dots, 1, 0, 2},
      {"zero height", colour, 12, 24, grey, 4, 101, dots, 1, 4, 0},
      {"negative width", colour, 12, 24, grey, 4, 101, dots, 1, -4, 2},
      {"negative height", colour, 12, 24, grey, 4, 101, dots, 1, 4, -2},
      {"8-bit pixels", colour, 12, 8, grey, 4, 101, dots, 1, 4, 2},
      {"16-bit pixels", colour, 12, 16, grey, 4, 101, dots, 1, 4, 2},
      {"one grey level", colour, 12, 24, grey, 4, 1, dots, 1, 4, 2},
      {"257 grey levels", colour, 12, 24, grey, 4, 257, dots, 1, 4, 2},
  };
  for (const Case& c : cases) {
    std::fill(std::begin(grey), std::end(grey), 0xEE);
    std::fill(std::begin(dots), std::end(dots), 0);
    const bool grey_ok = ColourToGrey(c.colour, c.colour_pitch, c.bpp, c.grey, c.grey_pitch, c.levels, c.width,
                                      c.height, {});
    const bool mono_ok = c.colour != nullptr && c.bpp == 24 && c.colour_pitch >= 12 &&
                         GreyToMono(c.grey, c.grey_pitch, c.levels, c.dots, c.dot_pitch, c.width, c.height, 0,
                                    {90, 10, 0, 0});
    const bool mono_only = c.dots == nullptr || c.dot_pitch == 0;
    if (mono_only) {
      EXPECT_TRUE(grey_ok) << c.what;
      EXPECT_FALSE(GreyToMono(c.grey, c.grey_pitch, c.levels, c.dots, c.dot_pitch, c.width, c.height, 0, {}))
          << c.what;
    } else {
      EXPECT_FALSE(grey_ok) << c.what;
      EXPECT_FALSE(mono_ok) << c.what;
      EXPECT_TRUE(untouched()) << c.what;
    }
  }
}

TEST(RenderEngineArguments, EngineNumbersOutsideTheRangeRenderWithCorrection) {
  EXPECT_EQ(EngineOfNumber(0), kRenderCorrection);
  EXPECT_EQ(EngineOfNumber(1), kRenderRandomized);
  EXPECT_EQ(EngineOfNumber(2), kRenderFormRendering);
  EXPECT_EQ(EngineOfNumber(-1), kRenderCorrection);
  EXPECT_EQ(EngineOfNumber(INT32_MIN), kRenderCorrection);
  EXPECT_EQ(EngineOfNumber(3), kRenderCorrection);

  DriverSettings settings{};
  settings.Gsc2MonRenderEngine = -7;
  settings.Gsc2MonBlackLevel[0] = 77;
  settings.Gsc2MonWhiteLevel[0] = 11;
  settings.Gsc2MonBrightness[0] = -3;
  settings.Gsc2MonContrast[0] = 4;
  const EngineLevels l = LevelsOf(settings);
  EXPECT_EQ(l.black, 77);
  EXPECT_EQ(l.white, 11);
  EXPECT_EQ(l.brightness, -3);
  EXPECT_EQ(l.contrast, 4);

  Rasters by_negative(12, 5), by_zero(12, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 12; ++x) by_negative.g(x, y) = by_zero.g(x, y) = static_cast<uint8_t>((x * 9 + y * 13) % 101);
  ASSERT_TRUE(by_negative.Render(kLevels, -7, l));
  ASSERT_TRUE(by_zero.Render(kLevels, 0, l));
  EXPECT_EQ(by_negative.dots, by_zero.dots);
  EXPECT_EQ(by_negative.grey, by_zero.grey);
}

// ---------------------------------------------------------------------------
// The fast engines against the plain ones, on random pictures and levels.

EngineLevels RandomLevels(std::mt19937& random) {
  auto pick = [&](std::initializer_list<int> special, int low, int high) {
    std::uniform_int_distribution<int> coin(0, 2);
    if (coin(random) == 0) {
      std::uniform_int_distribution<size_t> which(0, special.size() - 1);
      return *(special.begin() + static_cast<std::ptrdiff_t>(which(random)));
    }
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  EngineLevels l;
  l.black = static_cast<uint16_t>(pick({0, 50, 90, 100, 101, 65535}, 0, 100));
  l.white = static_cast<uint16_t>(pick({0, 10, 50, 100, 200}, 0, 100));
  l.brightness = pick({-100, 0, 100, -1000, 100000}, -100, 100);
  l.contrast = pick({-100, 0, 100, -250, INT32_MAX}, -100, 100);
  return l;
}

// Runs the engines with and without the wide vector kernels (where the
// processor has them), and restores the default.
class RenderEngineOracle : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    testing::AllowWideKernels(GetParam());
    if (GetParam() && !testing::WideKernelsInUse()) GTEST_SKIP() << "this processor has no wide kernels";
  }
  void TearDown() override { testing::AllowWideKernels(true); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, RenderEngineOracle, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Wide" : "Narrow"; });

TEST_P(RenderEngineOracle, FastEnginesMatchThePlainOnesBitForBit) {
  std::mt19937 random(20240601);
  for (int round = 0; round < 400; ++round) {
    // Now and then a picture taller than one band of the wide kernels.
    const bool tall = round % 5 == 4;
    const int width = std::uniform_int_distribution<int>(1, tall ? 90 : 45)(random);
    const int height = tall ? std::uniform_int_distribution<int>(60, 200)(random)
                            : std::uniform_int_distribution<int>(1, 20)(random);
    const int levels = round % 3 == 0   ? kImageGreyLevels
                       : round % 3 == 1 ? kPageGreyLevels
                                        : std::uniform_int_distribution<int>(2, 256)(random);
    const int bpp = round % 2 ? 24 : 32;
    const int engine = round % 4 == 3 ? -1 : round % 3;
    const ChannelAdjustments adjustments{std::uniform_int_distribution<int>(-100, 100)(random),
                                         round % 5 ? 0 : 100, round % 7 ? 0 : -100};
    const EngineLevels l = RandomLevels(random);

    // Photo-like (smooth with noise) or text-like (mostly white and black).
    const size_t colour_pitch = static_cast<size_t>(width * bpp / 8 + 5);
    std::vector<uint8_t> colour(colour_pitch * static_cast<size_t>(height));
    const bool text_like = round % 2 == 0;
    for (auto& b : colour) {
      const int r = static_cast<int>(random() % 256);
      b = static_cast<uint8_t>(text_like ? (r < 180 ? 255 : r < 220 ? 0 : r) : r);
    }

    Rasters fast(width, height, 2), plain(width, height, 2);
    ASSERT_TRUE(ColourToGrey(colour.data(), colour_pitch, bpp, fast.grey.data(), fast.grey_pitch, levels, width,
                             height, adjustments));
    reference::ColourToGrey(colour.data(), colour_pitch, bpp, plain.grey.data(), plain.grey_pitch, levels, width,
                            height, adjustments);
    ASSERT_EQ(fast.grey, plain.grey) << "round " << round;

    // Now and then grey values beyond the top level, as a foreign raster may hold.
    if (round % 11 == 0) {
      fast.g(0, 0) = plain.g(0, 0) = 255;
      fast.g(width - 1, height - 1) = plain.g(width - 1, height - 1) = static_cast<uint8_t>(levels);
    }
    OnFreshThread([&] { ASSERT_TRUE(fast.Render(levels, engine, l)); });
    reference::Generator generator;
    switch (EngineOfNumber(engine)) {
      case kRenderCorrection:
        reference::Correction(plain.grey.data(), plain.grey_pitch, levels, plain.dots.data(), plain.dot_pitch, width,
                              height, l);
        break;
      case kRenderRandomized:
        reference::Randomized(plain.grey.data(), plain.grey_pitch, levels, plain.dots.data(), plain.dot_pitch, width,
                              height, l, generator);
        break;
      case kRenderFormRendering:
        reference::Form(plain.grey.data(), plain.grey_pitch, levels, plain.dots.data(), plain.dot_pitch, width,
                        height, l);
        break;
    }
    ASSERT_EQ(fast.dots, plain.dots) << "round " << round << " engine " << engine << " " << width << "x" << height
                                     << " levels " << levels << " B " << l.black << " W " << l.white << " br "
                                     << l.brightness << " ct " << l.contrast;
    ASSERT_EQ(fast.grey, plain.grey) << "round " << round;
  }
}

TEST(RenderEngineSingleDecisions, MatchThePlainOnes) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    const EngineLevels l = RandomLevels(random);
    const int v = std::uniform_int_distribution<int>(-10, 110)(random);
    const int m = round % 3 == 0 ? kNoNeighbourDarkness : std::uniform_int_distribution<int>(0, 100)(random);
    const int x = std::uniform_int_distribution<int>(0, 1000)(random);
    const int y = std::uniform_int_distribution<int>(0, 1000)(random);
    ASSERT_EQ(PatternDot(v, m, x, y, l), reference::PatternDot(v, m, x, y, l)) << round;
  }
  OnFreshThread([&] {
    reference::Generator generator;
    for (int round = 0; round < 2000; ++round) {
      const EngineLevels l = RandomLevels(random);
      const int v = std::uniform_int_distribution<int>(-10, 110)(random);
      ASSERT_EQ(RandomDot(v, l), reference::RandomDot(v, l, generator)) << round;
    }
  });
}

}  // namespace
}  // namespace twl::render
