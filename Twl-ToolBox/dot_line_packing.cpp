#include "Twl-ToolBox/dot_line_packing.h"

#include <algorithm>
#include <array>

#include "common/printer_command_language.h"

namespace twl::tb {

size_t PackDotLine(std::span<const uint8_t> row, std::span<uint8_t> payload) {
  const size_t n = row.size();
  if (payload.size() < 2 * n) return 0;
  size_t out = 0;
  size_t e = 0;  // first row byte not yet packed
  while (e < n) {
    // Scan one stretch of at most 127 bytes that ends with at most one run;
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
    if (literal > 0) {
      payload[out++] = static_cast<uint8_t>(literal);
      std::copy_n(row.begin() + static_cast<std::ptrdiff_t>(e), literal,
                  payload.begin() + static_cast<std::ptrdiff_t>(out));
      out += literal;
      e += literal;
    }
    if (run > 0) {
      payload[out++] = static_cast<uint8_t>(pcl::kPackedRunFlag | run);
      payload[out++] = row[e];
      e += run;
    }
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
