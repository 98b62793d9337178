#include "Twl-Api/render_engines.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Twl-Api/render_engines_testing.h"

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

// Each byte with its bits in reverse order: turns a mask whose lowest bit is
// the leftmost pixel into dot bits, whose highest bit is.
constexpr std::array<uint8_t, 256> kReversedBits = [] {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit) r |= ((b >> bit) & 1) << (7 - bit);
    table[b] = static_cast<uint8_t>(r);
  }
  return table;
}();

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

// Kernels that the compiler vectorises get a build per vector width; the
// loader picks the widest the processor has.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TWL_VECTOR_KERNEL __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define TWL_VECTOR_KERNEL
#endif

// Kernels of 512-bit vectors with byte permutes, used where the processor
// has them (and the tests have not switched them off).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TWL_WIDE_KERNELS 1
#define TWL_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt")))

bool ProcessorHasWideKernels() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                          __builtin_cpu_supports("popcnt");
  return has;
}
#endif

std::atomic<bool> g_wide_kernels_allowed{true};

bool UseWideKernels() {
#if defined(TWL_WIDE_KERNELS)
  return ProcessorHasWideKernels() && g_wide_kernels_allowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

// ---------------------------------------------------------------------------
// Colour to grey.

uint8_t AdjustChannel(int c, int64_t a) {
  int64_t adjusted = c;
  if (a < 0) {
    adjusted = c + a * c / 255;
  } else if (a > 0) {
    adjusted = c + a * (255 - c) / 255;
  }
  return static_cast<uint8_t>(adjusted);  // truncated to 8 bits
}

// Adjustments up to this size keep the arithmetic within 32 bits.
constexpr int32_t kMaxVectorAdjustment = 8'000'000;

TWL_VECTOR_KERNEL
void GreyRowPlain(const uint8_t* __restrict p, int pixel_bytes, uint8_t* __restrict out, int32_t width,
                  unsigned top) {
  if (pixel_bytes == 3) {
    for (int32_t x = 0; x < width; ++x) {
      const unsigned sum = p[3 * x] + p[3 * x + 1] + p[3 * x + 2];
      out[x] = static_cast<uint8_t>(static_cast<uint16_t>(top * (sum / 3)) / 255);
    }
  } else {
    for (int32_t x = 0; x < width; ++x) {
      const unsigned sum = p[4 * x] + p[4 * x + 1] + p[4 * x + 2];
      out[x] = static_cast<uint8_t>(static_cast<uint16_t>(top * (sum / 3)) / 255);
    }
  }
}

// One channel value adjusted by a (|a| <= kMaxVectorAdjustment), truncated to 8 bits.
inline int AdjustedChannel(int c, int a) { return static_cast<uint8_t>(c + a * (a < 0 ? c : 255 - c) / 255); }

template <int kPixelBytes>
inline void GreyRowAdjustedOf(const uint8_t* __restrict p, uint8_t* __restrict out, int32_t width, unsigned top,
                              int red, int green, int blue) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* px = p + static_cast<ptrdiff_t>(x) * kPixelBytes;
    const unsigned sum = static_cast<unsigned>(AdjustedChannel(px[0], blue) + AdjustedChannel(px[1], green) +
                                               AdjustedChannel(px[2], red));
    out[x] = static_cast<uint8_t>(top * (sum / 3) / 255);
  }
}

TWL_VECTOR_KERNEL
void GreyRowAdjusted(const uint8_t* __restrict p, int pixel_bytes, uint8_t* __restrict out, int32_t width,
                     unsigned top, int red, int green, int blue) {
  if (pixel_bytes == 3) {
    GreyRowAdjustedOf<3>(p, out, width, top, red, green, blue);
  } else {
    GreyRowAdjustedOf<4>(p, out, width, top, red, green, blue);
  }
}

// For adjustments beyond what 32 bits hold: a table per channel.
void GreyRowsByTables(const uint8_t* colour, size_t colour_pitch, int pixel_bytes, uint8_t* grey, size_t grey_pitch,
                      int levels, int32_t width, int32_t height, const ChannelAdjustments& a) {
  std::array<uint8_t, 256> red, green, blue;
  for (int c = 0; c < 256; ++c) {
    red[c] = AdjustChannel(c, a.red);
    green[c] = AdjustChannel(c, a.green);
    blue[c] = AdjustChannel(c, a.blue);
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = colour + static_cast<size_t>(y) * colour_pitch;
    uint8_t* out = grey + static_cast<size_t>(y) * grey_pitch;
    for (int32_t x = 0; x < width; ++x, p += pixel_bytes) {
      out[x] = static_cast<uint8_t>((levels - 1) * ((blue[p[0]] + green[p[1]] + red[p[2]]) / 3) / 255);
    }
  }
}

// ---------------------------------------------------------------------------
// Engine 0, correction rendering: error diffusion.

// What a pixel passes on: its error's shares for the right, below-left, below
// and below-right neighbours. They depend only on the value the pixel is
// written back as. A share beyond a full grey range acts as that range once
// the receiver is clamped, so it is kept saturated.
struct Shares {
  int16_t right = 0, below_left = 0, below = 0, below_right = 0;
};

int16_t Share(int k, int e, int levels) {
  const int share = (k * e + 8) / 16;
  return static_cast<int16_t>(std::clamp(share, -(levels - 1), levels - 1));
}

class DiffusionRules {
 public:
  DiffusionRules(int levels, const EngineLevels& l)
      : levels_(levels),
        top_(levels - 1),
        grey_black_((100 - l.black) * (levels - 1) / 100),
        grey_white_((100 - l.white) * (levels - 1) / 100) {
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
      value_[g] = static_cast<uint8_t>((100 - adjusted) * top_ / 100);
    }
  }

  int top() const { return top_; }
  // The value a pixel of grey value g is written back as (0..top).
  uint8_t ValueOf(int g) const { return value_[g]; }
  bool IsDot(int value) const { return value <= levels_ / 2; }

  Shares SharesOf(int value) const {
    Shares s;
    if (grey_black_ < value && value < grey_white_) {
      const int error = value - (IsDot(value) ? grey_black_ : grey_white_);
      s.right = Share(7, error, levels_);
      s.below_left = Share(3, error, levels_);
      s.below = Share(5, error, levels_);
      s.below_right = Share(1, error, levels_);
    }
    return s;
  }

 private:
  int levels_;
  int top_;
  int grey_black_;
  int grey_white_;
  std::array<uint8_t, 256> value_{};
};

// A neighbour takes its share unless it is pure white (or beyond).
inline int Receive(int neighbour, int share, int top) {
  return neighbour < top ? std::clamp(neighbour + share, 0, top) : neighbour;
}

// Writes the dot bits of a row of written-back values: a dot where a value
// is at most `half`.
void DotsAtOrBelow(const uint8_t* values, int32_t width, int half, uint8_t* dots) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(static_cast<char>(half));
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + x));
    const __m128i at_most = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), limit);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(at_most));  // bit i: pixel x + i
    dots[x / 8] |= kReversedBits[mask & 0xFF];
    dots[x / 8 + 1] |= kReversedBits[mask >> 8];
  }
#endif
  for (; x < width; ++x) {
    if (values[x] <= half) dots[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
}

// The general form: one pixel after the other, pushing shares into the
// neighbours as it goes. Used when grey values or levels exceed 7 bits.
template <bool kHasNextRow>
void DiffuseRow(uint8_t* row, uint8_t* next, int32_t width, const DiffusionRules& rules,
                const std::array<Shares, 256>& shares) {
  const int top = rules.top();
  int g = row[0];
  int below_previous = 0;                      // next[x - 1]
  int below_here = kHasNextRow ? next[0] : 0;  // next[x]
  for (int32_t x = 0; x < width; ++x) {
    const int value = rules.ValueOf(g);
    const Shares& s = shares[value];
    row[x] = static_cast<uint8_t>(value);
    const bool has_right = x + 1 < width;
    if (has_right) g = Receive(row[x + 1], s.right, top);
    if constexpr (kHasNextRow) {
      if (x > 0) {
        below_previous = Receive(below_previous, s.below_left, top);
        next[x - 1] = static_cast<uint8_t>(below_previous);
      }
      below_here = Receive(below_here, s.below, top);
      if (has_right) {
        below_previous = below_here;
        below_here = Receive(next[x + 1], s.below_right, top);
      } else {
        next[x] = static_cast<uint8_t>(below_here);
      }
    }
  }
}

void RenderCorrectionGeneral(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                             int32_t width, int32_t height, const DiffusionRules& rules) {
  std::array<Shares, 256> shares;
  for (int value = 0; value < 256; ++value) shares[value] = rules.SharesOf(value);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = grey + static_cast<size_t>(y) * grey_pitch;
    if (y + 1 < height) {
      DiffuseRow<true>(row, row + grey_pitch, width, rules, shares);
    } else {
      DiffuseRow<false>(row, nullptr, width, rules, shares);
    }
    DotsAtOrBelow(row, width, levels / 2, dots + static_cast<size_t>(y) * dot_pitch);
  }
}

// The fast form, for grey values and levels below 128, which is every page
// of the rendering plug-in and every image print. Instead of pushing shares
// forward, each pixel pulls them in the order the general form would have
// delivered them: from the three pixels above (below-right, below,
// below-left shares) and then from the pixel to its left. Every step is one
// lookup in a table made for the levels in use, and two rows are rendered
// at once, the lower one pixel behind, so that the two chains of lookups
// overlap. A missing neighbour (at the edges, above the first row) is the
// index kNoSource, whose share is nothing.
constexpr int kFastValues = 128;
constexpr int kNoSource = kFastValues;

struct FastDiffusionTables {
  int levels = 0;
  EngineLevels key{};
  // [source value][receiver] -> the receiver after the source's share.
  std::array<uint8_t, (kFastValues + 1) * kFastValues> below_right, below, below_left;
  // [receiver][value of the pixel to the left] -> the value the pixel is written back as.
  std::array<uint8_t, kFastValues * 256> right;

  bool Matches(int l, const EngineLevels& e) const {
    return levels == l && key.black == e.black && key.white == e.white && key.brightness == e.brightness &&
           key.contrast == e.contrast;
  }

  void Fill(int l, const EngineLevels& e, const DiffusionRules& rules) {
    levels = l;
    key = e;
    const int top = rules.top();
    for (int source = 0; source <= kNoSource; ++source) {
      const Shares s = source == kNoSource ? Shares{} : rules.SharesOf(source);
      for (int n = 0; n < kFastValues; ++n) {
        const size_t at = static_cast<size_t>(source) * kFastValues + static_cast<size_t>(n);
        below_right[at] = static_cast<uint8_t>(Receive(n, s.below_right, top));
        below[at] = static_cast<uint8_t>(Receive(n, s.below, top));
        below_left[at] = static_cast<uint8_t>(Receive(n, s.below_left, top));
        right[static_cast<size_t>(n) * 256 + static_cast<size_t>(source)] =
            rules.ValueOf(Receive(n, s.right, top));
      }
    }
  }
};

// The tables of the levels last used on this thread: the pages of a job share them.
thread_local std::unique_ptr<FastDiffusionTables> t_fast_tables;

// One pixel: `above` points at the written-back values of the row above,
// padded, so that above[0..2] are the columns x - 1, x, x + 1.
inline int FastPixel(const FastDiffusionTables& t, int original, const uint8_t* above, int left) {
  int n = t.below_right[static_cast<size_t>(above[0]) * kFastValues + static_cast<size_t>(original)];
  n = t.below[static_cast<size_t>(above[1]) * kFastValues + static_cast<size_t>(n)];
  n = t.below_left[static_cast<size_t>(above[2]) * kFastValues + static_cast<size_t>(n)];
  return t.right[static_cast<size_t>(n) * 256 + static_cast<size_t>(left)];
}

// Renders row a below the values `above`, and row b (when given) below row
// a. Written-back values go to the padded rows out_a and out_b (column x at
// index x + 1; both ends hold kNoSource).
void FastRows(const FastDiffusionTables& t, const uint8_t* above, const uint8_t* row_a, uint8_t* out_a,
              const uint8_t* row_b, uint8_t* out_b, int32_t width) {
  int left_a = kNoSource;
  left_a = out_a[1] = static_cast<uint8_t>(FastPixel(t, row_a[0], above, left_a));
  if (row_b == nullptr) {
    for (int32_t x = 1; x < width; ++x) {
      left_a = out_a[x + 1] = static_cast<uint8_t>(FastPixel(t, row_a[x], above + x, left_a));
    }
    return;
  }
  int left_b = kNoSource;
  for (int32_t x = 1; x < width; ++x) {
    left_a = out_a[x + 1] = static_cast<uint8_t>(FastPixel(t, row_a[x], above + x, left_a));
    left_b = out_b[x] = static_cast<uint8_t>(FastPixel(t, row_b[x - 1], out_a + x - 1, left_b));
  }
  out_b[width] = static_cast<uint8_t>(FastPixel(t, row_b[width - 1], out_a + width - 1, left_b));
}

TWL_VECTOR_KERNEL
uint8_t LargestValue(const uint8_t* __restrict row, int32_t width) {
  uint8_t largest = 0;
  for (int32_t x = 0; x < width; ++x) largest = std::max(largest, row[x]);
  return largest;
}

bool FitsFastTables(const uint8_t* grey, size_t grey_pitch, int levels, int32_t width, int32_t height) {
  if (levels > kFastValues) return false;
  for (int32_t y = 0; y < height; ++y) {
    if (LargestValue(grey + static_cast<size_t>(y) * grey_pitch, width) >= kFastValues) return false;
  }
  return true;
}

void RenderCorrectionFast(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                          int32_t width, int32_t height, const EngineLevels& l, const DiffusionRules& rules) {
  if (!t_fast_tables) t_fast_tables = std::make_unique<FastDiffusionTables>();
  FastDiffusionTables& tables = *t_fast_tables;
  if (!tables.Matches(levels, l)) tables.Fill(levels, l, rules);

  const size_t padded = static_cast<size_t>(width) + 2;
  std::vector<uint8_t> buffers(3 * padded, static_cast<uint8_t>(kNoSource));
  uint8_t* above = buffers.data();  // nothing above the first row
  uint8_t* out_a = above + padded;
  uint8_t* out_b = out_a + padded;
  const int half = levels / 2;
  for (int32_t y = 0; y < height; y += 2) {
    uint8_t* row_a = grey + static_cast<size_t>(y) * grey_pitch;
    uint8_t* row_b = y + 1 < height ? row_a + grey_pitch : nullptr;
    FastRows(tables, above, row_a, out_a, row_b, out_b, width);
    std::memcpy(row_a, out_a + 1, static_cast<size_t>(width));
    DotsAtOrBelow(row_a, width, half, dots + static_cast<size_t>(y) * dot_pitch);
    if (row_b != nullptr) {
      std::memcpy(row_b, out_b + 1, static_cast<size_t>(width));
      DotsAtOrBelow(row_b, width, half, dots + static_cast<size_t>(y + 1) * dot_pitch);
    }
    // Row b's values lie above the next pair.
    std::swap(above, out_b);
  }
}

#if defined(TWL_WIDE_KERNELS)
// The wide form, on processors with 512-bit byte permutes: each of the 64
// bytes of a vector is one row of a band of 64 rows, and the vector steps
// along the rows with each row two pixels behind the one above it, so that
// every share a pixel pulls was made in an earlier step. The shares and the
// written-back values come from 128-entry tables held in registers. The band
// is turned into that skewed order before and back after.
constexpr int kBandRows = 64;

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

// Each byte of n takes its share unless it is pure white (or beyond).
TWL_WIDE_TARGET inline __m512i ReceiveWide(__m512i n, __m512i share, __m512i top) {
  const __m512i sum = _mm512_adds_epi8(n, share);
  const __m512i clamped = _mm512_min_epi8(_mm512_max_epi8(sum, _mm512_setzero_si512()), top);
  return _mm512_mask_mov_epi8(n, _mm512_cmplt_epi8_mask(n, top), clamped);
}

// Rows first .. first + rows - 1 of the band are active at `step` where
// their column step - 2r lies within the row.
inline __mmask64 ActiveRows(int64_t step, int32_t width, int rows) {
  const int64_t highest = std::min<int64_t>(step / 2, rows - 1);
  const int64_t lowest = step >= width ? (step - width) / 2 + 1 : 0;
  if (step < 0 || lowest > highest) return 0;
  const uint64_t upto = highest == 63 ? ~uint64_t{0} : (uint64_t{1} << (highest + 1)) - 1;
  return upto & ~((uint64_t{1} << lowest) - 1);
}

struct WideTables {
  std::array<int8_t, 128> below_right, below, below_left, right, value;
};

// Moves the values a step made one lane down, to lie above the next row;
// lane 0 gets the value of the row above the band, column step + 2.
struct ShiftIn {
  const uint8_t* above;  // null for the first band
  int32_t width;
  __m512i order;

  TWL_WIDE_TARGET void operator()(__m512i made, __mmask64 made_active, int64_t step, __m512i& out,
                                  __mmask64& out_active) const {
    const int64_t column = step + 2;
    const bool from_above = above != nullptr && column >= 0 && column < width;
    const __m512i incoming = _mm512_set1_epi8(static_cast<char>(from_above ? above[column] : 0));
    out = _mm512_permutex2var_epi8(made, order, incoming);
    out_active = (made_active << 1) | (from_above ? 1u : 0u);
  }
};

TWL_WIDE_TARGET
void RenderBandWide(const WideTables& tables, int top_value, const uint8_t* above, uint8_t* band, size_t grey_pitch,
                    int rows, int32_t width, uint8_t* skewed) {
  const int64_t steps = int64_t{width} + 2 * (rows - 1);
  // Into skewed order: step x, lane r holds column x - 2r of row r.
  for (int r = 0; r < rows; ++r) {
    const uint8_t* row = band + static_cast<size_t>(r) * grey_pitch;
    uint8_t* column = skewed + static_cast<size_t>(2 * r) * kBandRows + static_cast<size_t>(r);
    for (int32_t c = 0; c < width; ++c) column[static_cast<size_t>(c) * kBandRows] = row[c];
  }

  const WideTable below_right = LoadWideTable(tables.below_right.data());
  const WideTable below = LoadWideTable(tables.below.data());
  const WideTable below_left = LoadWideTable(tables.below_left.data());
  const WideTable right = LoadWideTable(tables.right.data());
  const WideTable value = LoadWideTable(tables.value.data());
  const __m512i top = _mm512_set1_epi8(static_cast<char>(top_value));
  // Lane r takes lane r - 1; lane 0 takes the first byte of the second source.
  alignas(64) uint8_t shift_order[64];
  shift_order[0] = 64;
  for (int i = 1; i < 64; ++i) shift_order[i] = static_cast<uint8_t>(i - 1);
  const __m512i shift = _mm512_load_si512(shift_order);

  // The values above each lane, as made 1, 2 and 3 steps ago, and which
  // lanes of them exist; lane 0 takes them from the row above the band.
  const ShiftIn shifted{above, width, shift};
  __m512i up3, up2, up1, made = _mm512_setzero_si512();
  __mmask64 up3_active, up2_active, up1_active, made_active = 0;
  shifted(made, 0, -3, up3, up3_active);
  shifted(made, 0, -2, up2, up2_active);
  shifted(made, 0, -1, up1, up1_active);
  for (int64_t x = 0; x < steps; ++x) {
    uint8_t* cell = skewed + static_cast<size_t>(x) * kBandRows;
    __m512i n = _mm512_loadu_si512(cell);
    n = ReceiveWide(n, LookUp(below_right, up3_active, up3), top);
    n = ReceiveWide(n, LookUp(below, up2_active, up2), top);
    n = ReceiveWide(n, LookUp(below_left, up1_active, up1), top);
    n = ReceiveWide(n, LookUp(right, made_active, made), top);
    made = LookUp(value, ~__mmask64{0}, n);
    made_active = ActiveRows(x, width, rows);
    _mm512_storeu_si512(cell, made);
    up3 = up2;
    up3_active = up2_active;
    up2 = up1;
    up2_active = up1_active;
    shifted(made, made_active, x, up1, up1_active);
  }

  // Back into rows.
  for (int r = 0; r < rows; ++r) {
    uint8_t* row = band + static_cast<size_t>(r) * grey_pitch;
    const uint8_t* column = skewed + static_cast<size_t>(2 * r) * kBandRows + static_cast<size_t>(r);
    for (int32_t c = 0; c < width; ++c) row[c] = column[static_cast<size_t>(c) * kBandRows];
  }
}

void RenderCorrectionWide(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                          int32_t width, int32_t height, const DiffusionRules& rules) {
  WideTables tables;
  for (int i = 0; i < kFastValues; ++i) {
    const Shares s = rules.SharesOf(i);
    tables.below_right[i] = static_cast<int8_t>(s.below_right);
    tables.below[i] = static_cast<int8_t>(s.below);
    tables.below_left[i] = static_cast<int8_t>(s.below_left);
    tables.right[i] = static_cast<int8_t>(s.right);
    tables.value[i] = static_cast<int8_t>(rules.ValueOf(i));
  }
  const size_t steps = static_cast<size_t>(width) + 2 * (kBandRows - 1);
  std::vector<uint8_t> skewed(steps * kBandRows);
  const int half = levels / 2;
  for (int32_t y = 0; y < height; y += kBandRows) {
    const int rows = static_cast<int>(std::min<int32_t>(kBandRows, height - y));
    uint8_t* band = grey + static_cast<size_t>(y) * grey_pitch;
    const uint8_t* above = y > 0 ? band - grey_pitch : nullptr;
    RenderBandWide(tables, rules.top(), above, band, grey_pitch, rows, width, skewed.data());
    for (int r = 0; r < rows; ++r) {
      DotsAtOrBelow(band + static_cast<size_t>(r) * grey_pitch, width, half,
                    dots + static_cast<size_t>(y + r) * dot_pitch);
    }
  }
}

#endif

void RenderCorrection(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                      int32_t width, int32_t height, const EngineLevels& l) {
  const DiffusionRules rules(levels, l);
  if (!FitsFastTables(grey, grey_pitch, levels, width, height)) {
    RenderCorrectionGeneral(grey, grey_pitch, levels, dots, dot_pitch, width, height, rules);
    return;
  }
#if defined(TWL_WIDE_KERNELS)
  if (UseWideKernels()) {
    RenderCorrectionWide(grey, grey_pitch, levels, dots, dot_pitch, width, height, rules);
    return;
  }
#endif
  RenderCorrectionFast(grey, grey_pitch, levels, dots, dot_pitch, width, height, l, rules);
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

// The thread's generator, drawn a block at a time: sixteen interleaved runs
// of the generator, each stepping sixteen states at once, make the same
// states in the same order without one long chain of multiplies.
class RandomValues {
 public:
  static constexpr size_t kSize = 4096;

  explicit RandomValues(uint32_t state) : before_(state) { Fill(); }

  // Makes at least `count` (at most kSize) values ready to be taken in a row.
  void Reserve(size_t count) {
    if (kSize - next_ < count) {
      before_ = state();
      Fill();
    }
  }
  const uint16_t* values() const { return values_.data() + next_; }
  void Take(size_t count) { next_ += count; }
  // The generator's state after the values taken so far.
  uint32_t state() const { return next_ == 0 ? before_ : states_[next_ - 1]; }

 private:
  static constexpr uint32_t kMultiplier = 214013u;
  static constexpr uint32_t kIncrement = 2531011u;
  // Sixteen steps of the generator at once: state * kJumpMultiplier + kJumpIncrement.
  static constexpr size_t kRuns = 16;
  static constexpr uint32_t kJumpMultiplier = [] {
    uint32_t m = 1;
    for (size_t i = 0; i < kRuns; ++i) m *= kMultiplier;
    return m;
  }();
  static constexpr uint32_t kJumpIncrement = [] {
    uint32_t c = 0;
    for (size_t i = 0; i < kRuns; ++i) c = c * kMultiplier + kIncrement;
    return c;
  }();

  void Fill() {
    FillStates(before_, states_.data(), values_.data());
    next_ = 0;
  }

  TWL_VECTOR_KERNEL
  static void FillStates(uint32_t before, uint32_t* __restrict states, uint16_t* __restrict values) {
    uint32_t s = before;
    for (size_t i = 0; i < kRuns; ++i) states[i] = s = s * kMultiplier + kIncrement;
    for (size_t i = kRuns; i < kSize; ++i) states[i] = states[i - kRuns] * kJumpMultiplier + kJumpIncrement;
    for (size_t i = 0; i < kSize; ++i) values[i] = static_cast<uint16_t>((states[i] >> 16) & 0x7FFF);
  }

  uint32_t before_;
  size_t next_ = 0;
  std::array<uint32_t, kSize> states_;
  std::array<uint16_t, kSize> values_;
};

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

// Thirty-two pixels a step: each pixel's threshold from a 128-entry table
// (0 never a dot, 0xFFFF always, else drawn against), and the random values
// spread onto the pixels that draw, in order.
TWL_WIDE_TARGET
size_t RandomRowWide(const uint8_t* row, int32_t width, const uint16_t* thresholds, const uint16_t* values,
                     uint8_t* dot_row) {
  const __m512i t0 = _mm512_loadu_si512(thresholds);
  const __m512i t1 = _mm512_loadu_si512(thresholds + 32);
  const __m512i t2 = _mm512_loadu_si512(thresholds + 64);
  const __m512i t3 = _mm512_loadu_si512(thresholds + 96);
  const __m512i none = _mm512_setzero_si512();
  const __m512i all = _mm512_set1_epi16(-1);
  const __m512i upper_half = _mm512_set1_epi16(64);
  size_t taken = 0;
  for (int32_t x = 0; x < width; x += 32) {
    const int count = static_cast<int>(std::min(32, width - x));
    const __mmask32 valid = count == 32 ? ~__mmask32{0} : (__mmask32{1} << count) - 1;
    const __m512i index = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(valid, row + x));
    const __m512i low = _mm512_permutex2var_epi16(t0, index, t1);
    const __m512i high = _mm512_permutex2var_epi16(t2, index, t3);
    const __m512i threshold = _mm512_mask_blend_epi16(_mm512_test_epi16_mask(index, upper_half), low, high);
    const __mmask32 draw =
        valid & _mm512_cmpneq_epi16_mask(threshold, none) & _mm512_cmpneq_epi16_mask(threshold, all);
    const __m512i drawn = _mm512_maskz_expandloadu_epi16(draw, values + taken);
    taken += static_cast<size_t>(__builtin_popcount(draw));
    const __mmask32 dot = _mm512_mask_cmplt_epu16_mask(valid, drawn, threshold);
    OrDotMask(dot_row + x / 8, dot, (count + 7) / 8);
  }
  return taken;
}
#endif

void RenderRandomized(const uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                      int32_t width, int32_t height, const EngineLevels& l) {
  // Per grey value: the threshold in the low 16 bits, bit 16 when a value is
  // drawn, bit 17 when the pixel is a dot without one.
  constexpr uint32_t kDrawBit = 1u << 16;
  constexpr uint32_t kAlwaysBit = 1u << 17;
  std::array<uint32_t, 256> table;
  for (int g = 0; g < 256; ++g) {
    const RandomEntry e = RandomEntryOf(Darkness(g, levels), l);
    table[g] = e.kind == RandomEntry::kDraw ? kDrawBit | e.threshold : e.kind == RandomEntry::kAlways ? kAlwaysBit : 0;
  }
  RandomValues random(t_random_state);
#if defined(TWL_WIDE_KERNELS)
  const bool wide = UseWideKernels() && FitsFastTables(grey, grey_pitch, levels, width, height);
  std::array<uint16_t, kFastValues> thresholds{};
  for (int g = 0; g < kFastValues; ++g) {
    const uint32_t e = table[g];
    thresholds[g] = (e & kDrawBit) != 0 ? static_cast<uint16_t>(e) : (e & kAlwaysBit) != 0 ? 0xFFFF : 0;
  }
#endif
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = grey + static_cast<size_t>(y) * grey_pitch;
    uint8_t* dot_row = dots + static_cast<size_t>(y) * dot_pitch;
    // Pieces of whole dot bytes, each taking at most one value a pixel.
    constexpr int32_t kPiece = static_cast<int32_t>(RandomValues::kSize);
    for (int32_t first = 0; first < width; first += kPiece) {
      const int32_t count = std::min(kPiece, width - first);
      random.Reserve(static_cast<size_t>(count));
      const uint16_t* values = random.values();
#if defined(TWL_WIDE_KERNELS)
      if (wide) {
        random.Take(RandomRowWide(row + first, count, thresholds.data(), values, dot_row + first / 8));
        continue;
      }
#endif
      size_t taken = 0;
      WriteDotRow(dot_row + first / 8, count, [&](int32_t x) -> unsigned {
        const uint32_t e = table[row[first + x]];
        const unsigned draw = (e >> 16) & 1u;
        const unsigned dot = ((e >> 17) & 1u) | (draw & static_cast<unsigned>(values[taken] < (e & 0xFFFF)));
        taken += draw;
        return dot;
      });
      random.Take(taken);
    }
  }
  t_random_state = random.state();
}

// ---------------------------------------------------------------------------
// Engine 2, form rendering.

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
    for (int32_t r = first + 1; r <= last; ++r) MinimumInto(columns, grey + static_cast<size_t>(r) * grey_pitch, width_);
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

  const int bytes = static_cast<int>(pixel_bytes);
  const auto top = static_cast<unsigned>(levels - 1);
  const ChannelAdjustments& a = adjustments;
  if (a.red == 0 && a.green == 0 && a.blue == 0) {
    for (int32_t y = 0; y < height; ++y) {
      GreyRowPlain(colour + static_cast<size_t>(y) * colour_pitch, bytes, grey + static_cast<size_t>(y) * grey_pitch,
                   width, top);
    }
  } else if (std::abs(int64_t{a.red}) <= kMaxVectorAdjustment && std::abs(int64_t{a.green}) <= kMaxVectorAdjustment &&
             std::abs(int64_t{a.blue}) <= kMaxVectorAdjustment) {
    for (int32_t y = 0; y < height; ++y) {
      GreyRowAdjusted(colour + static_cast<size_t>(y) * colour_pitch, bytes,
                      grey + static_cast<size_t>(y) * grey_pitch, width, top, a.red, a.green, a.blue);
    }
  } else {
    GreyRowsByTables(colour, colour_pitch, bytes, grey, grey_pitch, levels, width, height, a);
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
  const FormDecision d = PatternOf(v, engine_levels);
  return PatternHolds(d.group, x, y) != d.inverted;
}

uint16_t NextRandomValue() { return Draw(t_random_state); }

namespace testing {

void AllowWideKernels(bool allowed) { g_wide_kernels_allowed.store(allowed, std::memory_order_relaxed); }

bool WideKernelsInUse() {
  return UseWideKernels();
}

}  // namespace testing

}  // namespace twl::render
