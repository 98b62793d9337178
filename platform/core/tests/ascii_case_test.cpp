/*
 * Pins down case-blind comparison of narrow and UTF-16 text: which characters fold, how the order
 * comes out, and that prefix tests and map keys follow the same folding.
 */
#include "platform/core/ascii_case.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace platform {
namespace {

TEST(AsciiCase, EqualityFoldsOnlyAsciiLetters) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"TREVALO-DRIVER", "trevalo-driver", true},
      {"Quarnholt M-37", "QUARNHOLT m-37", true},
      {"", "", true},
      {"COM1", "COM1:", false},
      {"abc", "abd", false},
      {"@", "`", false},              // the neighbours of the letters do not fold
      {"[", "{", false},
      {"\xC9t\xE9", "\xE9T\xC9", false},  // code-page letters compare by value
  };
  for (const Case& c : cases) {
    // Equality and ordering are checked on the same pairs, since a map ordered by one must not
    // disagree with the other.
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(CompareIgnoreCase(c.a, c.b) == 0, c.equal) << c.a << " / " << c.b;
  }
  EXPECT_TRUE(EqualsIgnoreCase(u"Printer \u00E9", u"PRINTER \u00E9"));
  EXPECT_FALSE(EqualsIgnoreCase(u"\u00E9", u"\u00C9"));
}

TEST(AsciiCase, OrderFoldsToLowerCaseThenComparesBytes) {
  EXPECT_LT(CompareIgnoreCase("apple", "BANANA"), 0);
  EXPECT_GT(CompareIgnoreCase("Zeta", "alpha"), 0);
  EXPECT_LT(CompareIgnoreCase("ab", "ABC"), 0) << "a prefix sorts first";
  // This fixes the direction of folding: '_' is 0x5F, below 'b' (0x62) but above 'B' (0x42), so
  // folding to upper case would reverse the result.
  EXPECT_LT(CompareIgnoreCase("A_", "Ab"), 0) << "'_' sorts before the letters";
  // 0xE9 is 233 unsigned, above 'z' at 122; as a signed char it would be -23 and sort first.
  EXPECT_GT(CompareIgnoreCase("a\xE9", "az"), 0) << "bytes above 0x7F are unsigned";
  EXPECT_LT(CompareIgnoreCase(u"abc", u"ABD"), 0);
}

TEST(AsciiCase, PrefixAndMapLookup) {
  EXPECT_TRUE(StartsWithIgnoreCase("m37: Ticket 80 x 200", "M37:"));
  EXPECT_FALSE(StartsWithIgnoreCase("M3", "M37:"));
  EXPECT_TRUE(StartsWithIgnoreCase("anything", ""));

  std::map<std::string, int, LessIgnoreCase> printers{{"Ticket Printer", 1}, {"Other", 2}};
  // A string_view does not convert implicitly to std::string, so this compiles only if the
  // comparator allows lookup by other key types.
  EXPECT_EQ(printers.count(std::string_view("TICKET PRINTER")), 1u);
  EXPECT_FALSE(printers.emplace("other", 3).second) << "one entry per name";
}

}  // namespace
}  // namespace platform
