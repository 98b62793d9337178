/*
 * Chooses between wide and narrow kernels at run time and packs byte values into dot bits.
 * RenderForm takes its wide path when UseWideKernels accepts the processor and the test switch,
 * and FitsFastTables accepts the picture.
 */
#include "Twl-Api/render_kernels.h"

#include <atomic>

#include "Twl-Api/render_engines_testing.h"

namespace twl::render {
namespace internal {
namespace {

#if defined(TWL_WIDE_KERNELS)
bool ProcessorHasWideKernels() {
  // Asked once, then kept. These are the features named in TWL_WIDE_TARGET; such code can stop on
  // an illegal instruction where one is absent.
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                          __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
  return has;
}
#endif

std::atomic<bool> g_wide_kernels_allowed{true};

TWL_VECTOR_KERNEL
uint8_t LargestValue(const uint8_t* __restrict row, int32_t width) {
  uint8_t largest = 0;
  for (int32_t x = 0; x < width; ++x) largest = std::max(largest, row[x]);
  return largest;
}

}  // namespace

bool FitsFastTables(const uint8_t* grey, size_t grey_pitch, int levels, int32_t width, int32_t height) {
  if (levels > kFastValues) return false;
  // The wide table lookup uses the low seven bits of an index, so a value of 130 would read entry
  // 2; one such pixel rules out the whole picture.
  for (int32_t y = 0; y < height; ++y) {
    if (LargestValue(grey + static_cast<size_t>(y) * grey_pitch, width) >= kFastValues) return false;
  }
  return true;
}

bool UseWideKernels() {
#if defined(TWL_WIDE_KERNELS)
  return ProcessorHasWideKernels() && g_wide_kernels_allowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void DotsAtOrBelow(const uint8_t* values, int32_t width, int half, uint8_t* dots) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(static_cast<char>(half));
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + x));
    // SSE2 has no unsigned byte ordering test, so a value counts as at most the limit when the
    // larger of the two equals the limit.
    const __m128i at_most = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), limit);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(at_most));  // bit i: pixel x + i
    dots[x / 8] |= kReversedBits[mask & 0xFF];
    dots[x / 8 + 1] |= kReversedBits[mask >> 8];
  }
#endif
  // Takes the last 0 to 15 pixels, or the whole row without SSE2.
  for (; x < width; ++x) {
    if (values[x] <= half) dots[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
}

}  // namespace internal

namespace testing {

void AllowWideKernels(bool allowed) { internal::g_wide_kernels_allowed.store(allowed, std::memory_order_relaxed); }

bool WideKernelsInUse() { return internal::UseWideKernels(); }

}  // namespace testing
}  // namespace twl::render
