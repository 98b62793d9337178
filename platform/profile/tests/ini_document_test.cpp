/*
 * Pins down how IniDocument parses, looks up, edits and renders INI text, all in memory. Most
 * tests start from kFile, whose odd lines each stand for one rule. Lookup tests compare values and
 * name lists, while edit tests compare the whole rendered text, so a change to an unrelated line
 * fails them too. The last test covers the name and value checks that keep written text readable.
 */
#include "platform/profile/ini_document.h"

#include <gtest/gtest.h>

namespace platform::profile {
namespace {

// A file as people and the system's own writer leave them: a comment on top,
// entries above the first section, loose spacing, blank lines between
// sections, a line that is neither, and a section that appears twice.
constexpr std::string_view kFile =
    "; written by hand\r\n"
    "orphan=1\r\n"
    "[Printer]\r\n"
    "Selected=M37 Line 1\r\n"
    "  Speed  =  130  \r\n"
    "; the density is a percentage\r\n"
    "Density=-20\r\n"
    "\r\n"
    "[ Command Lines ]\r\n"
    "Command 0=\"ESC [21 00]\"\r\n"
    "Command 1='quoted'\r\n"
    "Command 2=\"only a left quote\r\n"
    "Command 3=a=b\r\n"
    "not an entry\r\n"
    "\r\n"
    "[PRINTER]\r\n"
    "Selected=shadowed\r\n";

TEST(IniDocument, ReadsValuesAsTheProfileFunctionsHandThemOut) {
  const IniDocument doc = IniDocument::Parse(kFile);
  struct Case {
    const char* section;
    const char* key;
    // Optional, so that an absent entry stays distinct from one with an empty value.
    std::optional<std::string> value;
  } cases[] = {
      {"Printer", "Selected", "M37 Line 1"},
      {"printer", "SELECTED", "M37 Line 1"},          // names compare without case
      {"Printer", "Speed", "130"},                     // key and value trimmed
      {"Printer", "Density", "-20"},
      {"Command Lines", "Command 0", "ESC [21 00]"},   // header name trimmed, quotes dropped
      {"Command Lines", "command 1", "quoted"},        // single quotes too
      {"Command Lines", "Command 2", "\"only a left quote"},
      {"Command Lines", "Command 3", "a=b"},           // the first '=' splits
      {"Command Lines", "not an entry", std::nullopt},
      {"Printer", "; the density is a percentage", std::nullopt},
      {"", "orphan", std::nullopt},                    // above any section: kept, never read
      {"Missing", "Selected", std::nullopt},
      {"Printer", "Missing", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.Value(c.section, c.key), c.value) << c.section << "/" << c.key;
  }
}

// Case pairs here do not share one distance: D6/F6 and C4/E4 lie 20 hex apart, 8A/9A 10, and 9F/FF
// 60. D7/F7 also lie 20 apart, so a plain offset rule would wrongly join them.
TEST(IniDocument, FoldsTheLettersOfCodePage1252) {
  // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
  // and "e" is one.
  const IniDocument doc = IniDocument::Parse("[Gr\xD6\xDF" "e]\nL\xC4NGE=1\n\x8A\x8C\x8E\x9F=2\n");
  EXPECT_EQ(doc.Value("gr\xF6\xDF" "e", "l\xE4nge"), "1");
  EXPECT_EQ(doc.Value("GR\xD6\xDF" "E", "\x9A\x9C\x9E\xFF"), "2");
  // The multiplication and division signs are not a letter pair.
  EXPECT_FALSE(EqualsIgnoringCase("\xD7", "\xF7"));
}

TEST(IniDocument, ReadsLineFeedFilesAndWritesCrLf) {
  const IniDocument doc = IniDocument::Parse("[A]\nx=1\n\n[B]\ny=2");  // no line end at the end
  EXPECT_EQ(doc.Value("A", "x"), "1");
  EXPECT_EQ(doc.Value("B", "y"), "2");
  // The blank line between the sections survives, and the last line gains the line end it lacked.
  EXPECT_EQ(doc.Render(), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
}

// The later [PRINTER] adds no second name, and its Selected no second key; the first spelling is
// the one listed. Comments, the orphan entry and the line without '=' are left out.
TEST(IniDocument, ListsSectionsAndKeysOnceInFileOrder) {
  const IniDocument doc = IniDocument::Parse(kFile);
  EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"Printer", "Command Lines"}));
  EXPECT_EQ(doc.KeyNames("COMMAND LINES"),
            (std::vector<std::string>{"Command 0", "Command 1", "Command 2", "Command 3"}));
  EXPECT_EQ(doc.KeyNames("Printer"), (std::vector<std::string>{"Selected", "Speed", "Density"}));
  EXPECT_TRUE(doc.KeyNames("Missing").empty());
}

// Every edit below must leave each line it does not own as it was.
class IniDocumentEdit : public ::testing::Test {
 protected:
  // The framework builds a new fixture for each test, so edits never carry over from one to the
  // next.
  IniDocument doc_ = IniDocument::Parse(kFile);
  std::string original_ = std::string(kFile);

  // The original text with `from` replaced by `to` (which must occur once).
  std::string Expect(std::string_view from, std::string_view to) const {
    std::string text = original_;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A second match would make it unclear which line the edit should touch, since only the first
    // is replaced below.
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
    return text.replace(at, from.size(), to);
  }
};

TEST_F(IniDocumentEdit, RewritesAnExistingEntryInPlace) {
  EXPECT_TRUE(doc_.Set("printer", "speed", "200"));
  // The whole line is written anew with the caller's spelling of the key, so the old capital,
  // padding and spaces around '=' go.
  EXPECT_EQ(doc_.Render(), Expect("  Speed  =  130  \r\n", "speed=200\r\n"));
  EXPECT_FALSE(doc_.Set("Printer", "speed", "200")) << "same text again is no change";
}

TEST_F(IniDocumentEdit, AddsANewKeyAfterTheSectionsLastLineBeforeTheBlankOnes) {
  EXPECT_TRUE(doc_.Set("Printer", "Form", "1"));
  EXPECT_EQ(doc_.Render(), Expect("Density=-20\r\n", "Density=-20\r\nForm=1\r\n"));
}

TEST_F(IniDocumentEdit, AppendsANewSectionAtTheEnd) {
  // Both names are trimmed before they are stored, and no blank line is put in front of the new
  // header.
  EXPECT_TRUE(doc_.Set(" New ", " Key ", "v"));
  EXPECT_EQ(doc_.Render(), original_ + "[New]\r\nKey=v\r\n");
  EXPECT_EQ(doc_.Value("new", "key"), "v");
}

// Lookups stop at the first section too, so a change made in the later one would not be read back.
TEST_F(IniDocumentEdit, EditsOnlyTheFirstOfTwoEqualSections) {
  EXPECT_TRUE(doc_.Set("Printer", "Selected", "other"));
  EXPECT_EQ(doc_.Render(), Expect("Selected=M37 Line 1\r\n", "Selected=other\r\n"));
}

TEST_F(IniDocumentEdit, DeletesAKey) {
  EXPECT_TRUE(doc_.DeleteKey("Command Lines", "COMMAND 1"));
  EXPECT_EQ(doc_.Render(), Expect("Command 1='quoted'\r\n", ""));
  EXPECT_FALSE(doc_.DeleteKey("Command Lines", "Command 1"));
  EXPECT_FALSE(doc_.DeleteKey("Missing", "Command 1"));
}

// The comment and the blank line inside the first section go with it. The blank line after "not an
// entry" stays, as it belongs to the section before the second header.
TEST_F(IniDocumentEdit, DeletesASectionUpToTheNextHeaderAndItsTwins) {
  EXPECT_TRUE(doc_.DeleteSection("printer"));
  EXPECT_EQ(doc_.Render(),
            "; written by hand\r\n"
            "orphan=1\r\n"
            "[ Command Lines ]\r\n"
            "Command 0=\"ESC [21 00]\"\r\n"
            "Command 1='quoted'\r\n"
            "Command 2=\"only a left quote\r\n"
            "Command 3=a=b\r\n"
            "not an entry\r\n"
            "\r\n");
  // Had the twin survived, this lookup would now find "shadowed".
  EXPECT_FALSE(doc_.Value("Printer", "Selected"));
  EXPECT_FALSE(doc_.DeleteSection("Printer"));
}

// Section and key names break on different characters. "a=b" works in a header, but as a key it
// would split at the '='; "a]b" works as a key, but would close a header early. A key that starts
// with '[' or, once trimmed, ';' would read back as a header or a comment.
TEST(IniDocument, KnowsWhichNamesAndValuesReadBackAsWritten) {
  for (const char* good : {"Printer", "Command Lines", " padded ", "Gr\xF6\xDF" "e", "a=b"}) {
    EXPECT_TRUE(ValidSectionName(good)) << good;
  }
  for (const char* bad : {"", "   ", "a]b", "a\nb", "a\rb"}) EXPECT_FALSE(ValidSectionName(bad)) << bad;
  for (const char* good : {"Block-00", "Command 12", " x ", "a]b"}) EXPECT_TRUE(ValidKeyName(good)) << good;
  for (const char* bad : {"", " ", "a=b", "[x", " ;x", "a\nb"}) EXPECT_FALSE(ValidKeyName(bad)) << bad;
  EXPECT_TRUE(ValidValue(""));
  EXPECT_TRUE(ValidValue("Print Image \xF7 GS [27 02 00]"));
  // A line break would end the value there, and "#0" would become a line of its own.
  EXPECT_FALSE(ValidValue("Print Image\n#0"));
  EXPECT_FALSE(ValidValue("x\r"));
}

}  // namespace
}  // namespace platform::profile
