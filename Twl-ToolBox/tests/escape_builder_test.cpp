// The print-control builders against exact bytes, their size query and
// short-buffer rules, and the dot-line packing against the unpacker.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Twl-ToolBox/twl_tb_cmd.h"
#include "common/dot_line_unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Builder = std::function<uint32_t(uint8_t* buffer, uint32_t size)>;

// Fills buffers before a call, so that a byte changed outside the builder's range is noticed, a
// written zero included.
constexpr uint8_t kCanary = 0xA5;

// For the dot line the two sizes differ: the null buffer reports room for the worst packing, while
// fewer bytes may be written. Eight zeros report 20 and write 6.
struct BuilderCase {
  const char* what;
  Builder build;
  uint32_t needed;  // what a null buffer reports
  Bytes expected;   // what a buffer of `needed` bytes receives
};

Bytes Row(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }
// The round brackets matter: with braces the vector would hold the two values count and value
// instead of count copies.
Bytes Repeat(size_t count, uint8_t value) { return Bytes(count, value); }
// 1, 2, 3, ...: no two neighbours equal, no zero.
Bytes Ascending(size_t count) {
  Bytes bytes(count);
  // Holds its promise up to 255 elements; the 256th would wrap to zero.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return bytes;
}
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Builder DotLine(Bytes row) {
  // The row is moved into the closure, which therefore owns the bytes that row.data() points to
  // each time the builder is called later.
  return [row = std::move(row)](uint8_t* buffer, uint32_t size) {
    return Twl_Tb_Cmd_SetEcGraphicDotLine(buffer, size, row.data(), static_cast<uint32_t>(row.size()));
  };
}

// Packed, these would need a count byte and eight literals, 9 bytes against 8, so the unpacked
// form is chosen.
const Bytes kEightDifferent = {1, 2, 3, 4, 5, 6, 7, 8};
// Packs to 02 11 22, 83 33, 01 44: seven bytes for a row of six.
const Bytes kOneRun = {0x11, 0x22, 0x33, 0x33, 0x33, 0x44};

// Dot lines report 2n + 4 bytes, so 255 bytes need 514. In the packed payload a byte below 0x80
// counts literals, and one with the top bit set counts repeats of the next byte. In the last case
// a stretch ends at 127 bytes: 100 literals and 27 zeros (0x9B), after which the other 73 zeros
// follow as 0xC9. The payload is 1 + 100 + 4 = 105 bytes.
std::vector<BuilderCase> Cases() {
  return {
      {"density 0", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcPrintDensity(b, s, 0); }, 5,
       {0x1B, 0xF0, 0x05, 0x01, 0x00}},
      {"density -5", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcPrintDensity(b, s, -5); }, 5,
       {0x1B, 0xF0, 0x05, 0x01, 0xFB}},
      {"density 150 is 100", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcPrintDensity(b, s, 150); }, 5,
       {0x1B, 0xF0, 0x05, 0x01, 0x64}},
      {"density -128 is -100", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcPrintDensity(b, s, -128); }, 5,
       {0x1B, 0xF0, 0x05, 0x01, 0x9C}},
      {"density of the lowest int", [](uint8_t* b, uint32_t s) {
         // The lowest int has no positive counterpart, so a limit built on negating the value
         // would fail here. It has to end at -100, whose low byte is 256 - 100 = 0x9C.
         return Twl_Tb_Cmd_SetEcPrintDensity(b, s, std::numeric_limits<int32_t>::min());
       }, 5, {0x1B, 0xF0, 0x05, 0x01, 0x9C}},
      {"speed 130", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcPrintSpeed(b, s, 130); }, 6,
       {0x1B, 0xF0, 0x01, 0x01, 0x82, 0x00}},
      {"speed 250 in one byte", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcPrintSpeed(b, s, 250); }, 6,
       {0x1B, 0xF0, 0x01, 0x01, 0xFA, 0x00}},
      {"speed 251 in two bytes", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcPrintSpeed(b, s, 251); }, 6,
       {0x1B, 0xF0, 0x01, 0x02, 0x00, 0xFB}},
      {"speed 350", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcPrintSpeed(b, s, 350); }, 6,
       {0x1B, 0xF0, 0x01, 0x02, 0x01, 0x5E}},
      {"speed counts its low 16 bits", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcPrintSpeed(b, s, 0x10082); },
       6, {0x1B, 0xF0, 0x01, 0x01, 0x82, 0x00}},
      {"end of print, full cut", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcEndOfPrint(b, s, 2); }, 5,
       {0x1B, 0xF0, 0x06, 0x01, 0x02}},
      {"end of print sends the low byte", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcEndOfPrint(b, s, 0x101); },
       5, {0x1B, 0xF0, 0x06, 0x01, 0x01}},
      {"form feed", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcFormFeed(b, s); }, 1, {0x0C}},
      {"presenter at page end", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcPresenterControl(b, s, 4, 30, 0, 0); },
       8, {0x1B, 0xF0, 0x10, 0x04, 0x04, 0x1E, 0x00, 0x00}},
      {"presenter sends low bytes", [](uint8_t* b, uint32_t s) {
         // Values above 255 are cut and not limited: 0x101 goes out as 01, 0x1FF as FF and 0x303
         // as 03.
         return Twl_Tb_Cmd_SetEcPresenterControl(b, s, 0x101, 0x1FF, 2, 0x303);
       }, 8, {0x1B, 0xF0, 0x10, 0x04, 0x01, 0xFF, 0x02, 0x03}},
      {"repeat 1", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcRepeatDotLine(b, s, 1); }, 5,
       {0x1B, 0xF0, 0x04, 0x01, 0x01}},
      {"repeat 255 in one command", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcRepeatDotLine(b, s, 255); }, 5,
       {0x1B, 0xF0, 0x04, 0x01, 0xFF}},
      {"repeat 256 in two", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcRepeatDotLine(b, s, 256); }, 10,
       {0x1B, 0xF0, 0x04, 0x01, 0xFF, 0x1B, 0xF0, 0x04, 0x01, 0x01}},
      {"repeat 510 in two", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcRepeatDotLine(b, s, 510); }, 10,
       {0x1B, 0xF0, 0x04, 0x01, 0xFF, 0x1B, 0xF0, 0x04, 0x01, 0xFF}},
      {"repeat 511 in three", [](uint8_t* b, uint32_t s) { return Twl_Tb_Cmd_SetEcRepeatDotLine(b, s, 511); }, 15,
       {0x1B, 0xF0, 0x04, 0x01, 0xFF, 0x1B, 0xF0, 0x04, 0x01, 0xFF, 0x1B, 0xF0, 0x04, 0x01, 0x01}},
      {"dot line of eight zeros packs", DotLine(Repeat(8, 0)), 20, {0x1B, 0xF0, 0x03, 0x02, 0x88, 0x00}},
      {"dot line of eight different bytes stays unpacked", DotLine(kEightDifferent), 20,
       Cat({0x1B, 0xF0, 0x02, 0x08}, kEightDifferent)},
      {"packing not shorter than the row stays unpacked", DotLine(kOneRun), 16, Cat({0x1B, 0xF0, 0x02, 0x06}, kOneRun)},
      {"literal after a run", DotLine(Row({0, 0, 0, 0, 0, 0x11})), 16, {0x1B, 0xF0, 0x03, 0x04, 0x85, 0x00, 0x01, 0x11}},
      {"literal before a run", DotLine(Row({0x11, 0x22, 7, 7, 7, 7, 7, 7})), 20,
       {0x1B, 0xF0, 0x03, 0x05, 0x02, 0x11, 0x22, 0x86, 0x07}},
      {"runs stop at 127", DotLine(Repeat(255, 0xFF)), 514,
       {0x1B, 0xF0, 0x03, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF}},
      {"literals stop at 127", DotLine(Cat(Ascending(127), Repeat(100, 0))), 458,
       Cat(Cat({0x1B, 0xF0, 0x03, 130, 0x7F}, Ascending(127)), {0xE4, 0x00})},
      {"a stretch of 127 cuts a run", DotLine(Cat(Ascending(100), Repeat(100, 0))), 404,
       Cat(Cat({0x1B, 0xF0, 0x03, 105, 100}, Ascending(100)), {0x9B, 0x00, 0xC9, 0x00})},
  };
}

TEST(EscapeBuilders, NullBufferReportsTheSizeNeeded) {
  // A null buffer turns the call into a size query, which is answered even though the size given
  // is 0.
  for (const BuilderCase& c : Cases()) EXPECT_EQ(c.build(nullptr, 0), c.needed) << c.what;
}

TEST(EscapeBuilders, WriteExactBytesAndNothingBeyond) {
  for (const BuilderCase& c : Cases()) {
    // The buffer is eight bytes larger than the size the builder is told, so a write past the end
    // lands on canaries instead of foreign memory.
    Bytes buffer(c.needed + 8, kCanary);
    const uint32_t written = c.build(buffer.data(), c.needed);
    // Has to stop the test on a mismatch, because the ranges below are built from the returned
    // count.
    ASSERT_EQ(written, c.expected.size()) << c.what;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + written), c.expected) << c.what;
    // Starts at the bytes written and not at the size needed. A dot line that asks for 20 bytes
    // and writes 6 must therefore leave the other 14 untouched too.
    EXPECT_TRUE(std::all_of(buffer.begin() + written, buffer.end(), [](uint8_t b) { return b == kCanary; }))
        << c.what << ": wrote past its bytes";
  }
}

TEST(EscapeBuilders, RefuseABufferOneByteShort) {
  for (const BuilderCase& c : Cases()) {
    Bytes buffer(c.needed + 8, kCanary);
    // The buffer really is larger; only the stated size is one short. The builder has to refuse
    // before its first write, since a partial command would spoil the canaries.
    EXPECT_EQ(c.build(buffer.data(), c.needed - 1), 0u) << c.what;
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == kCanary; }))
        << c.what << ": wrote into a refused buffer";
  }
}

TEST(EscapeBuilders, SpecialReturns) {
  uint8_t buffer[16] = {};
  // The size query for 0 repeats still answers one command of 5 bytes, while the call with a
  // buffer writes none.
  EXPECT_EQ(Twl_Tb_Cmd_SetEcRepeatDotLine(nullptr, 0, 0), 5u);
  EXPECT_EQ(Twl_Tb_Cmd_SetEcRepeatDotLine(buffer, sizeof buffer, 0), 0u);
  // 4294967295 divides by 255 into exactly 16843009 commands, and their total size of 84215045
  // bytes still fits 32 bits. Rounding up by adding 254 to the count first would overflow.
  EXPECT_EQ(Twl_Tb_Cmd_SetEcRepeatDotLine(nullptr, 0, std::numeric_limits<uint32_t>::max()), 5u * 16843009u);
  // A real buffer of size 0 is a refusal and not a size query; the null pointer alone makes the
  // difference.
  EXPECT_EQ(Twl_Tb_Cmd_SetEcFormFeed(buffer, 0), 0u);

  // The dot line needs room for packing even when the unpacked form is written.
  EXPECT_EQ(Twl_Tb_Cmd_SetEcGraphicDotLine(buffer, 12, kEightDifferent.data(), 8), 0u);
}

TEST(EscapeBuilders, DotLineRefusesRowsItCannotDescribe) {
  // Longer than the 255 bytes that the command's single length byte can express.
  const Bytes wide(300, 0);
  uint8_t buffer[1024];
  EXPECT_EQ(Twl_Tb_Cmd_SetEcGraphicDotLine(buffer, sizeof buffer, nullptr, 8), 0u);
  EXPECT_EQ(Twl_Tb_Cmd_SetEcGraphicDotLine(buffer, sizeof buffer, wide.data(), 0), 0u);
  EXPECT_EQ(Twl_Tb_Cmd_SetEcGraphicDotLine(buffer, sizeof buffer, wide.data(), 256), 0u);
  // A row that is too long is refused in the size query as well, so a caller gets 0 there and not
  // a size.
  EXPECT_EQ(Twl_Tb_Cmd_SetEcGraphicDotLine(nullptr, 0, wide.data(), 300), 0u);
  // Only the low 16 bits of the length count.
  EXPECT_EQ(Twl_Tb_Cmd_SetEcGraphicDotLine(buffer, sizeof buffer, wide.data(), 0x10008), 6u);
  // 0x10008 counts as 8, and 2 * 8 + 4 gives 20, the same answer as for the eight-byte rows in the
  // table.
  EXPECT_EQ(Twl_Tb_Cmd_SetEcGraphicDotLine(nullptr, 0, wide.data(), 0x10008), 20u);
}

// Rows that printed pictures produce: white margins, black bars, dither.
Bytes RandomRow(std::mt19937& random) {
  // The length runs from 1 to 255, the range the builder accepts.
  Bytes row(1 + random() % 255);
  size_t i = 0;
  while (i < row.size()) {
    // Cut to what is left of the row, so the inner loop cannot run past its end.
    const size_t stretch = std::min<size_t>(row.size() - i, 1 + random() % 180);
    const uint32_t kind = random() % 4;
    const auto fill = static_cast<uint8_t>(random());
    for (size_t k = 0; k < stretch; ++k, ++i) {
      // Kind 0 gives random bytes, kind 1 zeros and ones with many short runs, and the other two a
      // single repeated byte, so long runs are the most frequent.
      row[i] = kind == 0 ? static_cast<uint8_t>(random()) : (kind == 1 ? static_cast<uint8_t>(random() % 2) : fill);
    }
  }
  return row;
}

TEST(DotLinePacking, UnpackOfPackIsTheRow) {
  std::mt19937 random(1234);
  size_t packed_rows = 0;
  for (int round = 0; round < 3000; ++round) {
    const Bytes row = RandomRow(random);
    // Exactly the size that a null buffer would report for this row; less would be refused even
    // where the written command is shorter.
    Bytes command(2 * row.size() + 4);
    const uint32_t written =
        Twl_Tb_Cmd_SetEcGraphicDotLine(command.data(), static_cast<uint32_t>(command.size()), row.data(),
                                       static_cast<uint32_t>(row.size()));
    // Four header bytes and at least one payload byte; this also makes the accesses to command[0]
    // to command[3] meaningful.
    ASSERT_GE(written, 5u);
    ASSERT_EQ(command[0], 0x1B);
    ASSERT_EQ(command[1], 0xF0);
    const uint8_t payload_length = command[3];
    ASSERT_EQ(written, 4u + payload_length);
    const Bytes payload(command.begin() + 4, command.begin() + written);
    if (command[2] == 0x03) {
      ++packed_rows;
      // Packing is used only when it is strictly shorter than the row; a tie goes out unpacked.
      EXPECT_LT(payload_length, row.size());
      const std::optional<Bytes> unpacked = twl::pcl::UnpackDotLine(payload);
      // Must stop the test when the payload was rejected, because the optional is dereferenced
      // next.
      ASSERT_TRUE(unpacked.has_value()) << "round " << round;
      EXPECT_EQ(*unpacked, row) << "round " << round;
    } else {
      ASSERT_EQ(command[2], 0x02);
      // The unpacked form carries the row as it is, so it can be compared without the unpacker.
      EXPECT_EQ(payload, row);
    }
  }
  EXPECT_GT(packed_rows, 1000u);  // both forms were exercised
}

TEST(DotLineUnpacker, RefusesMalformedPayloads) {
  using twl::pcl::UnpackDotLine;
  // The low seven bits of a control byte are the count and the top bit marks a run. 0x02 announces
  // two literals, but only one byte follows.
  EXPECT_EQ(UnpackDotLine(Bytes{0x02, 0x11}), std::nullopt);         // literal past the end
  EXPECT_EQ(UnpackDotLine(Bytes{0x85}), std::nullopt);               // run without its byte
  EXPECT_EQ(UnpackDotLine(Bytes{0x00}), std::nullopt);               // empty literal
  EXPECT_EQ(UnpackDotLine(Bytes{0x81, 0x00}), std::nullopt);         // run of one
  // 127 + 127 + 3 makes 257 bytes, above the 255 of a dot line, although each item is well formed
  // by itself.
  EXPECT_EQ(UnpackDotLine(Bytes{0xFF, 0, 0xFF, 0, 0x83, 0}), std::nullopt);  // longer than a dot line
  // The valid counterpart: 0x83 0x07 gives three sevens, and 0x01 0x09 one literal nine.
  EXPECT_EQ(UnpackDotLine(Bytes{0x83, 0x07, 0x01, 0x09}), (Bytes{7, 7, 7, 9}));
}

}  // namespace
