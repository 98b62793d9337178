// The two checksums against the published check values, and against a plain
// bitwise CRC-32 over data long enough to reach every table entry.
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Twl-ToolBox/twl_tb_csm.h"
#include "common/checksum.h"

namespace {

const uint8_t* BytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }
int32_t CountOf(const std::string& text) { return static_cast<int32_t>(text.size()); }

TEST(Checksum, KnownAnswers) {
  struct Case {
    std::string input;
    uint16_t crc16;
    uint32_t crc32;
  };
  const Case cases[] = {
      {"", 0x0000, 0x00000000u},
      {"123456789", 0x906E, 0xCBF43926u},
      {"abc", 0x9E25, 0x352441C2u},
      {"The quick brown fox jumps over the lazy dog", 0x9358, 0x414FA339u},
      {std::string("\x00", 1), 0xF078, 0xD202EF8Du},
      {std::string(4, '\xFF'), 0x0F47, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Twl_Tb_Csm_CalcCrc16(BytesOf(c.input), CountOf(c.input)), c.crc16) << c.input;
    EXPECT_EQ(Twl_Tb_Csm_CalcCrc32(BytesOf(c.input), CountOf(c.input)), c.crc32) << c.input;
  }
}

TEST(Checksum, TheTableIsTheReflectedPolynomials) {
  EXPECT_EQ(twl::kCrc32Table[0], 0x00000000u);
  EXPECT_EQ(twl::kCrc32Table[1], 0x77073096u);
  EXPECT_EQ(twl::kCrc32Table[128], 0xEDB88320u);
  EXPECT_EQ(twl::kCrc32Table[255], 0x2D02EF8Du);
  static_assert(twl::Crc32(std::span<const uint8_t>()) == 0);
}

// The table-driven CRC-32 against the bit-by-bit definition, over random data
// of upload-file size, so every entry of the table takes part.
TEST(Checksum, Crc32AgreesWithTheBitwiseDefinition) {
  std::mt19937 random(1234);
  std::vector<uint8_t> data(64 * 1024);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  EXPECT_EQ(Twl_Tb_Csm_CalcCrc32(data.data(), static_cast<int32_t>(data.size())), crc ^ 0xFFFFFFFFu);
}

// A block's CRC-16 is stored behind it low byte first; the CRC-16 over the
// block and its stored CRC is then the fixed residue of the algorithm, which
// is how the printer checks a whole transfer in one pass.
TEST(Checksum, Crc16OverDataAndItsCrcIsTheResidue) {
  std::vector<uint8_t> block = {0x1B, 0xFF, 0x10, 0x00, 0x42, 0x99, 0x00, 0x7F};
  const uint16_t crc = Twl_Tb_Csm_CalcCrc16(block.data(), static_cast<int32_t>(block.size()));
  block.push_back(static_cast<uint8_t>(crc));
  block.push_back(static_cast<uint8_t>(crc >> 8));
  EXPECT_EQ(Twl_Tb_Csm_CalcCrc16(block.data(), static_cast<int32_t>(block.size())), 0x0F47);
}

TEST(Checksum, EachCallStartsAfresh) {
  const std::string whole = "123456789";
  const std::string tail = "6789";
  const uint16_t tail16 = Twl_Tb_Csm_CalcCrc16(BytesOf(tail), CountOf(tail));
  const uint32_t tail32 = Twl_Tb_Csm_CalcCrc32(BytesOf(tail), CountOf(tail));
  Twl_Tb_Csm_CalcCrc16(BytesOf(whole), 5);
  Twl_Tb_Csm_CalcCrc32(BytesOf(whole), 5);
  EXPECT_EQ(Twl_Tb_Csm_CalcCrc16(BytesOf(tail), CountOf(tail)), tail16);
  EXPECT_EQ(Twl_Tb_Csm_CalcCrc32(BytesOf(tail), CountOf(tail)), tail32);
  EXPECT_NE(Twl_Tb_Csm_CalcCrc16(BytesOf(tail), CountOf(tail)), 0x906E);
}

TEST(Checksum, NoBytesReadForANullPointerOrACountBelowOne) {
  const std::string text = "123456789";
  EXPECT_EQ(Twl_Tb_Csm_CalcCrc16(nullptr, 9), 0x0000);
  EXPECT_EQ(Twl_Tb_Csm_CalcCrc32(nullptr, 9), 0x00000000u);
  EXPECT_EQ(Twl_Tb_Csm_CalcCrc16(BytesOf(text), -1), 0x0000);
  EXPECT_EQ(Twl_Tb_Csm_CalcCrc32(BytesOf(text), INT32_MIN), 0x00000000u);
}

}  // namespace
