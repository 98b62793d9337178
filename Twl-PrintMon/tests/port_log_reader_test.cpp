// The port log reader against texts that the print monitor's own log writer
// makes, so that the writer's columns and the reader's stay one format.
#include "common/port_log/port_log_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Twl-PrintMon/log_format.h"

namespace twl::port_log {
namespace {

using Bytes = std::vector<uint8_t>;

// One fixed moment for all lines, so the texts do not depend on the time of the run.
const pm::LocalTime kMoment{2026, 12, 17, 11, 47, 3, 125};

std::string Line(std::string_view writer, std::string_view text) { return pm::FormatLogLine(kMoment, writer, text); }

// A log as the monitor writes it around one write and one read.
std::string LogOf(const Bytes& written, const Bytes& read, uint32_t max_kb = 0) {
  // A log is recognised by this line, so it has to come first.
  std::string log = Line(pm::kWriterLog, "LOG-FILE /var/log/Twl_Pm_COM5_20261217_114703.log");
  log += Line(pm::kWriterIo, pm::IoEventText(3));
  log += Line(pm::kWriterIo, pm::WriteStartText(static_cast<uint32_t>(written.size()), 10000));
  // The mark tells the directions apart: '>' for written bytes, '<' for read ones.
  // DumpLines::kWritesOnly selects by it.
  log += pm::FormatHexDump(written, '>', max_kb);
  log += Line(pm::kWriterIo, pm::WriteEndText(static_cast<uint32_t>(written.size()), 12));
  log += Line(pm::kWriterIo, pm::ReadStartText(32, 100));
  log += Line(pm::kWriterIo, pm::ReadEndText(static_cast<uint32_t>(read.size()), 3));
  log += pm::FormatHexDump(read, '<', max_kb);
  return log;
}

// Every byte value, and long runs of the brackets that a dump's character
// column shows as they are.
Bytes BracketHeavyTraffic() {
  Bytes bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  // Gives the pattern "][[" over and over, so brackets fall at many places in the character
  // column.
  for (int i = 0; i < 70; ++i) bytes.push_back(i % 3 == 0 ? 0x5D : 0x5B);
  // In the character column this looks like hex groups of a dump, and the reader must not take it
  // for bytes. The block is now 256 + 70 + 8 = 334 bytes, ten full lines and one of 14 bytes with
  // fillers.
  bytes.insert(bytes.end(), {'[', '4', '1', ']', '[', 'F', 'F', ' '});
  return bytes;
}

TEST(PortLogReader, ReplaysExactlyTheWrittenBytesOfALog) {
  const Bytes written = BracketHeavyTraffic();
  const Bytes read = {0x1B, 0xFF, 0x01, 0x0E, 0x5B, 0x5D};
  const std::string log = LogOf(written, read);
  ASSERT_TRUE(IsPortLogStart(log));
  EXPECT_EQ(ReadDumpBytes(log, DumpLines::kWritesOnly), written);

  Bytes both = written;
  both.insert(both.end(), read.begin(), read.end());
  EXPECT_EQ(ReadDumpBytes(log, DumpLines::kEvery), both);
}

TEST(PortLogReader, TruncationNoticeAndFillersGiveNothing) {
  Bytes written(5000);
  // 13 is odd, so any 256 bytes in a row all differ, and a lost or shifted line shows up.
  for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(i * 13);
  const Bytes got = ReadDumpBytes(pm::FormatHexDump(written, '>', 1), DumpLines::kWritesOnly);
  // A limit of 1 KB keeps 512 bytes at each end. The last part would begin at 5000 - 512 = 4488,
  // which moves up to the next line start, 4512, so 488 bytes remain of it.
  Bytes expected(written.begin(), written.begin() + 512);
  expected.insert(expected.end(), written.begin() + 4512, written.end());
  EXPECT_EQ(got, expected);
}

TEST(PortLogReader, LinesEndingInLineFeedAloneReadAlike) {
  const Bytes written = BracketHeavyTraffic();
  std::string dump = pm::FormatHexDump(written, '>', 0);
  std::string unix_form;
  for (char c : dump) {
    // The character column shows a carriage return in the data as a substitute character, so the
    // ones dropped here are line ends only.
    if (c != '\r') unix_form += c;
  }
  EXPECT_EQ(ReadDumpBytes(unix_form, DumpLines::kWritesOnly), written);
}

TEST(PortLogReader, StopsWhenTheCapacityIsFull) {
  const Bytes written = BracketHeavyTraffic();
  // 33 is one full line of 32 bytes and one byte more, so the reader has to stop inside the second
  // line. The 0xEE behind it shows a write past the end.
  Bytes out(40, 0xEE);
  EXPECT_EQ(ReadDumpBytes(pm::FormatHexDump(written, '>', 0), DumpLines::kEvery, std::span(out).first(33)), 33u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 33), Bytes(written.begin(), written.begin() + 33));
  EXPECT_EQ(out[33], 0xEE);
}

TEST(PortLogReader, DamagedLinesGiveNothing) {
  const std::string good = pm::FormatHexDump(Bytes{0x41, 0x42}, '>', 0);
  struct Case {
    size_t at;
    char becomes;
  };
  // Each case breaks one fixed place of the line: the space after the mark, the x of 0x, an offset
  // digit, the opening bracket, the closing bracket and the opening quote.
  const Case cases[] = {{1, 'x'}, {3, 'y'}, {5, 'g'}, {13, ' '}, {109, ' '}, {111, 'x'}};
  for (const Case& c : cases) {
    std::string damaged = good;
    damaged[c.at] = c.becomes;
    EXPECT_TRUE(ReadDumpBytes(damaged, DumpLines::kEvery).empty()) << "offset " << c.at;
  }
  // 111 characters end just before the opening quote at offset 111.
  EXPECT_TRUE(ReadDumpBytes(good.substr(0, 111), DumpLines::kEvery).empty());
}

TEST(PortLogReader, RecognisesLogsAndDumpsByTheirFirstLine) {
  const std::string log = LogOf({0x41}, {});
  const std::string dump = pm::FormatHexDump(Bytes{0x41}, '>', 0);
  const std::string read_dump = pm::FormatHexDump(Bytes{0x41}, '<', 0);
  const std::string two_lines = pm::FormatHexDump(Bytes(40, 0x41), '>', 0);
  // Begins with the line at offset 0x00000020. A dump has to start at offset 0 to be recognised.
  const std::string second_line_first = two_lines.substr(two_lines.find("\r\n") + 2) + two_lines;
  struct Case {
    std::string text;
    bool log;
    bool dump;
  };
  // The one-byte dump line is 114 characters long without its line end: 112 up to and including
  // the opening quote, the character and the closing quote. At 113 the closing quote is gone. A
  // dump of read bytes alone is not accepted either.
  const Case cases[] = {
      {log, true, false},
      {dump, false, true},
      {dump.substr(0, 114), false, true},
      {dump.substr(0, 113), false, false},
      {read_dump, false, false},
      {second_line_first, false, false},
      {std::string(200, 'x'), false, false},
      {"<TREVALO COMMAND FILE>\r\nESC [f2 01 00]", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPortLogStart(c.text), c.log) << c.text;
    EXPECT_EQ(IsHexDumpStart(c.text), c.dump) << c.text;
  }
}

}  // namespace
}  // namespace twl::port_log
