#include "platform/version/version_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/version/version_reader.h"

namespace platform::version {
namespace {

constexpr VersionStringSpec kGoldenStrings[] = {{"A", "\xC3\xA9"}, {"Key", "v"}};  // "é" in UTF-8
constexpr VersionBlockSpec kGoldenSpec{{8, 2, 4, 0}, {5, 2, 1, 7}, kGoldenStrings};
constexpr size_t kGoldenBlockSize = EncodedVersionBlockSize(kGoldenSpec);
constexpr auto kGoldenSection = EncodeVersionBlock<VersionSectionSize(kGoldenBlockSize)>(kGoldenSpec);

// The encoder runs where modules are compiled, so its result is checked there too.
static_assert(kGoldenBlockSize == 50);
static_assert(kGoldenSection.size() == 52);

const std::vector<uint8_t> kGoldenBytes = {
    'T', 'W', 'L', 'V', 0x01, 0x00, 0x02, 0x00, 0x32, 0x00, 0x00, 0x00,  // magic, format 1, 2 texts, 50 bytes
    0x08, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00,                      // file version 8.2.4.0
    0x05, 0x00, 0x02, 0x00, 0x01, 0x00, 0x07, 0x00,                      // product version 5.2.1.7
    0x00, 0x00, 0xE4, 0x04,                                              // language 0, code page 1252
    0x01, 0x00, 0x01, 0x00, 'A', 0x00, 0xE9, 0x00,                       // "A" = "é" in code page 1252
    0x03, 0x00, 0x01, 0x00, 'K', 'e', 'y', 0x00, 'v', 0x00,              // "Key" = "v"
    0x00, 0x00};                                                         // padding to four bytes

TEST(VersionBlockFormat, EncodesTheGoldenBytes) {
  EXPECT_EQ(std::vector<uint8_t>(kGoldenSection.begin(), kGoldenSection.end()), kGoldenBytes);
}

TEST(VersionBlockFormat, ParsesWhatTheEncoderWrites) {
  const std::optional<VersionBlock> block = ParseVersionBlock(kGoldenBytes);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->file_version, (FourPartVersion{8, 2, 4, 0}));
  EXPECT_EQ(block->product_version, (FourPartVersion{5, 2, 1, 7}));
  EXPECT_EQ(block->language, 0);
  EXPECT_EQ(block->code_page, 1252);
  ASSERT_EQ(block->strings.size(), 2u);
  EXPECT_EQ(block->strings[0].key, "A");
  EXPECT_EQ(block->strings[0].value, "\xE9");
  EXPECT_EQ(block->FindString("Key"), "v");
  EXPECT_EQ(block->FindString("key"), std::nullopt);  // keys compare exactly
  EXPECT_EQ(block->FindString("Missing"), std::nullopt);
}

TEST(VersionBlockFormat, StoresTextsInCodePage1252) {
  struct Case {
    std::string_view utf8;
    bool storable;
  };
  const Case cases[] = {
      {"plain ASCII", true},
      {"\xC2\xA9 \xC3\xBF", true},             // © ÿ: the upper half maps one to one
      {"\xE2\x82\xAC\xC5\xB8", true},          // € Ÿ: from the 0x80..0x9F row
      {"", true},
      {"\xC2\x81", false},                     // U+0081: a byte the code page leaves undefined
      {"\xE2\x9C\x93", false},                 // ✓: not in the code page
      {"\xC0\xAF", false},                     // overlong '/'
      {"\xE2\x82", false},                     // cut-off sequence
      {"\xED\xA0\x80", false},                 // surrogate
      {"\xFF", false},                         // not UTF-8 at all
      {std::string_view("a\0b", 3), false},    // a 0x00 would end the C string early
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsStorableVersionText(c.utf8), c.storable) << testing::PrintToString(std::string(c.utf8));
  }

  static constexpr VersionStringSpec kHigh[] = {{"K", "\xE2\x82\xAC\xC5\xB8\xC2\xA9"}};
  constexpr VersionBlockSpec spec{{}, {}, kHigh};
  constexpr auto section = EncodeVersionBlock<VersionSectionSize(EncodedVersionBlockSize(spec))>(spec);
  const std::optional<VersionBlock> block = ParseVersionBlock(section);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->FindString("K"), "\x80\x9F\xA9");
}

TEST(VersionBlockFormat, RefusesSpecsThatCannotBeStored) {
  const std::string long_text(70000, 'x');
  const std::string fitting_text(65000, 'x');
  const VersionStringSpec empty_key[] = {{"", "v"}};
  const VersionStringSpec bad_value[] = {{"K", "\xE2\x9C\x93"}};
  const VersionStringSpec too_long[] = {{"K", long_text}};
  const VersionStringSpec fitting[] = {{"K", fitting_text}};
  EXPECT_EQ(EncodedVersionBlockSize({{}, {}, empty_key}), 0u);
  EXPECT_EQ(EncodedVersionBlockSize({{}, {}, bad_value}), 0u);
  EXPECT_EQ(EncodedVersionBlockSize({{}, {}, too_long}), 0u);
  EXPECT_EQ(EncodedVersionBlockSize({{}, {}, fitting}), 32u + 4u + 2u + 65001u);
  // A size that does not match the description gives zeros, which no reader takes.
  const auto wrong = EncodeVersionBlock<8>(kGoldenSpec);
  EXPECT_EQ(ParseVersionBlock(wrong), std::nullopt);
}

// Damage to the golden block: each must make the block unusable as a whole.
TEST(VersionBlockFormat, RefusesMalformedBlocks) {
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;  // written at offset
  };
  const Case cases[] = {
      {"magic", 0, {'X'}},
      {"unknown format", 4, {0x02}},
      {"block size below the header", 8, {31}},
      {"block size beyond the section", 8, {53}},
      {"block size cutting the last text", 8, {48}},
      {"block size leaving bytes after the last text", 8, {52}},
      {"more texts than stored", 6, {3}},
      {"fewer texts than stored", 6, {1}},
      {"text count that cannot fit", 6, {0xFF, 0xFF}},
      {"empty key", 32, {0x00, 0x00}},
      {"key not terminated", 37, {'B'}},
      {"0x00 inside a key", 45, {0x00}},
      {"value running past the block", 42, {0x02}},
      {"key length running past the block", 40, {0xFF, 0xFF}},
      {"non-zero byte after the block", 51, {0x01}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = kGoldenBytes;
    std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(c.offset));
    EXPECT_EQ(ParseVersionBlock(damaged), std::nullopt) << c.what;
  }

  // A text with an empty key, framed correctly otherwise.
  std::vector<uint8_t> empty_key(kGoldenBytes.begin(), kGoldenBytes.begin() + 32);
  empty_key[6] = 1;   // one text
  empty_key[8] = 38;  // block size
  empty_key.insert(empty_key.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(ParseVersionBlock(empty_key), std::nullopt);
}

TEST(VersionBlockFormat, SectionLengthAroundTheBlock) {
  std::vector<uint8_t> bytes = kGoldenBytes;
  bytes.resize(50);  // no padding at all
  EXPECT_TRUE(ParseVersionBlock(bytes).has_value());
  bytes.resize(200, 0);  // zeros the sanitizer may add around the array
  EXPECT_TRUE(ParseVersionBlock(bytes).has_value());
  bytes.resize(49);
  EXPECT_EQ(ParseVersionBlock(bytes), std::nullopt);
  bytes.resize(31);
  EXPECT_EQ(ParseVersionBlock(bytes), std::nullopt);
  EXPECT_EQ(ParseVersionBlock({}), std::nullopt);

  // Two blocks one after the other (two arrays in one module) are refused.
  std::vector<uint8_t> doubled = kGoldenBytes;
  doubled.insert(doubled.end(), kGoldenBytes.begin(), kGoldenBytes.end());
  EXPECT_EQ(ParseVersionBlock(doubled), std::nullopt);
}

}  // namespace
}  // namespace platform::version
