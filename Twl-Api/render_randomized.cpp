// Randomized rendering: a pixel between the levels is a dot when the next
// value of the thread's generator lies below its darkness's threshold.
#include "Twl-Api/render_kernels.h"

namespace twl::render {
namespace internal {
namespace {

// The random source of this thread: a linear congruential generator that
// starts at 1 on every thread.
thread_local uint32_t t_random_state = 1;

inline uint16_t Draw(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<uint16_t>((state >> 16) & 0x7FFF);
}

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

#if defined(TWL_WIDE_KERNELS)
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

}  // namespace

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

}  // namespace internal

using internal::Draw;
using internal::RandomEntry;
using internal::RandomEntryOf;
using internal::t_random_state;

bool RandomDot(int v, const EngineLevels& engine_levels) {
  const RandomEntry e = RandomEntryOf(v, engine_levels);
  if (e.kind != RandomEntry::kDraw) return e.kind == RandomEntry::kAlways;
  return Draw(t_random_state) < e.threshold;
}

uint16_t NextRandomValue() { return Draw(t_random_state); }

}  // namespace twl::render
