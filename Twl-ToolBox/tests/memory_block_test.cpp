// Memory blocks through the library's exports: sizes, appending without loss,
// string copies and the code page conversion.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Twl-ToolBox/twl_tb_la.h"
#include "platform/core/last_error.h"

namespace {

// Checks blocks that know their own size, so contents are read back by that size and not up to a
// NUL. A successful append gives up the old block and returns the one to use from then on; a
// failed one returns null and leaves the old block with the caller. The tests therefore free only
// the last pointer they hold.
std::string Contents(const void* block) {
  return std::string(static_cast<const char*>(block), Twl_Tb_La_AllocMemSize(block));
}

TEST(MemoryBlock, IsZeroedAndKnowsItsSize) {
  auto* block = static_cast<uint8_t*>(Twl_Tb_La_AllocMem(64));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Twl_Tb_La_AllocMemSize(block), 64u);
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0) << i;
  EXPECT_EQ(Twl_Tb_La_Free(block), 1);

  // A request for zero bytes still gives a real block that has to be freed; null is kept for
  // failure.
  void* empty = Twl_Tb_La_AllocMem(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(Twl_Tb_La_AllocMemSize(empty), 0u);
  EXPECT_EQ(Twl_Tb_La_Free(empty), 1);

  EXPECT_EQ(Twl_Tb_La_AllocMemSize(nullptr), 0u);
  EXPECT_EQ(Twl_Tb_La_Free(nullptr), 1);
}

TEST(MemoryBlock, FreeRefusesAPointerThatIsNoBlock) {
  // The pointer used has 32 zero bytes of the array in front of it, so a check that looks there
  // stays inside the array and finds no block.
  alignas(64) uint8_t arena[64] = {};
  EXPECT_EQ(Twl_Tb_La_Free(arena + 32), 0);
  EXPECT_EQ(Twl_Tb_La_AllocMemSize(arena + 32), 0u);
}

TEST(MemoryBlock, AppendBuildsUpTheBytes) {
  void* block = Twl_Tb_La_AllocMemCat(nullptr, "abc", 3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Contents(block), "abc");
  block = Twl_Tb_La_AllocMemCat(block, "de", 2);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Contents(block), "abcde");
  void* copy = Twl_Tb_La_AllocMemCat(block, nullptr, 0);  // nothing appended: a new block
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Contents(copy), "abcde");
  EXPECT_EQ(Twl_Tb_La_Free(copy), 1);
}

TEST(MemoryBlock, FailedAppendKeepsTheOldBlockAndSaysWhy) {
  void* block = Twl_Tb_La_AllocMemCat(nullptr, "keep", 4);
  ASSERT_NE(block, nullptr);

  platform::SetLastError(0);
  // Added to the 4 bytes held, this length would wrap round to 3. The append has to fail before it
  // copies, since the source is only two bytes long.
  EXPECT_EQ(Twl_Tb_La_AllocMemCat(block, "x", std::numeric_limits<size_t>::max()), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorNotEnoughMemory);
  EXPECT_EQ(Contents(block), "keep");

  platform::SetLastError(0);
  // A null source is accepted only with length 0; here 3 bytes are claimed.
  EXPECT_EQ(Twl_Tb_La_AllocMemCat(block, nullptr, 3), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
  EXPECT_EQ(Contents(block), "keep");

  alignas(64) uint8_t arena[64] = {};
  EXPECT_EQ(Twl_Tb_La_AllocMemCat(arena + 32, "x", 1), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);

  EXPECT_EQ(Twl_Tb_La_Free(block), 1);
}

TEST(MemoryBlock, StringCopies) {
  char* copy = Twl_Tb_La_AllocStrA("text");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "text");
  EXPECT_EQ(Twl_Tb_La_AllocMemSize(copy), 5u);
  Twl_Tb_La_Free(copy);

  char16_t* wide = Twl_Tb_La_AllocStr(u"h\u00E9llo");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"h\u00E9llo");
  // The size is in bytes: five characters and the terminator, two bytes each.
  EXPECT_EQ(Twl_Tb_La_AllocMemSize(wide), 12u);
  Twl_Tb_La_Free(wide);

  EXPECT_EQ(Twl_Tb_La_AllocStrA(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb_La_AllocStr(nullptr), nullptr);
}

TEST(MemoryBlock, StringConcatenation) {
  char* joined = Twl_Tb_La_AllocStrCat("0123456789", "abcdefghij");
  ASSERT_NE(joined, nullptr);
  EXPECT_STREQ(joined, "0123456789abcdefghij");
  EXPECT_EQ(Twl_Tb_La_AllocMemSize(joined), 21u);
  Twl_Tb_La_Free(joined);

  char* one_side = Twl_Tb_La_AllocStrCat(nullptr, "b");
  ASSERT_NE(one_side, nullptr);
  EXPECT_STREQ(one_side, "b");
  Twl_Tb_La_Free(one_side);

  // Null counts as an empty string here, so two nulls give a one-byte "" where the plain string
  // copies give null.
  char* neither = Twl_Tb_La_AllocStrCat(nullptr, nullptr);
  ASSERT_NE(neither, nullptr);
  EXPECT_STREQ(neither, "");
  EXPECT_EQ(Twl_Tb_La_AllocMemSize(neither), 1u);
  Twl_Tb_La_Free(neither);
}

TEST(MemoryBlock, WideToCodePage1252) {
  struct Case {
    std::u16string wide;
    std::string narrow;
  };
  // The "\xDF" "e" literal is split because e is a hex digit and would otherwise be read as part
  // of the escape.
  const Case cases[] = {
      {u"plain", "plain"},
      {u"Gr\u00FC\u00DFe \u20AC \u201Equoted\u201C", "Gr\xFC\xDF" "e \x80 \x84quoted\x93"},
      {u"\u00B0\u00B5\u00B7\u00F7", "\xB0\xB5\xB7\xF7"},
      {u"\u4E2D|\U0001F600|\xD800", "?|?|?"},  // missing, outside the plane, lone surrogate
      {u"", ""},
  };
  for (const Case& c : cases) {
    char* narrow = Twl_Tb_La_AllocStrWc2Mb(c.wide.c_str());
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(narrow), c.narrow);
    // The block is sized from the input, two bytes for each UTF-16 unit and two more, not from the
    // result: "plain" gets 12 bytes though 6 are used. The surrogate pair counts as two units but
    // yields one "?".
    EXPECT_EQ(Twl_Tb_La_AllocMemSize(narrow), 2 * c.wide.size() + 2);
    Twl_Tb_La_Free(narrow);
  }
  EXPECT_EQ(Twl_Tb_La_AllocStrWc2Mb(nullptr), nullptr);
}

}  // namespace
