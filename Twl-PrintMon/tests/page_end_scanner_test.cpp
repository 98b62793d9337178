// Page ends in a job's data, wherever the spooler cut it.
#include <gtest/gtest.h>

#include "Twl-PrintMon/tests/page_ends.h"

namespace twl::pm {
namespace {

using testing::PageEndsInPieces;
using Bytes = std::vector<uint8_t>;

// Each pair is a byte and how often it repeats, laid end to end: {{0, 10}, {0x0C, 1}} gives eleven
// bytes with the form feed at offset 10.
Bytes Stream(std::initializer_list<std::pair<uint8_t, size_t>> runs) {
  Bytes bytes;
  for (const auto& [byte, count] : runs) bytes.insert(bytes.end(), count, byte);
  return bytes;
}

TEST(PageEndScannerTest, FormFeedAfterTenNulsEndsAPageWhereverTheDataIsCut) {
  const struct {
    const char* name;
    Bytes data;
    std::vector<size_t> ends;
  } cases[] = {
      {"nine NULs", Stream({{0, 9}, {0x0C, 1}}), {}},
      {"ten NULs", Stream({{0, 10}, {0x0C, 1}}), {10}},
      {"a second form feed follows a run of none", Stream({{0, 10}, {0x0C, 2}}), {10}},
      {"two pages", Stream({{'A', 1}, {0, 12}, {0x0C, 1}, {'B', 3}, {0, 10}, {0x0C, 1}, {'C', 1}}), {13, 27}},
      {"another byte breaks the run", Stream({{0, 5}, {0x1B, 1}, {0, 5}, {0x0C, 1}}), {}},
      {"NULs after a page end count anew", Stream({{0, 10}, {0x0C, 1}, {0, 10}, {0x0C, 1}}), {10, 21}},
      {"no form feed", Stream({{0, 40}}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PageEndsInPieces(c.data, {}), c.ends);
    for (size_t a = 0; a <= c.data.size(); ++a) {
      EXPECT_EQ(PageEndsInPieces(c.data, {a}), c.ends) << "cut at " << a;
      // `b` is the length of the second piece, not an offset, so a + b must stay within the data
      // or PageEndsInPieces would drop that cut. At b = 0 an empty piece falls between two others
      // and must not break a run.
      for (size_t b = 0; a + b <= c.data.size(); ++b) {
        EXPECT_EQ(PageEndsInPieces(c.data, {a, b}), c.ends) << "cuts " << a << ", " << b;
      }
    }
  }
}

TEST(PageEndScannerTest, ResetForgetsTheRunOfTheLastJob) {
  PageEndScanner scanner;
  const Bytes nuls(10, 0);
  const Bytes form_feed{0x0C};
  // These ten NULs are enough for a form feed to end a page, so without the Reset the next call
  // would report an end at offset 0.
  EXPECT_FALSE(scanner.Next(nuls).has_value());
  scanner.Reset();
  EXPECT_FALSE(scanner.Next(form_feed).has_value());
}

}  // namespace
}  // namespace twl::pm
