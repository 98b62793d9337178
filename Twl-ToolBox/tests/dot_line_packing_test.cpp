// The packer finds its stretches by jumping over bit sets of equal
// neighbours; it must give exactly what the byte-by-byte scan of the packing
// rules gives, which this test spells out on its own.
#include "Twl-ToolBox/dot_line_packing.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace twl::tb {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes PackStepByStep(const Bytes& r) {
  Bytes out;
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

Bytes Pack(const Bytes& row) {
  Bytes payload(2 * row.size() + 1, 0xEE);
  payload.resize(PackDotLine(row, std::span(payload.data(), 2 * row.size())));
  return payload;
}

TEST(DotLinePackingRules, JumpingGivesTheScansItems) {
  std::mt19937 random(99);
  for (int round = 0; round < 20000; ++round) {
    // Lengths around every word and item limit, beyond the bit set too.
    const size_t n = round % 50 == 0 ? 257 + random() % 300 : 1 + random() % 256;
    Bytes row(n);
    size_t i = 0;
    while (i < n) {
      const size_t stretch = std::min<size_t>(n - i, 1 + random() % (round % 3 == 0 ? 200 : 20));
      const uint32_t kind = random() % 4;
      const auto fill = static_cast<uint8_t>(random());
      for (size_t k = 0; k < stretch; ++k, ++i) {
        row[i] = kind == 0 ? static_cast<uint8_t>(random()) : kind == 1 ? static_cast<uint8_t>(random() % 2) : fill;
      }
    }
    ASSERT_EQ(Pack(row), PackStepByStep(row)) << "round " << round << ", " << n << " bytes";
  }
}

TEST(DotLinePackingRules, LimitsOfRunsAndStretches) {
  const Bytes cases[] = {
      Bytes(1, 0),
      Bytes(2, 7),
      Bytes(127, 7),
      Bytes(128, 7),
      Bytes(254, 7),
      Bytes(255, 7),
      [] {  // an equal pair at the last place a stretch can see it
        Bytes b;
        for (int i = 0; i < 126; ++i) b.push_back(static_cast<uint8_t>(i));
        b.push_back(125);
        b.push_back(9);
        return b;
      }(),
      [] {  // one place later: the pair falls into the next stretch
        Bytes b;
        for (int i = 0; i < 127; ++i) b.push_back(static_cast<uint8_t>(i));
        b.push_back(126);
        return b;
      }(),
  };
  for (const Bytes& row : cases) EXPECT_EQ(Pack(row), PackStepByStep(row)) << row.size() << " bytes";
}

}  // namespace
}  // namespace twl::tb
