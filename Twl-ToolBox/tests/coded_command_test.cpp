// Coded command texts through the library's exports: the reader's states and
// the edge cases of each, the dump form, the writer and the round trip.
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Twl-ToolBox/twl_tb_cmd.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The iterator pair converts each char to uint8_t, so a text byte such as '\x84' becomes 0x84
// whether char is signed or not.
Bytes Chars(std::string_view text) { return Bytes(text.begin(), text.end()); }
// Takes its left side by value and appends to that copy, so a caller's own vector keeps its
// content.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Compiles a coded text the way every sender does and returns its raw bytes.
Bytes Compile(std::string_view text) {
  // The length goes in explicitly, so the text needs no terminator and may hold any byte. It must
  // not be empty: the library answers a length of 0 with a null session.
  twl::CommandSession* session = Twl_Tb_Cmd_InitCoded(text.data(), static_cast<uint32_t>(text.size()));
  EXPECT_NE(session, nullptr);
  // An ASSERT macro cannot be used in a function that returns a value, so the null session is
  // handled by hand. The empty result looks like a text that writes nothing; only the failed
  // EXPECT above tells the two apart.
  if (session == nullptr) return {};
  const uint8_t* raw = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(Twl_Tb_Cmd_GetRaw(session, &raw, &count), 1);
  // Checks the two-bytes-per-character bound for any text a test sends through here. "#4:" is
  // among the dense ones: 3 characters give 4 bytes, below the limit of 6.
  EXPECT_LE(count, 2 * text.size());
  // The bytes are copied out before Twl_Tb_Cmd_Exit, because raw points into memory that belongs
  // to the session.
  Bytes result(raw, raw + count);
  Twl_Tb_Cmd_Exit(session);
  return result;
}

// One row of the table: the description labels a failure and also becomes the test name, so two
// rows must not differ in punctuation or blanks alone.
struct ReaderCase {
  const char* what;
  std::string text;
  Bytes raw;
};

class CodedReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(CodedReaderTable, ReadsTextIntoBytes) {
  const ReaderCase& c = GetParam();
  // Both the description and the text go into the message, since the generated test name has lost
  // its punctuation.
  EXPECT_EQ(Compile(c.text), c.raw) << c.what << ": text \"" << c.text << "\"";
}

// The texts pass through the C++ compiler first, so "\\b" reaches the reader as a backslash and a
// b. Literals such as "\xE4" "c" are split because the compiler would take the c as a further hex
// digit. Worked values: "#2:300" is 0x012C, high byte first; "#-2:1" is -1 in two bytes, FF FF;
// 4294967297 is 2^32 + 1, which leaves 1.
const ReaderCase kReaderCases[] = {
    // Text state and mnemonics.
    {"mnemonic then letter", "ESC J", {0x1B, 0x4A}},
    {"mnemonic needs a separator", "escJ", Chars("escJ")},
    {"mnemonic ends the text, any case", "esc", {0x1B}},
    {"mnemonics in a row", "ESC ESC", {0x1B, 0x1B}},
    {"tab and LF separate mnemonics", "SOH\tSO\nSI", {0x01, 0x0E, 0x0F}},
    {"SOH before SO", "SOH SO", {0x01, 0x0E}},
    {"backspace is BES, not BS", "bes BS", Cat({0x08}, Chars("BS"))},
    {"first and last of the table", "NUL US DC1", {0x00, 0x1F, 0x11}},
    {"a CR is no separator after a mnemonic", "ESC\rESC", Chars("ESCESC")},
    {"a CR is no separator before a mnemonic", "x\rESC", Chars("xESC")},
    {"mid-word is no word start", "xESC", Chars("xESC")},
    {"a quote is no separator", "ESC\"x\"", Chars("ESCx")},
    {"blanks outside quotes vanish", " a \t b ", Chars("ab")},
    {"control and high bytes are dropped", "a\r\nb\xE4" "c\x7F", Chars("abc")},
    {"single slash is text", "a/b", Chars("a/b")},
    {"printer command from a command file", "ESC [f2 01 00]", {0x1B, 0xF2, 0x01, 0x00}},
    // Escape state.
    {"control escapes", "\\b\\f\\n\\r\\t", {0x08, 0x0C, 0x0A, 0x0D, 0x09}},
    {"escaped characters stand for themselves", "\\\\\\\"\\B\\N", Chars("\\\"BN")},
    {"backslash blanks n", "\\   n", {0x0A}},
    {"\\A writes nothing", "x\\Ay", Chars("xy")},
    {"\\x opens a hex group", "\\x41]\\X4a", {0x41, 0x4A}},
    {"backslash ends a hex group", "\\X0a\\ALINE2", Cat({0x0A}, Chars("ALINE2"))},
    // Quoted state.
    {"quotes keep blanks", "\"a b\"", Chars("a b")},
    {"quotes keep control bytes", "\"\t\r\n\"", {0x09, 0x0D, 0x0A}},
    {"code page quotes", "\x84Hi \x93", Chars("Hi ")},
    {"any mark closes", "\"x\x93y", Chars("xy")},
    {"unclosed quote runs to the end", "\"ab", Chars("ab")},
    {"quotes keep mnemonics and hashes", "\"ESC #1 [41]\"", Chars("ESC #1 [41]")},
    // Hex state.
    {"hex group", "[1b 4A]", {0x1B, 0x4A}},
    {"blank between digits", "[1 B]", {0x1B}},
    {"odd digit is dropped", "[1B 4]", {0x1B}},
    {"foreign character ends the group", "[1Bz41]", Cat({0x1B}, Chars("41]"))},
    {"high byte ends the group", "[41\xE4" "42]", Cat({0x41}, Chars("42]"))},
    {"line ends inside a group are skipped", "[1\r\nB 4\n1]", {0x1B, 0x41}},
    {"unclosed group", "[41 4", {0x41}},
    // Number state.
    {"one byte", "#5", {0x05}},
    {"width and value", "#2:300", {0x01, 0x2C}},
    {"value keeps its low byte", "#300", {0x2C}},
    {"negative", "#-1", {0xFF}},
    {"negative two bytes", "#-2:1", {0xFF, 0xFF}},
    {"plus after minus", "#-+5", {0x05}},
    {"little-endian", "#L2:4660", {0x34, 0x12}},
    {"little then big", "#lb2:4660", {0x12, 0x34}},
    {"width above 4 is 4", "#9:1", {0x00, 0x00, 0x00, 0x01}},
    {"width 0 is 1", "#0:7", {0x07}},
    {"width alone", "#4:", {0x00, 0x00, 0x00, 0x00}},
    {"value wraps at 32 bits", "#4:4294967297", {0x00, 0x00, 0x00, 0x01}},
    {"a blank ends the number", "#1 2", Cat({0x01}, Chars("2"))},
    {"a letter ends the number", "#12x3", Cat({0x0C}, Chars("x3"))},
    {"a group follows a number", "#5[06]", {0x05, 0x06}},
    {"blanks after the hash", "#  7", {0x07}},
    {"foreign first character writes zero", "#x", {0x00}},
    {"foreign first character before a digit loses the number", "#x3", Chars("3")},
    {"hash at the end", "ab#", Chars("ab")},
    {"hash and blanks at the end", "#  ", {}},
    // Comment state.
    {"comment to LF", "A// x ESC\nB", Chars("AB")},
    {"comment to CR", "A//x\rB", Chars("AB")},
    {"word start after a comment", "//c\nESC", {0x1B}},
    {"comment to the end", "A//[41]", Chars("A")},
    // Nothing to write is still a valid result.
    {"only blanks", "   ", {}},
};

// Test names from the case descriptions: letters and digits only.
std::string CaseName(const ::testing::TestParamInfo<ReaderCase>& info) {
  // GoogleTest accepts only letters, digits and underscores in a parameter name and wants the
  // names unique. "backspace is BES, not BS" becomes "BackspaceIsBESNotBS".
  std::string name;
  bool upper = true;
  for (const char* p = info.param.what; *p != '\0'; ++p) {
    const char c = *p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      // The conditional binds weaker than &&, so a letter is raised only when it is lower case and
      // starts a word; capitals and digits are copied as they are.
      name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    } else {
      // A dropped character leaves no trace in the name except that the next kept one starts a new
      // word.
      upper = true;
    }
  }
  return name;
}

// ValuesIn reads kReaderCases during static initialisation, so the table has to stay above this
// line in the same source file.
INSTANTIATE_TEST_SUITE_P(States, CodedReaderTable, ::testing::ValuesIn(kReaderCases), CaseName);

// One line of the port log's hex dump, as the print monitor writes it.
std::string DumpLine(char mark, size_t offset, const Bytes& bytes) {
  char head[32];
  // The head is 14 characters long while the offset fits eight hex digits: mark, blank, "0x",
  // eight digits, blank, bracket. The fixed positions used in the tests below build on that width.
  std::snprintf(head, sizeof head, "%c 0x%8.8zx [", mark, offset);
  std::string line = head;
  // Runs over 32 places whatever the number of bytes, so the hex area is always 32 * 2 digits or
  // fillers plus 31 blanks, 95 characters, and the closing bracket falls on index 14 + 95 = 109.
  for (size_t i = 0; i < 32; ++i) {
    if (i > 0) line += ' ';
    if (i < bytes.size()) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%2.2X", bytes[i]);
      line += pair;
    } else {
      line += "--";
    }
  }
  line += "] \"";
  // One character per byte with no fillers, so this column, unlike the hex area, varies in length.
  // Bytes outside 0x20 to 0x7E show as 0xB7.
  for (uint8_t b : bytes) line += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '\xB7';
  line += "\"\r\n";
  return line;
}

// Splits the bytes into lines of 32, with offsets that start at 0 in each call; 40 bytes give
// lines of 32 and 8. Empty input gives an empty text, which Compile cannot take.
std::string Dump(char mark, const Bytes& bytes) {
  std::string text;
  for (size_t offset = 0; offset < bytes.size(); offset += 32) {
    const size_t end = std::min(bytes.size(), offset + 32);
    text += DumpLine(mark, offset, Bytes(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(end)));
  }
  return text;
}

Bytes Sequence(size_t count, uint8_t first) {
  Bytes bytes(count);
  // The step 7 shares no factor with 256, so values repeat only after 256 bytes, and a lost or
  // swapped byte shows up in the comparison.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i * 7);
  return bytes;
}

TEST(CodedReaderDumpForm, ReadsTheBytesOfEveryLine) {
  const Bytes written = Sequence(40, 0x10);  // two lines, the second with "--" fillers
  EXPECT_EQ(Compile(Dump('>', written)), written);
}

TEST(CodedReaderDumpForm, ReadLinesCountToo) {
  const Bytes written = Sequence(33, 0x80);
  const Bytes read = {0x1B, 0xFF, 0x02, 0x0E};
  // Written and read lines are joined in text order, although the second dump starts again at
  // offset 0.
  EXPECT_EQ(Compile(Dump('>', written) + Dump('<', read)), Cat(written, read));
}

TEST(CodedReaderDumpForm, ShortestDumpTextHasOneByte) {
  const std::string line = DumpLine('>', 0, {0x41});
  // 114 is 109 characters up to the hex area's end, then bracket, blank, quote, one shown byte and
  // the closing quote.
  const std::string text = line.substr(0, 114);  // up to the closing quote, no line end
  ASSERT_EQ(text.size(), 114u);
  EXPECT_EQ(Compile(text), Bytes{0x41});
}

TEST(CodedReaderDumpForm, WrongShapeIsReadAsCodedText) {
  std::string text = DumpLine('>', 0, Sequence(32, 0x30));
  // Index 109 is the place of the closing bracket after a head of 14 and a hex area of 95
  // characters.
  text[109] = ' ';  // no closing bracket where the dump has it
  const Bytes raw = Compile(text);
  ASSERT_FALSE(raw.empty());
  // In coded text the leading mark is an ordinary character and is written as itself; the dump
  // form would have skipped it.
  EXPECT_EQ(raw[0], '>');

  const std::string too_short = DumpLine('>', 0, {0x41}).substr(0, 113);
  // One character less than the shortest dump, the closing quote, is enough to leave the dump
  // form. The call to at() throws on an empty result instead of reading outside it.
  EXPECT_EQ(Compile(too_short).at(0), '>');
}

TEST(CodedReaderDumpForm, BracketsInTheCharacterColumnAreNotRead) {
  // A 0x5B byte shows as '[' in the character column; only the hex area
  // counts, so the text gives back exactly the dumped bytes.
  Bytes written = Cat(Bytes{0x5B}, Sequence(32, 0x01));
  // The second line's character column now holds "][41[[", which would add a byte 0x41 if it were
  // read as a hex group.
  written.insert(written.end(), {0x5D, 0x5B, '4', '1', 0x5B, 0x5B});
  EXPECT_EQ(Compile(Dump('>', written)), written);
}

TEST(CodedReaderDumpForm, TextLinesBetweenDumpLinesGiveNothing) {
  const Bytes written = Sequence(40, 0x20);
  // As coded text "[00000003]" would be a hex group of four bytes, so the equal result shows that
  // the line is skipped as a whole.
  const std::string text = Dump('>', written) + "2026.12.17 11:47:03.125 IO-MAN     EVENT [00000003] => WRITING PORT\r\n";
  EXPECT_EQ(Compile(text), written);
}

TEST(CodedWriter, WritesBracketedUpperCaseHex) {
  const uint8_t bytes[] = {0x1B, 0x40};
  twl::CommandSession* session = Twl_Tb_Cmd_InitRaw(bytes, 2);
  ASSERT_NE(session, nullptr);
  const char* text = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(Twl_Tb_Cmd_GetCoded(session, &text, &length), 1);
  // The length of a text made from raw bytes counts its NUL: seven visible characters and one
  // more. A session made from coded text reports the given length without one.
  EXPECT_EQ(length, 8u);
  // The explicit length 8 keeps the NUL in the expected string; built from the literal alone it
  // would end after seven characters.
  EXPECT_EQ(std::string(text, length), std::string("[1B 40]\0", 8));
  const char* str = nullptr;
  ASSERT_EQ(Twl_Tb_Cmd_GetCodedStr(session, &str), 1);
  EXPECT_STREQ(str, "[1B 40]");
  const uint8_t* raw = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(Twl_Tb_Cmd_GetRaw(session, &raw, &count), 1);
  EXPECT_EQ(Bytes(raw, raw + count), Bytes(bytes, bytes + 2));
  EXPECT_NE(raw, bytes);  // the session holds its own copy
  Twl_Tb_Cmd_Exit(session);
}

TEST(CodedWriter, RoundTripGivesTheSameBytes) {
  // The fixed seed gives the same inputs in each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  std::vector<Bytes> inputs;
  // Holds all 256 byte values once, so that the round trip of a value does not depend on the
  // random inputs.
  Bytes every_value(256);
  for (size_t i = 0; i < 256; ++i) every_value[i] = static_cast<uint8_t>(i);
  inputs.push_back(every_value);
  for (int round = 0; round < 200; ++round) {
    Bytes bytes(1 + random() % 300);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    inputs.push_back(bytes);
  }
  for (const Bytes& bytes : inputs) {
    twl::CommandSession* session = Twl_Tb_Cmd_InitRaw(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(session, nullptr);
    const char* text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(Twl_Tb_Cmd_GetCoded(session, &text, &length), 1);
    // For n bytes there are 2n digits, n - 1 blanks, two brackets and the NUL, together 3n + 2;
    // 300 bytes give 902.
    ASSERT_EQ(length, 3 * bytes.size() + 2);
    EXPECT_EQ(Compile(std::string_view(text, length - 1)), bytes);  // without its NUL
    Twl_Tb_Cmd_Exit(session);
  }
}

TEST(CommandSession, KeepsAnExactCopyOfTheCodedText) {
  const char text[] = {'E', 'S', 'C', ' ', 'J', 'x'};  // not terminated; read only 5
  // The x behind the given length must not show up in the copy, which proves that the length and
  // not a terminator ends the text.
  twl::CommandSession* session = Twl_Tb_Cmd_InitCoded(text, 5);
  ASSERT_NE(session, nullptr);
  const char* coded = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(Twl_Tb_Cmd_GetCoded(session, &coded, &length), 1);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(std::string_view(coded, length), "ESC J");
  EXPECT_NE(coded, text);
  Twl_Tb_Cmd_Exit(session);
}

// A null pointer or a zero count gives no session, and a null argument to a getter gives 0. For
// the count 0x55555555 the coded length 3n + 2 would be 4294967297, which wraps to 1 in 32 bits.
TEST(CommandSession, RefusesMissingInput) {
  const uint8_t byte = 0x41;
  EXPECT_EQ(Twl_Tb_Cmd_InitCoded(nullptr, 3), nullptr);
  EXPECT_EQ(Twl_Tb_Cmd_InitCoded("abc", 0), nullptr);
  EXPECT_EQ(Twl_Tb_Cmd_InitRaw(nullptr, 1), nullptr);
  EXPECT_EQ(Twl_Tb_Cmd_InitRaw(&byte, 0), nullptr);
  // Its coded text would not fit the 32-bit length; refused before any byte is read.
  EXPECT_EQ(Twl_Tb_Cmd_InitRaw(&byte, 0x55555555u), nullptr);

  // A valid session is needed here, so that each refusal below comes from the one null argument of
  // its call.
  twl::CommandSession* session = Twl_Tb_Cmd_InitCoded("A", 1);
  ASSERT_NE(session, nullptr);
  const uint8_t* raw = nullptr;
  const char* text = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(Twl_Tb_Cmd_GetRaw(nullptr, &raw, &count), 0);
  EXPECT_EQ(Twl_Tb_Cmd_GetRaw(session, nullptr, &count), 0);
  EXPECT_EQ(Twl_Tb_Cmd_GetRaw(session, &raw, nullptr), 0);
  EXPECT_EQ(Twl_Tb_Cmd_GetCoded(nullptr, &text, &count), 0);
  EXPECT_EQ(Twl_Tb_Cmd_GetCoded(session, nullptr, &count), 0);
  EXPECT_EQ(Twl_Tb_Cmd_GetCoded(session, &text, nullptr), 0);
  EXPECT_EQ(Twl_Tb_Cmd_GetCodedStr(nullptr, &text), 0);
  EXPECT_EQ(Twl_Tb_Cmd_GetCodedStr(session, nullptr), 0);
  Twl_Tb_Cmd_Exit(session);
  // Ending a null session has to be harmless; the check is that the test gets past this call.
  Twl_Tb_Cmd_Exit(nullptr);
}

TEST(CommandSession, NoTextMakesMoreThanTwiceItsLength) {
  // The densest rules: four-byte numbers and single-character writes, mixed
  // with every other state, at random.
  static const char* const kPieces[] = {"#4:", "#9:1", "ESC ", "[41]", "\\n", "\"x", "#", "//", "\n", "a", "[", "\\x4"};
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    // At least one piece is taken, because an empty text would be refused and Compile would report
    // a null session.
    const size_t pieces = 1 + random() % 40;
    // Pieces are joined without separators, so a state left open by one, such as a quote or a hex
    // group, decides how the following ones are read.
    for (size_t i = 0; i < pieces; ++i) text += kPieces[random() % std::size(kPieces)];
    // The bytes themselves are of no interest here, so the result is dropped; the check sits in
    // Compile.
    Compile(text);  // checks the bound
  }
}

}  // namespace
