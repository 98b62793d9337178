// Escaping and reading of setting texts, as tables of input and result.
#include "Twl-ToolBox2/settings_text.h"

#include <gtest/gtest.h>

#include <array>

namespace twl::tb2 {
namespace {

// Feeds tables of texts to the setting-text helpers and compares what comes out with what is
// expected. The escaping tests go both ways, and one of them tries every short text over a small
// alphabet to show that writing and reading back loses nothing. The other tests pin down how
// numbers, booleans, hex bytes and key names are read or formed.
struct EscapeCase {
  const char* value;
  const char* stored;
};

TEST(ControlCharacterEscaping, StoresControlCharactersAsSequencesAndGuardsBackslashes) {
  // A backslash is doubled when the stored character after it is a backslash or a sequence letter,
  // so a backslash and a tab become three backslashes and a t. At the end of the text it stays
  // single, which is why two backslashes are stored as three.
  const EscapeCase cases[] = {
      {"plain", "plain"},
      {"a\nb", "a\\nb"},
      {"\b\t\f\r\n", "\\b\\t\\f\\r\\n"},
      // Paths keep every backslash; only one that could start a sequence is doubled.
      {"C:\\temp\\new\\file.txt", "C:\\\\temp\\\\new\\\\file.txt"},
      {"C:\\data\\out.prn", "C:\\data\\out.prn"},
      {"\\\\server\\share", "\\\\\\server\\share"},
      {"\\", "\\"},
      {"\\\\", "\\\\\\"},
      {"\\\t", "\\\\\\t"},
      {"ends with \\n literally", "ends with \\\\n literally"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(EscapeControlCharacters(c.value), c.stored) << c.value;
    EXPECT_EQ(UnescapeControlCharacters(c.stored), c.value) << c.stored;
  }
}

TEST(ControlCharacterEscaping, TextsOfOlderFilesReadAsBefore) {
  // The fields swap roles here: value is the text in the file, stored is what reading must give. A
  // double backslash before s stays double.
  const EscapeCase cases[] = {
      {"\\\\server\\share", "\\\\server\\share"},  // stored by an older version as it was
      {"C:\\data", "C:\\data"},
      {"a\\nb", "a\nb"},
      {"trailing\\", "trailing\\"},
      {"\\x1B", "\\x1B"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(UnescapeControlCharacters(c.value), c.stored) << c.value;
}

TEST(ControlCharacterEscaping, EveryShortTextOfBackslashesLettersAndControlsRoundTrips) {
  const std::array<char, 6> alphabet = {'\\', 'n', 't', '\n', '\t', 'x'};
  for (int length = 0; length <= 5; ++length) {
    int combinations = 1;
    for (int i = 0; i < length; ++i) combinations *= static_cast<int>(alphabet.size());
    for (int n = 0; n < combinations; ++n) {
      std::string text;
      // Reads n as a base 6 number, lowest digit first, one digit per character. With length 2, n
      // = 6 gives digits 0 and 1: a backslash and an n, easily mistaken for a line feed.
      for (int i = 0, rest = n; i < length; ++i, rest /= static_cast<int>(alphabet.size())) {
        text += alphabet[static_cast<size_t>(rest) % alphabet.size()];
      }
      ASSERT_EQ(UnescapeControlCharacters(EscapeControlCharacters(text)), text);
    }
  }
}

TEST(EntityEscaping, FiveCharactersAmpersandFirstAndBackInOrder) {
  EXPECT_EQ(EscapeEntities("a&b<c>\"d\"'e'"), "a&amp;b&lt;c&gt;&quot;d&quot;&apos;e&apos;");
  EXPECT_EQ(UnescapeEntities("a&amp;b&lt;c&gt;&quot;d&quot;&apos;e&apos;"), "a&b<c>\"d\"'e'");
  // A value that looks like an entity itself survives the round trip.
  EXPECT_EQ(UnescapeEntities(EscapeEntities("&lt;")), "&lt;");
  EXPECT_EQ(UnescapeEntities(EscapeEntities("&amp;amp;")), "&amp;amp;");
}

TEST(SettingNumbers, ReadAsTheCLibraryReadsThemWithBaseZero) {
  struct Case {
    const char* text;
    uint32_t unsigned_value;
    int32_t signed_value;
  };
  // Negative texts wrap for the unsigned reader, so -2147483649 gives 2^32 - 2147483649 =
  // 0x7FFFFFFF, while the signed reader stops at INT32_MIN.
  const Case cases[] = {
      {"130", 130, 130},
      {"300", 300, 300},
      {"0x1F", 31, 31},
      {"017", 15, 15},
      {"abc", 0, 0},
      {"", 0, 0},
      {"  42xyz", 42, 42},
      {"-1", 0xFFFFFFFFu, -1},
      {"+7", 7, 7},
      {"- 7", 0, 0},
      {"4294967295", 0xFFFFFFFFu, INT32_MAX},
      {"4294967296", 0xFFFFFFFFu, INT32_MAX},
      {"-2147483648", 0x80000000u, INT32_MIN},
      {"-2147483649", 0x7FFFFFFFu, INT32_MIN},
      {"99999999999999999999999", 0xFFFFFFFFu, INT32_MAX},
      {"0x", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadUnsigned32(c.text), c.unsigned_value) << c.text;
    EXPECT_EQ(ReadSigned32(c.text), c.signed_value) << c.text;
  }
  EXPECT_EQ(ReadUnsigned32("300") & 0xFF, 44u);
}

TEST(SettingBooleans, TrueInAnyCaseElseFalse) {
  EXPECT_TRUE(ReadBoolean("true"));
  EXPECT_TRUE(ReadBoolean("TRUE"));
  EXPECT_TRUE(ReadBoolean("tRuE"));
  EXPECT_FALSE(ReadBoolean("yes"));
  EXPECT_FALSE(ReadBoolean("true "));
  EXPECT_FALSE(ReadBoolean("1"));
}

TEST(SettingHex, UpperCaseDigitsAndTheDigitRuleOnReading) {
  const uint8_t bytes[] = {0x00, 0x1F, 0xA5, 0xFF};
  EXPECT_EQ(HexText(bytes), "001FA5FF");
  std::array<uint8_t, 4> out{};
  ASSERT_TRUE(DecodeHexText("001FA5FF", out));
  EXPECT_EQ(out, (std::array<uint8_t, 4>{0x00, 0x1F, 0xA5, 0xFF}));
  // Lower-case letters follow the rule too: 'a' counts as 97 - 55 = 42.
  std::array<uint8_t, 1> one{};
  ASSERT_TRUE(DecodeHexText("0a", one));
  EXPECT_EQ(one[0], 42);
  // Three digits cannot fill two bytes, so decoding fails and must leave 7 and 8 in place.
  std::array<uint8_t, 2> keep{7, 8};
  EXPECT_FALSE(DecodeHexText("ABC", keep));
  EXPECT_EQ(keep, (std::array<uint8_t, 2>{7, 8}));
}

// Two blanks in a row give two underscores; they are not merged.
TEST(SettingNames, BlanksBecomeUnderscores) { EXPECT_EQ(ElementNameOfKey("Print Speed  x"), "Print_Speed__x"); }

}  // namespace
}  // namespace twl::tb2
