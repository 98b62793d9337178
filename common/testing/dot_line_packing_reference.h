// The run-length packing of a dot line spelled out byte by byte, as the
// packing rules read: the oracle that the package's fast packer is checked
// against, and what the simulated printer's tests send. Test code only.
//
// Pure function, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace twl::pcl::testing {

// The packed payload of `r`: literals of up to 127 bytes, runs of 2..127
// equal bytes.
inline std::vector<uint8_t> PackDotLineStepByStep(std::span<const uint8_t> r) {
  std::vector<uint8_t> out;
  const size_t n = r.size();
  size_t e = 0;
  while (e < n) {
    size_t p = e;
    size_t a = 0;
    while (p - e < 127 && a < 127) {
      if (p > e) {
        if (r[p] == r[p - 1]) {
          a = a == 0 ? 2 : a + 1;
        } else if (a > 0) {
          break;
        }
      }
      if (++p == n) break;
    }
    if (a < 2) a = 0;
    if (p - a > e) {
      out.push_back(static_cast<uint8_t>(p - a - e));
      out.insert(out.end(), r.begin() + static_cast<std::ptrdiff_t>(e), r.begin() + static_cast<std::ptrdiff_t>(p - a));
      e = p - a;
    }
    if (a > 0) {
      out.push_back(static_cast<uint8_t>(0x80 | a));
      out.push_back(r[e]);
      e += a;
    }
  }
  return out;
}

}  // namespace twl::pcl::testing
