// Bounded copies and hex text through the library's exports.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Twl-ToolBox/twl_tb_ls.h"

namespace {

// The result is the number of bytes copied, the smaller of the buffer's size and the source's
// count: 4 and 10 give 4, 8 and 2 give 2. A null pointer, a size of 0 or a negative count gives 0.
TEST(MemCpy, CopiesTheSmallerCount) {
  const char source[] = "0123456789";
  char buffer[8];
  std::memset(buffer, '.', sizeof buffer);
  EXPECT_EQ(Twl_Tb_Ls_MemCpy(buffer, 4, source, 10), 4);
  // Bytes 4 to 7 still hold the dots of the fill, so nothing is written beyond the count, not even
  // a NUL.
  EXPECT_EQ(std::string(buffer, 8), "0123....");
  EXPECT_EQ(Twl_Tb_Ls_MemCpy(buffer, 8, source, 2), 2);
  EXPECT_EQ(Twl_Tb_Ls_MemCpy(nullptr, 8, source, 2), 0);
  EXPECT_EQ(Twl_Tb_Ls_MemCpy(buffer, 8, nullptr, 2), 0);
  EXPECT_EQ(Twl_Tb_Ls_MemCpy(buffer, 0, source, 2), 0);
  EXPECT_EQ(Twl_Tb_Ls_MemCpy(buffer, 8, source, -1), 0);
}

// One row of the tables for StrCpy and StrCat. A length of -1 takes the text up to its NUL, and a
// result above 0 counts the NUL as well as the characters.
struct CopyCase {
  const char* what;
  const char* start;  // the buffer's text before the call
  int size;
  const char* text;
  int length;
  int result;
  const char* after;
};

// The size includes the NUL, so five bytes hold "0123" and the result is 5. The result is 1 both
// for an empty text written and for a call that writes nothing (size 0 or a null pointer), so it
// does not tell the two apart.
TEST(StrCpy, TableOfCases) {
  const CopyCase cases[] = {
      {"ten characters into five", "", 5, "0123456789", -1, 5, "0123"},
      {"first three", "", 16, "0123456789", 3, 4, "012"},
      {"length beyond the text stops at its end", "", 16, "abc", 50, 4, "abc"},
      {"size one gives an empty text", "x", 1, "abc", -1, 1, ""},
      {"size zero writes nothing", "x", 0, "abc", -1, 1, "x"},
  };
  for (const CopyCase& c : cases) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, c.start);
    EXPECT_EQ(Twl_Tb_Ls_StrCpy(buffer, c.size, c.text, c.length), c.result) << c.what;
    EXPECT_STREQ(buffer, c.after) << c.what;
    // The start text and its NUL fill indexes 0 to its length, so the byte at the size is still
    // '#' only when the size is larger than that length. The rows that start with "x" in a size of
    // 1 or 0 skip the check.
    if (c.size > static_cast<int>(std::strlen(c.start))) {
      EXPECT_EQ(buffer[c.size], '#') << c.what << ": wrote past the size";
    }
  }
  char buffer[4] = "x";
  EXPECT_EQ(Twl_Tb_Ls_StrCpy(nullptr, 4, "a", -1), 1);
  EXPECT_EQ(Twl_Tb_Ls_StrCpy(buffer, 4, nullptr, -1), 1);
  EXPECT_STREQ(buffer, "x");
}

// The result is the length of the joined text with its NUL, or 0 when nothing could be added. "ab"
// in a size of 6 leaves room for three characters and the NUL, so "cdef" is cut to "cde".
TEST(StrCat, TableOfCases) {
  const CopyCase cases[] = {
      {"fills up to the size", "ab", 6, "cdef", -1, 6, "abcde"},
      {"first characters only", "ab", 16, "cdef", 1, 4, "abc"},
      {"into an empty buffer", "", 16, "cd", -1, 3, "cd"},
      {"a full buffer has no room", "abcde", 6, "x", -1, 0, "abcde"},
  };
  for (const CopyCase& c : cases) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, c.start);
    EXPECT_EQ(Twl_Tb_Ls_StrCat(buffer, c.size, c.text, c.length), c.result) << c.what;
    EXPECT_STREQ(buffer, c.after) << c.what;
    // No guard is needed here, as each start text ends with its NUL inside the size: "abcde" uses
    // indexes 0 to 5 of 6.
    EXPECT_EQ(buffer[c.size], '#') << c.what << ": wrote past the size";
  }
  // Without a NUL inside the size there is no end to append at, so the call returns 0 and leaves
  // all four bytes alone.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(Twl_Tb_Ls_StrCat(unterminated, 4, "x", -1), 0);
  EXPECT_EQ(std::string(unterminated, 4), "abcd");
  char buffer[4] = "";
  EXPECT_EQ(Twl_Tb_Ls_StrCat(nullptr, 4, "x", -1), 0);
  EXPECT_EQ(Twl_Tb_Ls_StrCat(buffer, 4, nullptr, -1), 0);
  EXPECT_EQ(Twl_Tb_Ls_StrCat(buffer, 0, "x", -1), 0);
}

TEST(HexDigits, BothWays) {
  EXPECT_EQ(Twl_Tb_Ls_Nibble2Hex(0), '0');
  EXPECT_EQ(Twl_Tb_Ls_Nibble2Hex(10), 'A');
  // Only the low four bits count, so 0x1F gives the digit of 0xF.
  EXPECT_EQ(Twl_Tb_Ls_Nibble2Hex(0x1F), 'F');
  EXPECT_EQ(Twl_Tb_Ls_Hex2Nibble('a'), 10);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Nibble('A'), 10);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Nibble('f'), 15);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Nibble('F'), 15);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Nibble('9'), 9);
  // A character that is no hex digit gives 0, the same value as the digit '0'.
  EXPECT_EQ(Twl_Tb_Ls_Hex2Nibble('g'), 0);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Byte("a5", 2), 0xA5);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Byte("a5", 1), 0);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Byte(nullptr, 2), 0);

  char buffer[3];
  // The result counts the NUL, so a byte needs a buffer of 3; a size of 2 is refused.
  EXPECT_EQ(Twl_Tb_Ls_Byte2Hex(buffer, 3, 0x0B), 3);
  EXPECT_STREQ(buffer, "0B");
  EXPECT_EQ(Twl_Tb_Ls_Byte2Hex(buffer, 2, 0x0B), 0);
  EXPECT_EQ(Twl_Tb_Ls_Byte2Hex(nullptr, 3, 0x0B), 0);
}

TEST(Data2Hex, WritesPrefixDigitsSuffix) {
  const uint8_t bytes[] = {0x0A, 0xFF};
  char buffer[16];
  // Each byte takes 2 + 2 + 1 characters, so two bytes give 10. Unlike Byte2Hex, the result leaves
  // out the NUL.
  EXPECT_EQ(Twl_Tb_Ls_Data2Hex(buffer, 16, bytes, 2, "0x", ","), 10);
  EXPECT_STREQ(buffer, "0x0A,0xFF,");
  EXPECT_EQ(Twl_Tb_Ls_Data2Hex(buffer, 16, bytes, 2, nullptr, nullptr), 4);
  EXPECT_STREQ(buffer, "0AFF");
  EXPECT_EQ(Twl_Tb_Ls_Data2Hex(buffer, 11, bytes, 2, "0x", ","), 10);  // room for the NUL
}

// "old" is put back before each refused call, so that an empty buffer can only come from that
// call.
TEST(Data2Hex, RefusalsLeaveAnEmptyBuffer) {
  const uint8_t bytes[] = {0x0A, 0xFF};
  char buffer[16];
  std::strcpy(buffer, "old");
  EXPECT_EQ(Twl_Tb_Ls_Data2Hex(buffer, 10, bytes, 2, "0x", ","), 0);  // no room for the NUL
  EXPECT_STREQ(buffer, "");
  std::strcpy(buffer, "old");
  EXPECT_EQ(Twl_Tb_Ls_Data2Hex(buffer, 16, bytes, 0, nullptr, nullptr), 0);
  EXPECT_STREQ(buffer, "");
  std::strcpy(buffer, "old");
  EXPECT_EQ(Twl_Tb_Ls_Data2Hex(buffer, 16, nullptr, 2, nullptr, nullptr), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(Twl_Tb_Ls_Data2Hex(nullptr, 16, bytes, 2, nullptr, nullptr), 0);
}

TEST(Hex2Data, ReadsTheHexTextForm) {
  uint8_t bytes[4] = {};
  // The text must hold prefix, two digits and suffix for each byte: 2 * (0 + 2 + 1) = 6 characters
  // here. Three bytes would need 9, which is why the call for 3 fails below.
  EXPECT_EQ(Twl_Tb_Ls_Hex2Data("0A FF ", 6, bytes, 2, nullptr, " "), 1);
  EXPECT_EQ(bytes[0], 0x0A);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Data("0A FF ", -1, bytes, 2, nullptr, " "), 1);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Data("0A FF ", 6, bytes, 3, nullptr, " "), 0);
  // Prefix and suffix characters are skipped, not compared.
  EXPECT_EQ(Twl_Tb_Ls_Hex2Data("zzab;", 5, bytes, 1, "0x", ","), 1);
  EXPECT_EQ(bytes[0], 0xAB);
  // A wrong digit fails the whole call, whereas Hex2Nibble turns it into 0.
  EXPECT_EQ(Twl_Tb_Ls_Hex2Data("0G FF ", 6, bytes, 2, nullptr, " "), 0);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Data(nullptr, 6, bytes, 2, nullptr, " "), 0);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Data("0A FF ", 0, bytes, 2, nullptr, " "), 0);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Data("0A FF ", 6, nullptr, 2, nullptr, " "), 0);
  EXPECT_EQ(Twl_Tb_Ls_Hex2Data("0A FF ", 6, bytes, 0, nullptr, " "), 0);
}

TEST(Hex2Data, ReadsWhatData2HexWrote) {
  uint8_t bytes[256];
  // Counting down from 255 puts every byte value into the data once.
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(255 - i);
  // Five characters for each byte, one of prefix, two digits and two of suffix, plus the NUL.
  char text[256 * 5 + 1];
  const int length = Twl_Tb_Ls_Data2Hex(text, sizeof text, bytes, 256, "<", ">,");
  ASSERT_EQ(length, 256 * 5);
  uint8_t back[256] = {};
  EXPECT_EQ(Twl_Tb_Ls_Hex2Data(text, length, back, 256, "<", ">,"), 1);
  EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0);
}

}  // namespace
