// The driver configuration file's text: how values are written and broken
// into lines, and how a file (also one edited by hand) is read back.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "Twl-ServiceTool/driver_configuration_file.h"

namespace twl::svc {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that count up from 0 make a swapped, lost or repeated byte show in the comparison, which
// equal bytes would not.
Bytes Counting(size_t count) {
  Bytes bytes(count);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

// The tests pick entries by index, so they depend on the order that DriverConfigurationEntries
// returns. The first test pins parts of that order.
const std::vector<DriverConfigurationEntry> kEntries = DriverConfigurationEntries("Trevalo M37");
const DriverConfigurationEntry& kDeviceMode = kEntries[0];
const DriverConfigurationEntry& kSettings = kEntries[3];

TEST(DriverConfigurationFile, EntriesOfOnePrinter) {
  // ASSERT rather than EXPECT: with fewer entries, the indexing below would run past the end.
  ASSERT_EQ(kEntries.size(), 6u);
  EXPECT_EQ(kEntries[0].KeyLine(),
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Trevalo M37\\TREVALO-DRIVER]");
  EXPECT_EQ(kEntries[1].KeyLine(), "[HKEY_CURRENT_USER\\Printers\\DevModePerUser]");
  EXPECT_EQ(kEntries[2].value_name, "Trevalo M37");
  EXPECT_EQ(kEntries[4].value_name, "TREVALO-PMP-SETTINGS");
  EXPECT_EQ(kEntries[5].KeyLine(),
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Trevalo M37]");
  EXPECT_EQ(kEntries[5].value_name, "Default DevMode");
}

TEST(DriverConfigurationFile, ValueLinesBreakBefore78Characters) {
  const std::string text = FormatEntry(kSettings, Counting(30));
  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 4u) << text;
  EXPECT_EQ(lines[0], kSettings.KeyLine());
  EXPECT_EQ(lines[1],
            "\"TREVALO-SETTINGS\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,\\");
  // The name and "=hex:" take 23 characters and 18 bytes take 3 each, which makes 77; the
  // backslash is the 78th. The remaining 12 bytes go on the next line.
  EXPECT_EQ(lines[1].size(), 78u);  // 77 and the backslash
  EXPECT_EQ(lines[2], "  12,13,14,15,16,17,18,19,1a,1b,1c,1d");
  // The text ends in two line feeds, and SplitLines gives one empty line for them, not two.
  EXPECT_EQ(lines[3], "");
  EXPECT_TRUE(text.ends_with("1d\n\n"));

  // Long values: every line but the last holds at most 78 characters before its backslash.
  for (const std::string& line : SplitLines(FormatEntry(kSettings, Bytes(500, 0xAB)))) {
    // Key lines are not broken, so the length limit does not apply to them.
    if (line.starts_with("[")) continue;
    EXPECT_LE(line.size(), 79u);
    if (line.size() == 79u) {
      EXPECT_EQ(line.back(), '\\');
    }
  }
}

TEST(DriverConfigurationFile, DeviceModeBreaksAfter15ThenEvery25Bytes) {
  // Exactly 15 bytes fill the first line, and no comma or backslash may follow when nothing is
  // left to continue.
  EXPECT_EQ(FormatEntry(kDeviceMode, Counting(15)),
            kDeviceMode.KeyLine() + "\n\"TREVALO-DEVMODE\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e\n");
  // 41 bytes are 15, 25 and 1, so three value lines follow the key line. Unlike the settings
  // entry, this one ends without a blank line.
  const std::vector<std::string> lines = SplitLines(FormatEntry(kDeviceMode, Counting(41)));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[1].ends_with("0e,\\"));
  EXPECT_EQ(lines[2], "  0f,10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,\\");
  EXPECT_EQ(lines[3], "  28");
  // An empty value is still written, with nothing behind "hex:".
  EXPECT_EQ(FormatEntry(kDeviceMode, {}), kDeviceMode.KeyLine() + "\n\"TREVALO-DEVMODE\"=hex:\n");
}

TEST(DriverConfigurationFile, RoundTripAndHandEditedFiles) {
  const Bytes bytes = Counting(200);
  for (const auto& entry : kEntries) {
    // The reader is told how many bytes to expect. Running over all entries covers both ways of
    // breaking lines.
    const EntryBytes found = FindEntryBytes(SplitLines(FormatEntry(entry, bytes)), entry, bytes.size());
    EXPECT_EQ(found.finding, EntryFinding::kFound) << entry.value_name;
    EXPECT_EQ(found.bytes, bytes);
  }
  // Upper-case digits, a lower-case hive, CR LF line ends, and a key line of
  // the same key that holds another value first.
  const std::string edited =
      "[hkey_local_machine\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Trevalo M37\\TREVALO-DRIVER]\r\n"
      "\"TREVALO-PMP-SETTINGS\"=hex:01\r\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Trevalo M37\\TREVALO-DRIVER]\r\n"
      "\"TREVALO-SETTINGS\"=hex:AB,cD,\\\r\n"
      "  EF,\r\n"
      "  0A\r\n";
  // The search must go on past the first key line, which holds only another value. The line with
  // EF ends in a comma without a backslash and is still continued, giving 4 bytes.
  const EntryBytes found = FindEntryBytes(SplitLines(edited), kSettings, 4);
  EXPECT_EQ(found.finding, EntryFinding::kFound);
  EXPECT_EQ(found.bytes, (Bytes{0xAB, 0xCD, 0xEF, 0x0A}));
  // The lower-case hive counts as the printer's own key too.
  EXPECT_TRUE(NamesOnlyOwnKeys(SplitLines(edited), "Trevalo M37"));
}

// kMissing means no hex value was found under the entry's key, which includes a value of another
// type such as dword. kMalformed means the value is there but its text does not hold up.
TEST(DriverConfigurationFile, BrokenValueTextsFailTheEntry) {
  const std::string key = kSettings.KeyLine() + "\n";
  const struct {
    std::string text;
    EntryFinding finding;
  } cases[] = {
      {key + "\"TREVALO-SETTINGS\"=hex:01,02,03", EntryFinding::kFound},
      {key + "\"TREVALO-SETTINGS\"=hex:01,02", EntryFinding::kMalformed},            // too few
      {key + "\"TREVALO-SETTINGS\"=hex:01,02,03,04", EntryFinding::kMalformed},      // too many
      {key + "\"TREVALO-SETTINGS\"=hex:01,02,03,", EntryFinding::kMalformed},        // a comma after the last
      {key + "\"TREVALO-SETTINGS\"=hex:01,0g,03", EntryFinding::kMalformed},         // not a digit
      {key + "\"TREVALO-SETTINGS\"=hex:01,02,\\\n03", EntryFinding::kMalformed},     // no two blanks
      {key + "\"TREVALO-SETTINGS\"=hex:01,02,\\", EntryFinding::kMalformed},         // the file ends
      {key + "\"TREVALO-SETTINGS\"=hex:01 02 03", EntryFinding::kMalformed},
      {key + "\"TREVALO-SETTINGS\"=dword:00000001", EntryFinding::kMissing},
      {"\"TREVALO-SETTINGS\"=hex:01,02,03", EntryFinding::kMissing},                 // no key line
      {key, EntryFinding::kMissing},                                                   // no value line
  };
  // All cases ask for 3 bytes, so both 2 and 4 well-formed bytes are malformed.
  for (const auto& c : cases) EXPECT_EQ(FindEntryBytes(SplitLines(c.text), kSettings, 3).finding, c.finding) << c.text;
}

TEST(DriverConfigurationFile, OnlyThePrintersOwnKeys) {
  const std::string own = FormatEntry(kSettings, Counting(3));
  EXPECT_TRUE(NamesOnlyOwnKeys(SplitLines(own), "Trevalo M37"));
  // The same text is judged by the printer name given: keys of one printer are foreign to another.
  EXPECT_FALSE(NamesOnlyOwnKeys(SplitLines(own), "Trevalo M24"));
  // A single foreign key is enough to refuse the text, even behind a valid entry.
  EXPECT_FALSE(NamesOnlyOwnKeys(SplitLines(own + "[HKEY_LOCAL_MACHINE\\SYSTEM\\Setup]\n\"x\"=hex:01\n"), "Trevalo M37"));
  EXPECT_FALSE(NamesOnlyOwnKeys(SplitLines("[HKEY_USERS\\Printers\\DevModes2]\n"), "Trevalo M37"));

  EXPECT_TRUE(IsUsablePrinterName("Trevalo M37"));
  // The printer name becomes part of a registry key line, where a backslash would lead to another
  // key and a line feed would break the line.
  EXPECT_FALSE(IsUsablePrinterName("..\\..\\Services"));
  EXPECT_FALSE(IsUsablePrinterName("Trevalo\nM37"));
  EXPECT_FALSE(IsUsablePrinterName(""));
}

}  // namespace
}  // namespace twl::svc
