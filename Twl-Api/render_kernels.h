// Parts that the render engines share: the arithmetic of one pixel, the
// pattern groups of form rendering, the checks and writers of rows, and the
// choice between the kernels of the processor's vector widths. Internal to
// the engines (render_engines.h is their interface). Safe from any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Twl-Api/render_engines.h"

// Kernels that the compiler vectorises get a build per vector width; the
// loader picks the widest the processor has.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TWL_VECTOR_KERNEL __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define TWL_VECTOR_KERNEL
#endif

// Kernels of 512-bit vectors with byte permutes, used where the processor has
// them (and the tests have not switched them off): see UseWideKernels.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TWL_WIDE_KERNELS 1
#define TWL_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt")))
#endif

namespace twl::render::internal {

inline constexpr int kDarknessWhite = 0;
inline constexpr int kDarknessBlack = 100;
// The randomized and form engines never let an adjusted darkness reach pure
// white or black: between the levels some pixels always differ.
inline constexpr int kSoftestDarkness = 1;
inline constexpr int kHardestDarkness = 99;
// Form rendering prints the pattern up to this darkness and its negative above.
inline constexpr int kPatternInversion = 80;
inline constexpr int kRandomRange = 32767;

// Each byte with its bits in reverse order: turns a mask whose lowest bit is
// the leftmost pixel into dot bits, whose highest bit is.
inline constexpr std::array<uint8_t, 256> kReversedBits = [] {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit) r |= ((b >> bit) & 1) << (7 - bit);
    table[b] = static_cast<uint8_t>(r);
  }
  return table;
}();

inline int Darkness(int grey, int levels) { return 100 - grey * 100 / (levels - 1); }

// Brightness and contrast applied to a darkness strictly between the levels.
inline int64_t Adjusted(int v, const EngineLevels& l) {
  int64_t adjustment = 0;
  if (l.contrast < 0) {
    adjustment = int64_t{v} * l.contrast / 100;
  } else if (l.contrast > 0) {
    adjustment = int64_t{100 - v} * l.contrast / 100;
  }
  return v + adjustment + l.brightness;
}

inline int ClampedAdjusted(int v, const EngineLevels& l, int lowest, int highest) {
  return static_cast<int>(std::clamp<int64_t>(Adjusted(v, l), lowest, highest));
}

// Outcome of the level tests that every engine makes first, in this order.
enum class LevelTest { kWhite, kBlack, kBetween };

inline LevelTest TestLevels(int v, const EngineLevels& l) {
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

inline PatternGroup GroupOfLevel(int level) {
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
inline constexpr std::array<int, kPatternGroups> kPatternPeriod = {2, 4, 2, 3, 4, 5, 6, 7};

inline bool PatternHolds(PatternGroup group, int x, int y) {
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

inline bool RasterArgumentsValid(const void* grey, size_t grey_pitch, int levels, int32_t width, int32_t height) {
  return grey != nullptr && width > 0 && height > 0 && levels >= kMinGreyLevels && levels <= kMaxGreyLevels &&
         grey_pitch >= static_cast<size_t>(width);
}

// Grey values and level counts below this fit the 128-entry tables of the
// fast kernels: every page of the rendering plug-in and every image print.
inline constexpr int kFastValues = 128;

// Whether every grey value of the picture and the level count fit the fast tables.
bool FitsFastTables(const uint8_t* grey, size_t grey_pitch, int levels, int32_t width, int32_t height);

// Whether the wide kernels run: the processor has them and they are allowed.
bool UseWideKernels();

// Ors the dots of a row of written-back values: a dot where a value is at
// most `half`.
void DotsAtOrBelow(const uint8_t* values, int32_t width, int half, uint8_t* dots);

// Writes one row of dots, eight pixels to a byte: decide(x) tells whether
// pixel x is a dot.
template <class Decide>
inline void WriteDotRow(uint8_t* dot_row, int32_t width, Decide&& decide) {
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    unsigned byte = 0;
    for (int32_t j = 0; j < 8; ++j) byte = byte << 1 | decide(x + j);
    dot_row[x >> 3] |= static_cast<uint8_t>(byte);
  }
  if (x < width) {
    unsigned byte = 0;
    for (int32_t j = x; j < width; ++j) byte = byte << 1 | decide(j);
    dot_row[x >> 3] |= static_cast<uint8_t>(byte << (8 - (width - x)));
  }
}

#if defined(TWL_WIDE_KERNELS)
// Ors the dots of a mask (bit i: pixel i) into `count` dot bytes.
inline void OrDotMask(uint8_t* dots, uint64_t mask, int count) {
  for (int i = 0; i < count; ++i) dots[i] |= kReversedBits[(mask >> (8 * i)) & 0xFF];
}

// A table of 128 bytes in two registers.
struct WideTable {
  __m512i low, high;  // entries 0..63 and 64..127
};

TWL_WIDE_TARGET inline WideTable LoadWideTable(const int8_t* entries) {
  return {_mm512_loadu_si512(entries), _mm512_loadu_si512(entries + 64)};
}

// The table's entries for the bytes of `index` (each below 128); zero where
// `active` is clear.
TWL_WIDE_TARGET inline __m512i LookUp(const WideTable& t, __mmask64 active, __m512i index) {
  return _mm512_maskz_permutex2var_epi8(active, t.low, index, t.high);
}

#endif

// The three engines (arguments checked by GreyToMono).
void RenderCorrection(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch, int32_t width,
                      int32_t height, const EngineLevels& l);
void RenderRandomized(const uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                      int32_t width, int32_t height, const EngineLevels& l);
void RenderForm(const uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch, int32_t width,
                int32_t height, const EngineLevels& l);

}  // namespace twl::render::internal
