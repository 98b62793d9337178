// Form rendering: a pixel between the levels is a dot where the pattern of
// its darkness holds (or, above darkness 80, where it does not), unless a
// pixel at or above the black level lies within three dots of it.
#include <cstring>
#include <vector>

#include "Twl-Api/render_kernels.h"

namespace twl::render {
namespace internal {
namespace {

// What a grey value asks of the form engine before the neighbourhood is
// looked at, in one byte: a dot; or a dot where the pattern of a group holds
// (where it does not, when inverted); or neither, no dot.
constexpr uint8_t kFormAlways = 0x01;
constexpr uint8_t kFormPattern = 0x02;
constexpr uint8_t kFormInverted = 0x04;
constexpr int kFormGroupShift = 3;

struct FormDecision {
  bool pattern;
  PatternGroup group;
  bool inverted;
};

FormDecision PatternOf(int v, const EngineLevels& l) {
  const int adjusted = ClampedAdjusted(v, l, kSoftestDarkness, kHardestDarkness);
  if (adjusted <= kPatternInversion) return {true, GroupOfLevel(adjusted), false};
  return {true, GroupOfLevel(adjusted - kPatternInversion), true};
}

uint8_t FormCodeOf(int v, const EngineLevels& l) {
  switch (TestLevels(v, l)) {
    case LevelTest::kWhite: return 0;
    case LevelTest::kBlack: return kFormAlways;
    case LevelTest::kBetween: break;
  }
  const FormDecision d = PatternOf(v, l);
  return static_cast<uint8_t>(kFormPattern | (d.inverted ? kFormInverted : 0) | d.group << kFormGroupShift);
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

  // For row y: one byte per column whose bit g tells whether the pattern of
  // group g holds there.
  void RowBits(int32_t y, uint8_t* bits) const {
    std::array<const uint8_t*, kPatternGroups> rows;
    for (int group = 0; group < kPatternGroups; ++group) {
      rows[group] = cells_.data() + first_row_[group] + static_cast<size_t>(y % kPatternPeriod[group]) * width_;
    }
    CombineRows(rows.data(), bits, width_);
  }

 private:
  TWL_VECTOR_KERNEL
  static void CombineRows(const uint8_t* const* rows, uint8_t* __restrict bits, size_t width) {
    for (size_t x = 0; x < width; ++x) {
      bits[x] = static_cast<uint8_t>(rows[0][x] | rows[1][x] << 1 | rows[2][x] << 2 | rows[3][x] << 3 |
                                     rows[4][x] << 4 | rows[5][x] << 5 | rows[6][x] << 6 | rows[7][x] << 7);
    }
  }

  size_t width_;
  std::vector<uint8_t> cells_;
  std::array<size_t, kPatternGroups> first_row_{};
};

TWL_VECTOR_KERNEL
void MinimumInto(uint8_t* __restrict target, const uint8_t* __restrict source, size_t count) {
  for (size_t i = 0; i < count; ++i) target[i] = std::min(target[i], source[i]);
}

TWL_VECTOR_KERNEL
void MinimumOfPair(uint8_t* __restrict target, const uint8_t* __restrict source, size_t distance, size_t count) {
  for (size_t i = 0; i < count; ++i) target[i] = std::min(source[i], source[i + distance]);
}

// The smallest grey value of each pixel's 7 x 7 neighbourhood for one row:
// a column pass over seven rows, then a row pass over seven columns in three
// steps (two, four, seven columns). Places outside the raster count as 255,
// which no grey value exceeds.
class NeighbourhoodMinimum {
 public:
  static constexpr int kReach = 3;

  explicit NeighbourhoodMinimum(int32_t width)
      : width_(static_cast<size_t>(width)),
        columns_(width_ + 2 * kReach, 0xFF),
        pairs_(width_ + 2 * kReach),
        fours_(width_ + 2 * kReach),
        row_(width_) {}

  const uint8_t* Of(const uint8_t* grey, size_t grey_pitch, int32_t height, int32_t y) {
    uint8_t* columns = columns_.data() + kReach;
    const int32_t first = std::max(0, y - kReach);
    const int32_t last = std::min(height - 1, y + kReach);
    std::memcpy(columns, grey + static_cast<size_t>(first) * grey_pitch, width_);
    for (int32_t r = first + 1; r <= last; ++r)
      MinimumInto(columns, grey + static_cast<size_t>(r) * grey_pitch, width_);
    // columns_[i] is column i - kReach; pairs_[i] spans columns_[i..i+1],
    // fours_[i] columns_[i..i+3], and the row's x spans columns_[x..x+6].
    const size_t span = width_ + 2 * kReach;
    MinimumOfPair(pairs_.data(), columns_.data(), 1, span - 1);
    MinimumOfPair(fours_.data(), pairs_.data(), 2, span - 3);
    MinimumOfPair(row_.data(), fours_.data(), 3, width_);
    return row_.data();
  }

 private:
  size_t width_;
  std::vector<uint8_t> columns_;
  std::vector<uint8_t> pairs_;
  std::vector<uint8_t> fours_;
  std::vector<uint8_t> row_;
};

#if defined(TWL_WIDE_KERNELS)
// Sixty-four pixels a step: the grey value's code split into its flags and
// its group's bit, the pattern bits of the row, and whether the darkest
// neighbour keeps the pixel clear of black, all from 128-entry tables.
struct FormWideTables {
  std::array<int8_t, 128> flags, group_bit, clear_of_black;
};

TWL_WIDE_TARGET
void FormRowWide(const FormWideTables& t, const uint8_t* row, const uint8_t* pattern_bits, const uint8_t* darkest,
                 int32_t width, uint8_t* dot_row) {
  const WideTable flags = LoadWideTable(t.flags.data());
  const WideTable group_bit = LoadWideTable(t.group_bit.data());
  const WideTable clear = LoadWideTable(t.clear_of_black.data());
  const __m512i always_flag = _mm512_set1_epi8(kFormAlways);
  const __m512i pattern_flag = _mm512_set1_epi8(kFormPattern);
  const __m512i inverted_flag = _mm512_set1_epi8(kFormInverted);
  for (int32_t x = 0; x < width; x += 64) {
    const int count = static_cast<int>(std::min(64, width - x));
    const __mmask64 valid = count == 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
    const __m512i grey = _mm512_maskz_loadu_epi8(valid, row + x);
    const __m512i f = LookUp(flags, valid, grey);
    const __mmask64 holds =
        _mm512_test_epi8_mask(_mm512_maskz_loadu_epi8(valid, pattern_bits + x), LookUp(group_bit, valid, grey));
    const __mmask64 is_clear =
        _mm512_test_epi8_mask(LookUp(clear, valid, _mm512_maskz_loadu_epi8(valid, darkest + x)), always_flag);
    const __mmask64 pattern_dot = _mm512_test_epi8_mask(f, pattern_flag) &
                                  (holds ^ _mm512_test_epi8_mask(f, inverted_flag)) & is_clear;
    const __mmask64 dot = (_mm512_test_epi8_mask(f, always_flag) | pattern_dot) & valid;
    OrDotMask(dot_row + x / 8, dot, (count + 7) / 8);
  }
}
#endif

}  // namespace

void RenderForm(const uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch, int32_t width,
                int32_t height, const EngineLevels& l) {
  std::array<uint8_t, 256> code;
  // Whether a neighbourhood whose smallest grey value is the index holds a
  // pixel at or above the black level, which keeps a pattern pixel white.
  std::array<uint8_t, 256> clear_of_black;
  bool any_pattern = false;
  for (int g = 0; g < 256; ++g) {
    const int v = Darkness(g, levels);
    code[g] = FormCodeOf(v, l);
    any_pattern = any_pattern || (code[g] & kFormPattern) != 0;
    clear_of_black[g] = v < l.black;
  }
#if defined(TWL_WIDE_KERNELS)
  const bool wide = UseWideKernels() && FitsFastTables(grey, grey_pitch, levels, width, height);
  FormWideTables wide_tables;
  for (int g = 0; g < kFastValues; ++g) {
    wide_tables.flags[g] = static_cast<int8_t>(code[g] & (kFormAlways | kFormPattern | kFormInverted));
    wide_tables.group_bit[g] = static_cast<int8_t>(1u << (code[g] >> kFormGroupShift));
    wide_tables.clear_of_black[g] = static_cast<int8_t>(clear_of_black[g]);
  }
#endif
  const PatternRows patterns(any_pattern ? width : 0);
  NeighbourhoodMinimum minimum(width);
  std::vector<uint8_t> pattern_bits(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = grey + static_cast<size_t>(y) * grey_pitch;
    uint8_t* dot_row = dots + static_cast<size_t>(y) * dot_pitch;
    if (!any_pattern) {
      WriteDotRow(dot_row, width, [&](int32_t x) -> unsigned { return code[row[x]]; });
      continue;
    }
    patterns.RowBits(y, pattern_bits.data());
    const uint8_t* darkest = minimum.Of(grey, grey_pitch, height, y);
#if defined(TWL_WIDE_KERNELS)
    if (wide) {
      FormRowWide(wide_tables, row, pattern_bits.data(), darkest, width, dot_row);
      continue;
    }
#endif
    WriteDotRow(dot_row, width, [&](int32_t x) -> unsigned {
      const unsigned c = code[row[x]];
      const unsigned holds = (pattern_bits[static_cast<size_t>(x)] >> (c >> kFormGroupShift)) & 1u;
      const unsigned pattern_dot = ((c >> 1) & 1u) & (holds ^ ((c >> 2) & 1u)) & clear_of_black[darkest[x]];
      return (c & kFormAlways) | pattern_dot;
    });
  }
}

}  // namespace internal

bool PatternDot(int v, int m, int x, int y, const EngineLevels& engine_levels) {
  switch (internal::TestLevels(v, engine_levels)) {
    case internal::LevelTest::kWhite: return false;
    case internal::LevelTest::kBlack: return true;
    case internal::LevelTest::kBetween: break;
  }
  if (m != kNoNeighbourDarkness && m >= engine_levels.black) return false;
  const internal::FormDecision d = internal::PatternOf(v, engine_levels);
  return internal::PatternHolds(d.group, x, y) != d.inverted;
}

}  // namespace twl::render
