/*
 * Tests printf-style formatting in two forms: Format, which returns a string as long as the text
 * needs, and FormatTo, which fills a caller's buffer and reports -1 when the text does not fit.
 */
#include "platform/core/format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

TEST(Format, FormatsTheSystemsFixedTexts) {
  EXPECT_EQ(Format("Global\\%s_REQUEST-%4.4X", "P1", 0x1u), "Global\\P1_REQUEST-0001");
  EXPECT_EQ(Format("_%4.4d%2.2d%2.2d_%2.2d%2.2d%2.2d", 2018, 7, 2, 14, 30, 5), "_20180702_143005");
  EXPECT_EQ(Format("%-10.10s ", "IO-MAN"), "IO-MAN     ");
  // The width pads and the precision cuts, both at 10, so the column stays 11 characters wide with
  // its blank whatever the name.
  EXPECT_EQ(Format("%-10.10s ", "A-NAME-LONGER-THAN-TEN"), "A-NAME-LON ");
  EXPECT_EQ(Format("WRITE END        => %8.8d BYTES / %8.8lu MS", 12, 30000ul),
            "WRITE END        => 00000012 BYTES / 00030000 MS");
  EXPECT_EQ(Format("%+2.2d %2.1lf V", 7, 23.46), "+07 23.5 V");
  EXPECT_EQ(Format("%s", ""), "");
}

TEST(Format, LongTextsAreNotCut) {
  // Long enough to expose a fixed internal buffer of a few kilobytes.
  const std::string long_text(5000, 'x');
  EXPECT_EQ(Format("[%s]", long_text.c_str()), "[" + long_text + "]");
}

TEST(FormatTo, FitsOrCutsAndAlwaysTerminatesWithinTheBuffer) {
  struct Case {
    size_t size;
    int result;
    const char* text;
  };
  // "COM1:0042" is 9 characters.
  const Case cases[] = {
      {32, 9, "COM1:0042"},
      {10, 9, "COM1:0042"},  // text and NUL just fit
      {9, -1, "COM1:004"},   // only the NUL is missing: cut, still terminated
      {5, -1, "COM1"},
      {1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[40];
    // The filler shows afterwards which bytes were touched: with size 5, "COM1" and its NUL take
    // indexes 0 to 4, and index 5 onwards must still be '#'.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(FormatTo(buffer, c.size, "%s:%4.4d", "COM1", 42), c.result);
    EXPECT_STREQ(buffer, c.text);
    for (size_t i = c.size; i < sizeof(buffer); ++i) ASSERT_EQ(buffer[i], '#') << "wrote past the size at " << i;
  }
}

TEST(FormatTo, NoBufferOrNoRoomWritesNothing) {
  char buffer[4] = {'#', '#', '#', '#'};
  // With size 0 there is no room even for the terminator, so the first byte must stay as it was.
  EXPECT_EQ(FormatTo(buffer, 0, "%d", 1), -1);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(FormatTo(nullptr, 8, "%d", 1), -1);
}

}  // namespace
}  // namespace platform
