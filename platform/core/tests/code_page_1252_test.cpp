/*
 * Checks the conversions between code page 1252, UTF-8 and UTF-16 in both directions. A table
 * fixes single characters, a sweep proves that no byte value is lost, and the remaining tests
 * settle what becomes of input that has no byte in the page or is malformed.
 */
#include "platform/core/code_page_1252.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// One byte and the UTF-16 unit it stands for; the same row is used for both directions.
struct ByteCase {
  uint8_t byte;
  char16_t unicode;
};

// The whole block the code page defines differently from Latin-1, with the
// five undefined bytes, plus the bytes the package writes in its texts.
constexpr ByteCase kByteCases[] = {
    {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026},
    {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039},
    {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018},
    {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
    {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9D, 0x009D},
    {0x9E, 0x017E}, {0x9F, 0x0178}, {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0xA0, 0x00A0},
    {0xAB, 0x00AB}, {0xB0, 0x00B0}, {0xB5, 0x00B5}, {0xB7, 0x00B7}, {0xBB, 0x00BB}, {0xF7, 0x00F7},
    {0xFF, 0x00FF},
};

TEST(CodePage1252, EachByteMapsToItsCharacterAndBack) {
  for (const ByteCase& c : kByteCases) {
    SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << int{c.byte});
    EXPECT_EQ(Cp1252ToUnicode(c.byte), c.unicode);
    EXPECT_EQ(UnicodeToCp1252(c.unicode), c.byte);
    // Built with an explicit length so that the row for byte 0x00 gives a string of one character
    // rather than an empty one.
    const std::string one(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp1252ToUtf16(one), std::u16string(1, c.unicode));
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(one)), one);
  }
}

TEST(CodePage1252, EveryByteRoundTripsThroughUtf8AndUtf16) {
  std::string all;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
  // The string holds a NUL at its start, so the conversions must go by length.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
}

TEST(CodePage1252, Utf8FormsOfTheTextsBytes) {
  // The literal is split because C is a hex digit and would otherwise be taken into the \xB0
  // escape.
  EXPECT_EQ(Cp1252ToUtf8("25\xB0" "C"), "25\xC2\xB0" "C");
  EXPECT_EQ(Cp1252ToUtf8("\x80 5"), "\xE2\x82\xAC 5");
  EXPECT_EQ(Cp1252ToUtf8("\x93quoted\x94"), "\xE2\x80\x9Cquoted\xE2\x80\x9D");
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xC2\x81");
}

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::string cp1252;
};

// The number of marks matters as well as their presence: a cut sequence or an encoded surrogate
// gives one, while the overlong NUL gives one for each of its two bytes. Valid text after a broken
// sequence must survive, as the x in "?x" does.
TEST(CodePage1252, CharactersWithoutASingleByteFormAndBrokenUtf8BecomeQuestionMarks) {
  const Utf8Case cases[] = {
      {"latin letter outside the page", "A\xC4\x80Z", "A?Z"},           // U+0100
      {"C1 control the page lacks", "\xC2\x80", "?"},                    // U+0080, not the euro sign
      {"character beyond the basic plane", "[\xF0\x9F\x98\x80]", "[?]"},  // U+1F600
      {"cut sequence at the end", "ab\xC3", "ab?"},
      {"cut sequence before ASCII", "\xE2\x82" "x", "?x"},
      {"stray continuation byte", "\x80" "a", "?a"},
      {"overlong NUL", "\xC0\x80", "??"},
      {"encoded surrogate", "\xED\xA0\x80", "?"},
      {"above the last code point", "\xF4\x90\x80\x80", "?"},
  };
  for (const Utf8Case& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.name;
}

TEST(CodePage1252, Utf16SurrogatesBecomeOneQuestionMarkEach) {
  // U+1F600 is the pair D83D DE00 in UTF-16, hence two marks here, whereas its four-byte UTF-8
  // form gives one.
  EXPECT_EQ(Utf16ToCp1252(u"a\U0001F600b"), "a?b");
  // The array ends in 0 because it is passed as a bare pointer, whose length is found from the
  // terminator.
  const char16_t lone_high[] = {u'x', 0xD83D, u'y', 0};
  EXPECT_EQ(Utf16ToCp1252(lone_high), "x?y");
  const char16_t lone_low[] = {0xDE00, 0};
  EXPECT_EQ(Utf16ToCp1252(lone_low), "?");
  EXPECT_EQ(Utf16ToCp1252(u"\u20AC\u0153\u0100"), "\x80\x9C?");
}

}  // namespace
}  // namespace platform
