#include "Twl-ToolBox/dot_line_packing.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/printer_command_language.h"

namespace twl::tb {

namespace {

// Rows up to this long are packed from a bit set of equal neighbours.
constexpr size_t kBitSetRowLimit = 256;

// Bit i is set when row[i] equals row[i - 1] (bit 0 is never set).
class EqualNeighbours {
 public:
  explicit EqualNeighbours(std::span<const uint8_t> row) {
    const size_t n = row.size();
    size_t i = 1;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data() + i));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data() + i - 1));
      const auto mask = static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, before))));
      words_[i >> 6] |= mask << (i & 63);
      if ((i & 63) > 48) words_[(i >> 6) + 1] |= mask >> (64 - (i & 63));
    }
#endif
    for (; i < n; ++i) {
      if (row[i] == row[i - 1]) words_[i >> 6] |= uint64_t{1} << (i & 63);
    }
  }

  // The first index in [from, end) whose bit is `set`, or end.
  size_t Find(size_t from, size_t end, bool set) const {
    while (from < end) {
      uint64_t word = words_[from >> 6];
      if (!set) word = ~word;
      word >>= from & 63;
      if (word != 0) return std::min(end, from + static_cast<size_t>(std::countr_zero(word)));
      from = (from | 63) + 1;
    }
    return end;
  }

 private:
  std::array<uint64_t, kBitSetRowLimit / 64 + 1> words_{};
};

void PutLiteral(std::span<const uint8_t> row, size_t first, size_t count, std::span<uint8_t> payload, size_t& out) {
  payload[out++] = static_cast<uint8_t>(count);
  std::copy_n(row.begin() + static_cast<std::ptrdiff_t>(first), count,
              payload.begin() + static_cast<std::ptrdiff_t>(out));
  out += count;
}

void PutRun(uint8_t byte, size_t count, std::span<uint8_t> payload, size_t& out) {
  payload[out++] = static_cast<uint8_t>(pcl::kPackedRunFlag | count);
  payload[out++] = byte;
}

// The packing scan one byte at a time: each stretch of at most 127 bytes
// ends with at most one run, which a byte that differs after it ends.
size_t PackByScanning(std::span<const uint8_t> row, std::span<uint8_t> payload) {
  const size_t n = row.size();
  size_t out = 0;
  size_t e = 0;  // first row byte not yet packed
  while (e < n) {
    // `run` counts the equal bytes that end at p - 1.
    size_t p = e;
    size_t run = 0;
    while (p - e < pcl::kPackedItemMax && run < pcl::kPackedItemMax) {
      if (p > e) {
        if (row[p] == row[p - 1]) {
          run = run == 0 ? 2 : run + 1;
        } else if (run > 0) {
          break;
        }
      }
      if (++p == n) break;
    }
    if (run < 2) run = 0;
    const size_t literal = p - run - e;
    if (literal > 0) PutLiteral(row, e, literal, payload, out);
    e += literal;
    if (run > 0) {
      PutRun(row[e], run, payload, out);
      e += run;
    }
  }
  return out;
}

}  // namespace

size_t PackDotLine(std::span<const uint8_t> row, std::span<uint8_t> payload) {
  const size_t n = row.size();
  if (payload.size() < 2 * n) return 0;
  if (n > kBitSetRowLimit) return PackByScanning(row, payload);
  // The same stretches as the scan, found by jumping: a stretch from e holds
  // a run when an equal pair (q - 1, q) begins within its first 127 bytes;
  // the run then lasts until a byte differs (f), the stretch reaches 127
  // bytes, or the run does.
  const EqualNeighbours equal(row);
  size_t out = 0;
  size_t e = 0;
  while (e < n) {
    const size_t limit = std::min(n, e + pcl::kPackedItemMax);
    const size_t q = equal.Find(e + 1, limit, true);
    if (q == limit) {
      PutLiteral(row, e, limit - e, payload, out);
      e = limit;
      continue;
    }
    const size_t f = equal.Find(q + 1, n, false);
    const size_t p = std::min({f, e + pcl::kPackedItemMax, q - 1 + pcl::kPackedItemMax});
    if (q - 1 > e) PutLiteral(row, e, q - 1 - e, payload, out);
    PutRun(row[q], p - (q - 1), payload, out);
    e = p;
  }
  return out;
}

size_t BuildDotLineCommand(std::span<const uint8_t> row, std::span<uint8_t> out) {
  const size_t n = row.size();
  if (n == 0 || n > pcl::kMaxDotLineBytes || out.size() < DotLineBufferSize(n)) return 0;
  // Packed aside, so that the caller's buffer receives only the form it gets.
  std::array<uint8_t, 2 * pcl::kMaxDotLineBytes> packed;
  const size_t packed_length = PackDotLine(row, std::span<uint8_t>(packed.data(), 2 * n));
  const bool use_packed = packed_length < n;
  out[0] = pcl::kEsc;
  out[1] = pcl::kFamilyPrintControl;
  out[2] = use_packed ? pcl::kPcPackedDotLine : pcl::kPcDotLine;
  out[3] = static_cast<uint8_t>(use_packed ? packed_length : n);
  const auto payload = out.begin() + pcl::kPrintControlHeadBytes;
  if (use_packed) {
    std::copy_n(packed.begin(), packed_length, payload);
    return pcl::kPrintControlHeadBytes + packed_length;
  }
  std::copy(row.begin(), row.end(), payload);
  return pcl::kPrintControlHeadBytes + n;
}

}  // namespace twl::tb
