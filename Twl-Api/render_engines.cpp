#include "Twl-Api/render_engines.h"

#include <algorithm>
#include <array>
#include <vector>

namespace twl::render {
namespace {

// ---------------------------------------------------------------------------
// The arithmetic of one pixel, written once. The tables of the raster loops
// below are filled from these functions, so a table entry is exactly what the
// per-pixel arithmetic gives for that grey value.

constexpr int kDarknessWhite = 0;
constexpr int kDarknessBlack = 100;
// The randomized and form engines never let an adjusted darkness reach pure
// white or black: between the levels some pixels always differ.
constexpr int kSoftestDarkness = 1;
constexpr int kHardestDarkness = 99;
// Form rendering prints the pattern up to this darkness and its negative above.
constexpr int kPatternInversion = 80;
constexpr int kRandomRange = 32767;

int Darkness(int grey, int levels) { return 100 - grey * 100 / (levels - 1); }

// Brightness and contrast applied to a darkness strictly between the levels.
int64_t Adjusted(int v, const EngineLevels& l) {
  int64_t adjustment = 0;
  if (l.contrast < 0) {
    adjustment = int64_t{v} * l.contrast / 100;
  } else if (l.contrast > 0) {
    adjustment = int64_t{100 - v} * l.contrast / 100;
  }
  return v + adjustment + l.brightness;
}

int ClampedAdjusted(int v, const EngineLevels& l, int lowest, int highest) {
  return static_cast<int>(std::clamp<int64_t>(Adjusted(v, l), lowest, highest));
}

// Outcome of the level tests that every engine makes first, in this order.
enum class LevelTest { kWhite, kBlack, kBetween };

LevelTest TestLevels(int v, const EngineLevels& l) {
  if (v <= l.white) return LevelTest::kWhite;
  if (v >= l.black) return LevelTest::kBlack;
  return LevelTest::kBetween;
}

// Pattern groups of form rendering, by pattern level 1..99.
enum PatternGroup : uint8_t {
  kChecker,      // 70 and above
  kSixSixteens,  // 60..69
  kEveryTwo,     // 50..59
  kEveryThree,   // 40..49
  kEveryFour,    // 30..39
  kEveryFive,    // 20..29
  kEverySix,     // 10..19
  kEverySeven,   // 1..9
  kPatternGroups
};

PatternGroup GroupOfLevel(int level) {
  if (level >= 70) return kChecker;
  if (level >= 60) return kSixSixteens;
  if (level >= 50) return kEveryTwo;
  if (level >= 40) return kEveryThree;
  if (level >= 30) return kEveryFour;
  if (level >= 20) return kEveryFive;
  if (level >= 10) return kEverySix;
  return kEverySeven;
}

// Rows after which a group's pattern repeats; its columns repeat alike.
constexpr std::array<int, kPatternGroups> kPatternPeriod = {2, 4, 2, 3, 4, 5, 6, 7};

bool PatternHolds(PatternGroup group, int x, int y) {
  switch (group) {
    case kChecker: return x % 2 == y % 2;
    case kSixSixteens:
      return (x % 2 == 0 && y % 2 == 0) || (x % 4 == 1 && y % 4 == 3) || (x % 4 == 3 && y % 4 == 1);
    case kEveryTwo: return x % 2 == 0 && y % 2 == 0;
    case kEveryThree: return x % 3 == 0 && y % 3 == 0;
    case kEveryFour: return x % 4 == 0 && y % 4 == 0;
    case kEveryFive: return x % 5 == 0 && y % 5 == 0;
    case kEverySix: return x % 6 == 0 && y % 6 == 0;
    case kEverySeven:
    case kPatternGroups: break;
  }
  return x % 7 == 0 && y % 7 == 0;
}

// The random source of this thread: a linear congruential generator that
// starts at 1 on every thread.
thread_local uint32_t t_random_state = 1;

inline uint16_t Draw(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<uint16_t>((state >> 16) & 0x7FFF);
}

bool RasterArgumentsValid(const void* grey, size_t grey_pitch, int levels, int32_t width, int32_t height) {
  return grey != nullptr && width > 0 && height > 0 && levels >= kMinGreyLevels && levels <= kMaxGreyLevels &&
         grey_pitch >= static_cast<size_t>(width);
}

// Collects the dot decisions of one row a byte at a time.
class DotRowWriter {
 public:
  explicit DotRowWriter(uint8_t* row) : row_(row) {}
  void Put(int32_t x, bool dot) {
    byte_ |= static_cast<uint8_t>(dot) << (7 - (x & 7));
    if ((x & 7) == 7) Flush(x);
  }
  // Writes a last, partly filled byte; call once after the row's last pixel.
  void Finish(int32_t width) {
    if ((width & 7) != 0) Flush(width - 1);
  }

 private:
  void Flush(int32_t x) {
    row_[x >> 3] |= byte_;
    byte_ = 0;
  }
  uint8_t* row_;
  uint8_t byte_ = 0;
};

// ---------------------------------------------------------------------------
// Colour to grey.

struct GreyTables {
  std::array<uint8_t, 256> red, green, blue;  // adjusted channel values
  std::array<uint8_t, 3 * 255 + 1> of_sum;     // grey of a channel sum
};

uint8_t AdjustChannel(int c, int32_t a) {
  int64_t adjusted = c;
  if (a < 0) {
    adjusted = c + int64_t{a} * c / 255;
  } else if (a > 0) {
    adjusted = c + int64_t{a} * (255 - c) / 255;
  }
  return static_cast<uint8_t>(adjusted);  // truncated to 8 bits
}

void FillGreyTables(GreyTables& t, int levels, const ChannelAdjustments& a) {
  for (int c = 0; c < 256; ++c) {
    t.red[c] = AdjustChannel(c, a.red);
    t.green[c] = AdjustChannel(c, a.green);
    t.blue[c] = AdjustChannel(c, a.blue);
  }
  for (int sum = 0; sum < static_cast<int>(t.of_sum.size()); ++sum) {
    t.of_sum[sum] = static_cast<uint8_t>((levels - 1) * (sum / 3) / 255);
  }
}

template <int kPixelBytes, bool kAdjusted>
void ConvertRows(const uint8_t* colour, size_t colour_pitch, uint8_t* grey, size_t grey_pitch, int32_t width,
                 int32_t height, const GreyTables& t) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = colour + static_cast<size_t>(y) * colour_pitch;
    uint8_t* out = grey + static_cast<size_t>(y) * grey_pitch;
    for (int32_t x = 0; x < width; ++x, p += kPixelBytes) {
      if constexpr (kAdjusted) {
        out[x] = t.of_sum[t.blue[p[0]] + t.green[p[1]] + t.red[p[2]]];
      } else {
        out[x] = t.of_sum[p[0] + p[1] + p[2]];
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Engine 0, correction rendering: error diffusion.

struct DiffusionEntry {
  uint8_t value;  // the value written back into the grey raster
  uint8_t dot;
  // Shares of the error for the right, below-left, below and below-right
  // neighbours. A share beyond a full grey range acts as that range once the
  // receiver is clamped, so it is stored saturated.
  int16_t right, below_left, below, below_right;
};

int16_t Share(int k, int e, int levels) {
  const int share = (k * e + 8) / 16;
  return static_cast<int16_t>(std::clamp(share, -(levels - 1), levels - 1));
}

void FillDiffusionTable(std::array<DiffusionEntry, 256>& table, int levels, const EngineLevels& l) {
  const int top = levels - 1;
  const int grey_black = (100 - l.black) * top / 100;
  const int grey_white = (100 - l.white) * top / 100;
  const bool adjusting = l.brightness != 0 || l.contrast != 0;
  for (int g = 0; g < 256; ++g) {
    const int v = Darkness(g, levels);
    int adjusted = v;
    switch (TestLevels(v, l)) {
      case LevelTest::kWhite: adjusted = kDarknessWhite; break;
      case LevelTest::kBlack: adjusted = kDarknessBlack; break;
      case LevelTest::kBetween:
        if (adjusting) adjusted = ClampedAdjusted(v, l, kDarknessWhite, kDarknessBlack);
        break;
    }
    const int value = (100 - adjusted) * top / 100;
    const bool dot = value <= levels / 2;
    DiffusionEntry& entry = table[g];
    entry = {static_cast<uint8_t>(value), static_cast<uint8_t>(dot), 0, 0, 0, 0};
    if (grey_black < value && value < grey_white) {
      const int error = value - (dot ? grey_black : grey_white);
      entry.right = Share(7, error, levels);
      entry.below_left = Share(3, error, levels);
      entry.below = Share(5, error, levels);
      entry.below_right = Share(1, error, levels);
    }
  }
}

// A neighbour takes its share unless it is pure white (or beyond).
inline int Receive(int neighbour, int share, int top) {
  return neighbour < top ? std::clamp(neighbour + share, 0, top) : neighbour;
}

// One row of error diffusion. The right neighbour's value travels in a
// register and the three cells of the next row that the current pixel feeds
// sit in registers too, so each grey cell is read and written once.
template <bool kHasNextRow>
void DiffuseRow(uint8_t* row, uint8_t* next, uint8_t* dots, int32_t width, int top,
                const std::array<DiffusionEntry, 256>& table) {
  DotRowWriter writer(dots);
  int g = row[0];
  int below_previous = 0;                       // next[x - 1]
  int below_here = kHasNextRow ? next[0] : 0;   // next[x]
  for (int32_t x = 0; x < width; ++x) {
    const DiffusionEntry& e = table[g];
    row[x] = e.value;
    writer.Put(x, e.dot != 0);
    const bool has_right = x + 1 < width;
    if (has_right) g = Receive(row[x + 1], e.right, top);
    if constexpr (kHasNextRow) {
      if (x > 0) {
        below_previous = Receive(below_previous, e.below_left, top);
        next[x - 1] = static_cast<uint8_t>(below_previous);
      }
      below_here = Receive(below_here, e.below, top);
      if (has_right) {
        below_previous = below_here;
        below_here = Receive(next[x + 1], e.below_right, top);
      } else {
        next[x] = static_cast<uint8_t>(below_here);
      }
    }
  }
  writer.Finish(width);
}

void RenderCorrection(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                      int32_t width, int32_t height, const EngineLevels& l) {
  std::array<DiffusionEntry, 256> table;
  FillDiffusionTable(table, levels, l);
  const int top = levels - 1;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = grey + static_cast<size_t>(y) * grey_pitch;
    uint8_t* dot_row = dots + static_cast<size_t>(y) * dot_pitch;
    if (y + 1 < height) {
      DiffuseRow<true>(row, row + grey_pitch, dot_row, width, top, table);
    } else {
      DiffuseRow<false>(row, nullptr, dot_row, width, top, table);
    }
  }
}

// ---------------------------------------------------------------------------
// Engine 1, randomized rendering.

// What a grey value asks of the randomized engine: no dot, a dot, or a dot
// when the next random value lies below the threshold.
struct RandomEntry {
  enum Kind : uint8_t { kNever, kAlways, kDraw } kind;
  uint16_t threshold;
};

RandomEntry RandomEntryOf(int v, const EngineLevels& l) {
  switch (TestLevels(v, l)) {
    case LevelTest::kWhite: return {RandomEntry::kNever, 0};
    case LevelTest::kBlack: return {RandomEntry::kAlways, 0};
    case LevelTest::kBetween: break;
  }
  const int adjusted = ClampedAdjusted(v, l, kSoftestDarkness, kHardestDarkness);
  return {RandomEntry::kDraw, static_cast<uint16_t>(adjusted * kRandomRange / 100)};
}

void RenderRandomized(const uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                      int32_t width, int32_t height, const EngineLevels& l) {
  std::array<RandomEntry, 256> table;
  for (int g = 0; g < 256; ++g) table[g] = RandomEntryOf(Darkness(g, levels), l);
  uint32_t state = t_random_state;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = grey + static_cast<size_t>(y) * grey_pitch;
    DotRowWriter writer(dots + static_cast<size_t>(y) * dot_pitch);
    for (int32_t x = 0; x < width; ++x) {
      const RandomEntry e = table[row[x]];
      bool dot = e.kind == RandomEntry::kAlways;
      if (e.kind == RandomEntry::kDraw) dot = Draw(state) < e.threshold;
      writer.Put(x, dot);
    }
    writer.Finish(width);
  }
  t_random_state = state;
}

// ---------------------------------------------------------------------------
// Engine 2, form rendering.

// What a grey value asks of the form engine before the neighbourhood is
// looked at: no dot, a dot, or a dot where the pattern of `group` holds
// (where it does not, when inverted).
struct FormEntry {
  enum Kind : uint8_t { kNever, kAlways, kPattern } kind;
  uint8_t group;
  uint8_t inverted;
};

FormEntry FormEntryOf(int v, const EngineLevels& l) {
  switch (TestLevels(v, l)) {
    case LevelTest::kWhite: return {FormEntry::kNever, 0, 0};
    case LevelTest::kBlack: return {FormEntry::kAlways, 0, 0};
    case LevelTest::kBetween: break;
  }
  const int adjusted = ClampedAdjusted(v, l, kSoftestDarkness, kHardestDarkness);
  if (adjusted <= kPatternInversion) return {FormEntry::kPattern, GroupOfLevel(adjusted), 0};
  return {FormEntry::kPattern, GroupOfLevel(adjusted - kPatternInversion), 1};
}

// Every group's pattern, row by row over one period of rows, each row as one
// byte per column of the raster (1 where the pattern holds).
class PatternRows {
 public:
  explicit PatternRows(int32_t width) : width_(static_cast<size_t>(width)) {
    size_t rows = 0;
    for (int period : kPatternPeriod) rows += static_cast<size_t>(period);
    cells_.resize(rows * width_);
    size_t at = 0;
    for (int group = 0; group < kPatternGroups; ++group) {
      first_row_[group] = at;
      for (int y = 0; y < kPatternPeriod[group]; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          cells_[at + static_cast<size_t>(x)] = PatternHolds(static_cast<PatternGroup>(group), x, y);
        }
        at += width_;
      }
    }
  }

  // For row y: the pattern row of each group.
  void Select(int32_t y, std::array<const uint8_t*, kPatternGroups>& rows) const {
    for (int group = 0; group < kPatternGroups; ++group) {
      rows[group] = cells_.data() + first_row_[group] + static_cast<size_t>(y % kPatternPeriod[group]) * width_;
    }
  }

 private:
  size_t width_;
  std::vector<uint8_t> cells_;
  std::array<size_t, kPatternGroups> first_row_{};
};

// The smallest grey value of each pixel's 7 x 7 neighbourhood for one row,
// by a column pass over seven rows and a row pass over seven columns. Places
// outside the raster count as 255, which no grey value exceeds.
class NeighbourhoodMinimum {
 public:
  static constexpr int kReach = 3;

  explicit NeighbourhoodMinimum(int32_t width)
      : width_(width), columns_(static_cast<size_t>(width) + 2 * kReach + 1, 0xFF), row_(static_cast<size_t>(width)) {}

  const uint8_t* Of(const uint8_t* grey, size_t grey_pitch, int32_t height, int32_t y) {
    uint8_t* columns = columns_.data() + kReach;
    const int32_t first = std::max(0, y - kReach);
    const int32_t last = std::min(height - 1, y + kReach);
    std::copy_n(grey + static_cast<size_t>(first) * grey_pitch, width_, columns);
    for (int32_t r = first + 1; r <= last; ++r) {
      const uint8_t* source = grey + static_cast<size_t>(r) * grey_pitch;
      for (int32_t x = 0; x < width_; ++x) columns[x] = std::min(columns[x], source[x]);
    }
    const uint8_t* c = columns_.data();  // c[x + kReach] is column x
    for (int32_t x = 0; x < width_; ++x) {
      uint8_t m = c[x];
      for (int k = 1; k <= 2 * kReach; ++k) m = std::min(m, c[x + k]);
      row_[static_cast<size_t>(x)] = m;
    }
    return row_.data();
  }

 private:
  int32_t width_;
  std::vector<uint8_t> columns_;
  std::vector<uint8_t> row_;
};

void RenderForm(const uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch, int32_t width,
                int32_t height, const EngineLevels& l) {
  std::array<FormEntry, 256> table;
  // Whether a neighbourhood whose smallest grey value is the index holds a
  // pixel at or above the black level, which keeps a pattern pixel white.
  std::array<uint8_t, 256> near_black;
  for (int g = 0; g < 256; ++g) {
    const int v = Darkness(g, levels);
    table[g] = FormEntryOf(v, l);
    near_black[g] = v >= l.black;
  }
  const PatternRows patterns(width);
  NeighbourhoodMinimum minimum(width);
  std::array<const uint8_t*, kPatternGroups> pattern_rows;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = grey + static_cast<size_t>(y) * grey_pitch;
    patterns.Select(y, pattern_rows);
    const uint8_t* darkest = nullptr;  // made for the row when a pixel first needs it
    DotRowWriter writer(dots + static_cast<size_t>(y) * dot_pitch);
    for (int32_t x = 0; x < width; ++x) {
      const FormEntry e = table[row[x]];
      bool dot = e.kind == FormEntry::kAlways;
      if (e.kind == FormEntry::kPattern && (pattern_rows[e.group][x] ^ e.inverted) != 0) {
        if (darkest == nullptr) darkest = minimum.Of(grey, grey_pitch, height, y);
        dot = near_black[darkest[x]] == 0;
      }
      writer.Put(x, dot);
    }
    writer.Finish(width);
  }
}

}  // namespace

RenderEngine EngineOfNumber(int32_t number) {
  switch (number) {
    case kRenderRandomized: return kRenderRandomized;
    case kRenderFormRendering: return kRenderFormRendering;
    default: return kRenderCorrection;
  }
}

ChannelAdjustments AdjustmentsOf(const DriverSettings& settings) {
  return {settings.Rgb2GscRedAdjustment, settings.Rgb2GscGreenAdjustment, settings.Rgb2GscBlueAdjustment};
}

EngineLevels LevelsOf(const DriverSettings& settings) {
  const int engine = EngineOfNumber(settings.Gsc2MonRenderEngine);
  return {settings.Gsc2MonBlackLevel[engine], settings.Gsc2MonWhiteLevel[engine], settings.Gsc2MonBrightness[engine],
          settings.Gsc2MonContrast[engine]};
}

bool ColourToGrey(const uint8_t* colour, size_t colour_pitch, int bits_per_pixel, uint8_t* grey, size_t grey_pitch,
                  int levels, int32_t width, int32_t height, const ChannelAdjustments& adjustments) {
  if (bits_per_pixel != 24 && bits_per_pixel != 32) return false;
  if (colour == nullptr || !RasterArgumentsValid(grey, grey_pitch, levels, width, height)) return false;
  const size_t pixel_bytes = static_cast<size_t>(bits_per_pixel) / 8;
  if (colour_pitch < static_cast<size_t>(width) * pixel_bytes) return false;

  GreyTables tables;
  FillGreyTables(tables, levels, adjustments);
  const bool adjusted = adjustments.red != 0 || adjustments.green != 0 || adjustments.blue != 0;
  if (pixel_bytes == 3) {
    if (adjusted) {
      ConvertRows<3, true>(colour, colour_pitch, grey, grey_pitch, width, height, tables);
    } else {
      ConvertRows<3, false>(colour, colour_pitch, grey, grey_pitch, width, height, tables);
    }
  } else if (adjusted) {
    ConvertRows<4, true>(colour, colour_pitch, grey, grey_pitch, width, height, tables);
  } else {
    ConvertRows<4, false>(colour, colour_pitch, grey, grey_pitch, width, height, tables);
  }
  return true;
}

bool GreyToMono(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch, int32_t width,
                int32_t height, int32_t engine, const EngineLevels& engine_levels) {
  if (dots == nullptr || !RasterArgumentsValid(grey, grey_pitch, levels, width, height)) return false;
  if (dot_pitch < (static_cast<size_t>(width) + 7) / 8) return false;
  switch (EngineOfNumber(engine)) {
    case kRenderCorrection:
      RenderCorrection(grey, grey_pitch, levels, dots, dot_pitch, width, height, engine_levels);
      break;
    case kRenderRandomized:
      RenderRandomized(grey, grey_pitch, levels, dots, dot_pitch, width, height, engine_levels);
      break;
    case kRenderFormRendering:
      RenderForm(grey, grey_pitch, levels, dots, dot_pitch, width, height, engine_levels);
      break;
  }
  return true;
}

bool RandomDot(int v, const EngineLevels& engine_levels) {
  const RandomEntry e = RandomEntryOf(v, engine_levels);
  if (e.kind != RandomEntry::kDraw) return e.kind == RandomEntry::kAlways;
  return Draw(t_random_state) < e.threshold;
}

bool PatternDot(int v, int m, int x, int y, const EngineLevels& engine_levels) {
  switch (TestLevels(v, engine_levels)) {
    case LevelTest::kWhite: return false;
    case LevelTest::kBlack: return true;
    case LevelTest::kBetween: break;
  }
  if (m != kNoNeighbourDarkness && m >= engine_levels.black) return false;
  const FormEntry e = FormEntryOf(v, engine_levels);
  return PatternHolds(static_cast<PatternGroup>(e.group), x, y) != (e.inverted != 0);
}

uint16_t NextRandomValue() { return Draw(t_random_state); }

}  // namespace twl::render
