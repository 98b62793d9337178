/*
 * Pins down the text form of binary blocks, two hex digits per byte followed by a checksum byte,
 * without touching a file. Fixed pairs of bytes and text are checked in both directions, then
 * damaged or mismatched texts are checked for the exact error and an untouched output.
 */
#include "platform/profile/structure_encoding.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace platform::profile {
namespace {

// One pair serves both directions: data encodes to text, and text decodes to data.
struct Golden {
  std::vector<uint8_t> data;
  const char* text;
};

// Texts as the system's own structure writer stores them.
TEST(StructureEncoding, MatchesTheStoredFormByteForByte) {
  const Golden cases[] = {
      {{}, "00"},
      {{0x01, 0x02, 0xFF}, "0102FF02"},
      {{0xFF, 0xFF}, "FFFFFE"},  // the checksum wraps modulo 256
      {{0x80, 0x80}, "808000"},
      {{0x0A, 0xBC, 0xDE}, "0ABCDEA4"},
  };
  for (const Golden& c : cases) {
    EXPECT_EQ(EncodeStructure(c.data), c.text);
    // The size of the output tells DecodeStructureInto how many bytes to expect; DecodeStructure
    // works the length out from the text.
    std::vector<uint8_t> back(c.data.size());
    EXPECT_EQ(DecodeStructureInto(c.text, back), StructureError::kNone) << c.text;
    EXPECT_EQ(back, c.data) << c.text;
    EXPECT_EQ(DecodeStructure(c.text), c.data) << c.text;
  }
}

TEST(StructureEncoding, RoundTripsEveryByteValue) {
  std::array<uint8_t, 256> all{};
  std::iota(all.begin(), all.end(), 0);
  const std::string text = EncodeStructure(all);
  // 256 data bytes and one checksum byte, two digits each. The values 0 to 255 add up to 0x7F80,
  // so the checksum is 80.
  ASSERT_EQ(text.size(), 2 * 257u);
  std::array<uint8_t, 256> back{};
  ASSERT_EQ(DecodeStructureInto(text, back), StructureError::kNone);
  EXPECT_EQ(back, all);
}

// The encoder writes upper case, but text in lower case must decode to the same bytes.
TEST(StructureEncoding, ReadsLowerCaseDigits) {
  std::array<uint8_t, 3> back{};
  EXPECT_EQ(DecodeStructureInto("0102ff02", back), StructureError::kNone);
  EXPECT_EQ(back, (std::array<uint8_t, 3>{0x01, 0x02, 0xFF}));
}

// length is the number of bytes asked for, not the length of text. A fitting text has 2 * (length
// + 1) digits, so 3 bytes need 8.
struct Refused {
  const char* text;
  size_t length;
  StructureError error;
};

TEST(StructureEncoding, RefusesTextsThatAreNotTheRequestedBlock) {
  const Refused cases[] = {
      {"0102FF02", 2, StructureError::kWrongLength},   // one byte more stored than asked
      {"0102FF02", 4, StructureError::kWrongLength},   // one byte fewer
      {"0102FF0", 3, StructureError::kWrongLength},    // odd digit count
      {"", 0, StructureError::kWrongLength},           // not even the checksum
      {"0102FF03", 3, StructureError::kBadChecksum},
      {"0103FF02", 3, StructureError::kBadChecksum},   // a data byte changed
      {"01G2FF02", 3, StructureError::kNotHex},
      {"0102FF 2", 3, StructureError::kNotHex},
  };
  for (const Refused& c : cases) {
    // The 0xAA filling shows that a refused text leaves no partly decoded bytes behind, even when
    // its first digits are valid.
    std::vector<uint8_t> out(c.length, 0xAA);
    EXPECT_EQ(DecodeStructureInto(c.text, out), c.error) << c.text;
    EXPECT_EQ(out, std::vector<uint8_t>(c.length, 0xAA)) << "output touched for " << c.text;
  }
  // With no length given, a bad checksum, a single digit and an empty text all give no result.
  EXPECT_FALSE(DecodeStructure("0102FF03"));
  EXPECT_FALSE(DecodeStructure("0"));
  EXPECT_FALSE(DecodeStructure(""));
}

}  // namespace
}  // namespace platform::profile
