// How a module's FileVersion text becomes its release, version and beta
// letters, and which string table a record reads.
#include "common/version_record.h"

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

using platform::version::VersionBlock;

struct ParseCase {
  const char* text;
  // Expected texts; nullptr for a text that must not parse.
  const char* release;
  const char* version;
  const char* beta_letters;
  bool beta;
};

const ParseCase kParseCases[] = {
    {"8.2.4.0", "8", "2.04", "0", false},
    {"5.2.1.0", "5", "2.01", "0", false},
    {"8, 2, 4, 0", "8", "2.04", "0", false},           // any non-digits separate
    {"V 8.2.4.0 final", "8", "2.04", "0", false},      // leading text skipped, trailing text ignored
    {"8.2.4.0.9", "8", "2.04", "0", false},            // a fifth part is never read
    {"8.10.45.2", "8", "10.45", "b", true},
    {"8.2.123.0", "8", "2.123", "0", false},
    {"8.2.04.0", "8", "2.04", "0", false},             // two digits are kept as written
    {"8.2.0.0", "8", "2.00", "0", false},
    {"123.45.67.890", "123", "45.67", "hi`", true},    // '0' of a beta becomes '`'
    {"8.2.4.10", "8", "2.04", "a`", true},
    {"8.2.4.00", "8", "2.04", "``", true},             // more than one digit is a beta even when zero
    {"8.2.4.1", "8", "2.04", "a", true},
    {"8.10.123.0", nullptr, nullptr, nullptr, false},  // the third part does not fit
    {"8.2.1234.0", nullptr, nullptr, nullptr, false},
    {"1234.2.4.0", nullptr, nullptr, nullptr, false},  // a release of four digits
    {"8.123.4.0", nullptr, nullptr, nullptr, false},   // a second part of three digits
    {"8.2.4.1234", nullptr, nullptr, nullptr, false},  // a fourth part of four digits
    {"8.2.4", nullptr, nullptr, nullptr, false},       // the text ends before the fourth part
    {"8", nullptr, nullptr, nullptr, false},
    {"", nullptr, nullptr, nullptr, false},
    {"no digits here", nullptr, nullptr, nullptr, false},
};

TEST(VersionRecord, ParsesFileVersions) {
  for (const ParseCase& c : kParseCases) {
    const std::optional<twl::FileVersionTexts> texts = twl::ParseFileVersion(c.text);
    if (c.release == nullptr) {
      EXPECT_FALSE(texts.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(texts.has_value()) << c.text;
    EXPECT_EQ(texts->release, c.release) << c.text;
    EXPECT_EQ(texts->version, c.version) << c.text;
    EXPECT_EQ(texts->beta_letters, c.beta_letters) << c.text;
    EXPECT_EQ(texts->beta, c.beta) << c.text;
  }
}

VersionBlock BlockWith(const char* file_version) {
  VersionBlock block;
  block.file_version = {8, 2, 4, 0};
  block.product_version = {8, 2, 4, 0};
  block.language = platform::version::kVersionLanguageNeutral;
  block.code_page = platform::version::kVersionCodePage1252;
  if (file_version != nullptr) block.strings.push_back({"FileVersion", file_version});
  block.strings.push_back({"ModuleName", "Twl-Test"});
  block.strings.push_back({"ModuleCopyright", "\xA9 2018"});
  return block;
}

TEST(VersionRecord, RecordHoldsTheTextsInTheirFields) {
  const auto record = twl::MakeVersionRecord(BlockWith("8.10.45.2"));
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->release_text, "8");
  EXPECT_STREQ(record->version_text, "10.45");
  EXPECT_STREQ(record->beta_letters, "b");
  EXPECT_EQ(record->beta_flag, 1u);
  EXPECT_EQ(twl::ComposeReleaseText(*record), "R8-V10.45b");
  EXPECT_STREQ(twl::FindVersionString(*record, "ModuleName"), "Twl-Test");
  EXPECT_STREQ(twl::FindVersionString(*record, "ModuleCopyright"), "\xA9 2018");  // code page bytes, as stored
  EXPECT_EQ(twl::FindVersionString(*record, "modulename"), nullptr);               // keys compare exactly
  EXPECT_EQ(twl::FindVersionString(*record, "ModuleAuthor"), nullptr);
}

TEST(VersionRecord, TheReleaseTextLeavesOutTheLettersOfAFinal) {
  const auto record = twl::MakeVersionRecord(BlockWith("8.2.4.0"));
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->beta_letters, "0");
  EXPECT_EQ(twl::ComposeReleaseText(*record), "R8-V2.04");
}

TEST(VersionRecord, NoRecordWithoutAReadableFileVersion) {
  EXPECT_EQ(twl::MakeVersionRecord(BlockWith(nullptr)), nullptr);
  EXPECT_EQ(twl::MakeVersionRecord(BlockWith("1234.2.4.0")), nullptr);
  EXPECT_EQ(twl::MakeVersionRecord(BlockWith("")), nullptr);
}

// The package's readers look only in the table of the neutral language and
// code page 1252; a block with texts of another table has none for them.
TEST(VersionRecord, TextsOfAnotherLanguageOrCodePageAreNotRead) {
  VersionBlock english = BlockWith("8.2.4.0");
  english.language = 0x0409;
  EXPECT_EQ(twl::MakeVersionRecord(std::move(english)), nullptr);
  VersionBlock unicode = BlockWith("8.2.4.0");
  unicode.code_page = 1200;
  EXPECT_EQ(twl::MakeVersionRecord(std::move(unicode)), nullptr);
}

}  // namespace
