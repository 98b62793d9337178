// The reader's capacity rule, driven with raw buffers smaller than the
// library ever gives it: reading stops when the buffer is full, and a number
// goes in only when all of its bytes stay below the capacity.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Twl-ToolBox/coded_command.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Read(std::string_view text, size_t capacity) {
  Bytes raw(capacity + 4, 0xEE);
  const size_t count = twl::tb::ReadCodedText(text, std::span<uint8_t>(raw.data(), capacity));
  EXPECT_LE(count, capacity);
  for (size_t i = capacity; i < raw.size(); ++i) EXPECT_EQ(raw[i], 0xEE) << "wrote past the capacity";
  raw.resize(count);
  return raw;
}

TEST(CodedReaderCapacity, StopsWhenFull) {
  EXPECT_EQ(Read("ABCDEF", 3), (Bytes{'A', 'B', 'C'}));
  EXPECT_EQ(Read("\"ABCDEF\"", 2), (Bytes{'A', 'B'}));
  EXPECT_EQ(Read("[41 42 43]", 1), (Bytes{0x41}));
  EXPECT_EQ(Read("anything", 0), Bytes{});
}

TEST(CodedReaderCapacity, NumberNeedsRoomBelowTheCapacity) {
  EXPECT_EQ(Read("#2:1", 2), Bytes{});
  EXPECT_EQ(Read("#2:1", 3), (Bytes{0x00, 0x01}));
  EXPECT_EQ(Read("A#2:1 C", 3), (Bytes{'A', 'C'}));  // the number is dropped, reading goes on
  EXPECT_EQ(Read("#1", 1), Bytes{});
}

TEST(CodedReaderCapacity, DumpFormStopsWhenFull) {
  std::string line = "> 0x00000000 [41 42 43";
  for (int i = 3; i < 32; ++i) line += " --";
  line += "] \"ABC\"";
  ASSERT_TRUE(twl::tb::IsHexDumpText(line));
  EXPECT_EQ(Read(line, 2), (Bytes{0x41, 0x42}));
  EXPECT_EQ(Read(line, 300), (Bytes{0x41, 0x42, 0x43}));
}

TEST(CodedWriter, RefusesAShortBuffer) {
  const uint8_t raw[] = {0x1B, 0x40};
  char text[8];
  EXPECT_EQ(twl::tb::WriteCodedText(raw, std::span<char>(text, 7)), 0u);
  EXPECT_EQ(twl::tb::WriteCodedText(raw, text), 8u);
  EXPECT_EQ(twl::tb::WriteCodedText({}, text), 0u);
}

}  // namespace
