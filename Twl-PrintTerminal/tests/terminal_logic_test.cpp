// The terminal's plain logic: the traffic dump, the history, the printer
// link's keep-open rule and poll, the predefined commands and their files,
// and what a print file sends.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Twl-PrintMon/log_format.h"
#include "Twl-PrintTerminal/command_history.h"
#include "Twl-PrintTerminal/predefined_commands.h"
#include "Twl-PrintTerminal/print_file.h"
#include "Twl-PrintTerminal/printer_link.h"
#include "Twl-PrintTerminal/terminal_files.h"
#include "Twl-PrintTerminal/tests/fake_channels.h"
#include "Twl-PrintTerminal/traffic_log.h"
#include "Twl-Api/twl_api.h"
#include "platform/core/format.h"
#include "platform/core/tick.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::pt {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FakeChannels;

// Each filler brings its own leading space, so the result follows the last hex pair directly: one
// byte and Fillers(31) make up the 32 columns of a line.
std::string Fillers(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " --";
  return s;
}

TEST(TrafficLog, LinesOfSentAndReceivedBlocks) {
  struct Case {
    Bytes bytes;
    char mark;
    size_t total;
    std::string expected;
  };
  // The forty values 0x30 to 0x57 are all printable, so the text column shows them as they are,
  // and at 32 bytes a line they spill 8 bytes onto a second line.
  Bytes forty(40);
  for (size_t i = 0; i < forty.size(); ++i) forty[i] = static_cast<uint8_t>(0x30 + i);
  std::string first_pairs, second_pairs;
  for (int i = 0; i < 32; ++i) first_pairs += std::string(i ? " " : "") + platform::Format("%2.2X", 0x30 + i);
  for (int i = 32; i < 40; ++i) second_pairs += std::string(i > 32 ? " " : "") + platform::Format("%2.2X", 0x30 + i);
  // The total is the count after the block: 3 bytes with a total of 13 cover offsets 010 to 012.
  // 0x0D and 0xE4 lie outside 0x20 to 0x7E and show as 0xB7, while 0x7E itself still shows as a
  // tilde. An empty block gives no line at all.
  const Case cases[] = {
      {{0x41}, '>', 1, "> 000-000 [41" + Fillers(31) + "] \"A\"\r\n"},
      {{0x0D, 0xE4, 0x7E}, '<', 13, "< 010-012 [0D E4 7E" + Fillers(29) + "] \"\xB7\xB7~\"\r\n"},
      {forty, '>', 40,
       "> 000-031 [" + first_pairs + "] \"0123456789:;<=>?@ABCDEFGHIJKLMNO\"\r\n> 032-039 [" + second_pairs +
           Fillers(24) + "] \"PQRSTUVW\"\r\n"},
      {{}, '>', 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTrafficLines(c.bytes, c.mark, c.total), c.expected);
}

TEST(TrafficLog, KeepsTheLast499LinesOf600) {
  std::string log;
  for (int i = 0; i < 600; ++i) log = AppendTrafficLines(log, platform::Format("line %d\r\n", i));
  size_t lines = 0;
  for (char c : log) lines += c == '\n';
  EXPECT_EQ(lines, 499u);
  EXPECT_TRUE(log.starts_with("line 101\r\n"));
  EXPECT_TRUE(log.ends_with("line 599\r\n"));
}

TEST(CommandHistory, NewestFirstWithoutDuplicatesAndAtMostFifty) {
  CommandHistory history;
  for (int i = 0; i < 51; ++i) history.Use(platform::Format("#%d", i));
  ASSERT_EQ(history.entries().size(), 50u);
  EXPECT_EQ(history.entries().front(), "#50");
  EXPECT_EQ(history.entries().back(), "#1");  // #0 pushed out

  // Using an entry that is already there moves it to the front, so the size stays at 50 and
  // nothing else is pushed out.
  history.Use("#10");
  EXPECT_EQ(history.entries().front(), "#10");
  EXPECT_EQ(std::count(history.entries().begin(), history.entries().end(), "#10"), 1);
  EXPECT_EQ(history.entries().size(), 50u);

  history.Use("#A");
  history.Use("#a");  // case counts
  EXPECT_EQ(history.entries()[1], "#A");

  // Append is not held to the limit of fifty, so 50 entries become 55. The next Use adds one more
  // and cuts the list back to 50.
  for (int i = 0; i < 5; ++i) history.Append(platform::Format("loaded %d", i));
  EXPECT_EQ(history.entries().size(), 55u);
  history.Use("next");
  EXPECT_EQ(history.entries().size(), 50u);
}

// The link against a fake printer on the fake clock.
class PrinterLinkTest : public ::testing::Test {
 protected:
  platform::FakeTickCounter clock{1000};
  FakeChannels channels;
  std::vector<Bytes> sent;
  std::vector<std::pair<Bytes, size_t>> received;
  // The callbacks copy the bytes, because a span does not own what it shows. The link is declared
  // last, so it is built after the channels, the clock and the vectors it works with and is
  // destroyed before them.
  PrinterLink link{channels, [this](std::span<const uint8_t> b) { sent.emplace_back(b.begin(), b.end()); },
                   [this](std::span<const uint8_t> b, size_t total) { received.push_back({Bytes(b.begin(), b.end()), total}); }};
};

TEST_F(PrinterLinkTest, SendKeepsTheChannelOpenUntilTheNextPoll) {
  ASSERT_TRUE(link.SendCoded("P", "#1:65"));
  // The callback gets the encoded bytes and not the typed text: "#1:65" is the number 65 in one
  // byte, 0x41.
  EXPECT_EQ(sent, std::vector<Bytes>{{0x41}});
  ASSERT_EQ(channels.opens.size(), 1u);
  EXPECT_EQ(channels.opens[0].flags, kApiOpenNoWakeUp);
  EXPECT_EQ(channels.opens[0].timeout_ms, 5000u);
  EXPECT_EQ(channels.write_timeouts, std::vector<uint32_t>{1000});
  EXPECT_TRUE(link.channel_open());

  // The channel closes 2500 ms after its last use, not after its opening. The second send comes at
  // 2499 ms and restarts the count, so the channel is still open 4998 ms after the first send and
  // closes one millisecond later.
  clock.Advance(2499);
  ASSERT_TRUE(link.SendCoded("P", "#1:66"));  // the same channel, its last use renewed
  EXPECT_EQ(channels.opens.size(), 1u);
  clock.Advance(2499);
  link.AfterOperation();
  EXPECT_TRUE(link.channel_open());
  clock.Advance(1);
  link.AfterOperation();
  EXPECT_FALSE(link.channel_open());

  // This send needs the second open, as the first channel has been closed. The poll then uses the
  // channel that the send left open, which is why the count of opens stays at 2.
  ASSERT_TRUE(link.SendCoded("P", "LF"));
  link.Poll("P");  // keep-open 0 closes it at once
  EXPECT_FALSE(link.channel_open());
  EXPECT_EQ(channels.opens.size(), 2u);
  EXPECT_EQ(channels.open_channels, 0);
}

TEST_F(PrinterLinkTest, AnotherPrinterClosesTheChannelFirst) {
  ASSERT_TRUE(link.SendCoded("P", "LF"));
  ASSERT_TRUE(link.SendCoded("p", "LF"));  // names compare with case
  EXPECT_EQ(channels.opens.size(), 2u);
  // Just one close: the channel to "P" is given up before the one to "p" opens, and the latter
  // stays open after its send.
  EXPECT_EQ(channels.closes, 1);
  EXPECT_EQ(channels.opens[1].printer, "p");
}

TEST_F(PrinterLinkTest, PollReadsChunksUntilNothingComesAndCountsThePoll) {
  // Two answers need three reads, since only a read that brings nothing ends the poll. The second
  // number of each pair is the running total within the poll: 10, then 10 + 5 = 15.
  channels.answers = {Bytes(10, 0x11), Bytes(5, 0x22)};
  link.Poll("P");
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], std::make_pair(Bytes(10, 0x11), size_t{10}));
  EXPECT_EQ(received[1], std::make_pair(Bytes(5, 0x22), size_t{15}));
  EXPECT_EQ(channels.reads, 3);
  EXPECT_EQ(channels.opens.at(0).timeout_ms, 250u);
  EXPECT_EQ(channels.opens.at(0).flags, kApiOpenNoWakeUp);
  EXPECT_FALSE(link.channel_open());

  // An answer of 70 bytes arrives in three blocks, the last with the 6 bytes left over. Its total
  // is 70 and not 85, because the count starts again with each poll.
  channels.answers = {Bytes(70, 0x33)};
  link.Poll("P");
  ASSERT_EQ(received.size(), 5u);
  EXPECT_EQ(received[4].second, 70u);
  EXPECT_EQ(received[4].first.size(), 6u);
}

TEST_F(PrinterLinkTest, FailuresLogNothing) {
  channels.refuse_open = true;
  EXPECT_FALSE(link.SendCoded("P", "LF"));
  link.Poll("P");
  channels.refuse_open = false;
  // The channel now opens but the write takes fewer bytes than it was given. That counts as a
  // failed send, and the callback for sent bytes must not run for it.
  channels.short_write = true;
  EXPECT_FALSE(link.SendCoded("P", "ESC [f2 01 00]"));
  EXPECT_FALSE(link.SendCoded("P", ""));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(received.empty());
}

TEST_F(PrinterLinkTest, FilesAndImagesOpenWithWakeUpAndTenSeconds) {
  ASSERT_TRUE(link.SendFileBytes("P", Bytes{1, 2, 3}));
  ASSERT_TRUE(link.PrintImage("P", "/tmp/ticket.png"));
  // The image goes out on the channel that the file opened, so there is one open for both. Flags
  // of 0 leave out kApiOpenNoWakeUp, unlike typed commands and polls.
  ASSERT_EQ(channels.opens.size(), 1u);
  EXPECT_EQ(channels.opens[0].flags, 0u);
  EXPECT_EQ(channels.write_timeouts, std::vector<uint32_t>{10000});
  EXPECT_EQ(channels.images, std::vector<std::string>{"/tmp/ticket.png"});
  // File bytes bypass the callback for sent bytes, so replaying a file does not fill the traffic
  // log.
  EXPECT_TRUE(sent.empty());
}

TEST(PredefinedCommands, ButtonsGroupsAndDefaults) {
  EXPECT_EQ(CommandButtonId(0), 1058);
  EXPECT_EQ(CommandButtonId(7), 1065);
  EXPECT_EQ(CommandButtonId(8), 1066);
  EXPECT_EQ(CommandButtonId(20), 1078);
  // The button ids have a gap: positions 0 to 20 are 1058 to 1078, 1079 belongs to no position,
  // and position 21 goes on at 1080. Plain addition of 1058 would be wrong from position 21 on.
  EXPECT_EQ(CommandButtonId(21), 1080);
  EXPECT_EQ(CommandButtonId(23), 1082);
  EXPECT_EQ(PositionOfCommandButton(1079), std::nullopt);
  EXPECT_EQ(PositionOfCommandButton(1080), 21);
  // Groups count from 0 but are shown from 1, and the current one stands in brackets.
  EXPECT_EQ(GroupButtonCaption(2, 2), "[3]");
  EXPECT_EQ(GroupButtonCaption(11, 2), "12");

  struct Case {
    int entry;
    const char* caption;
    const char* escape;
  };
  // A speed of 50 fits in one byte (#1), but 350 is above 255 and needs two (#2), so the length
  // byte before it changes from 01 to 02 as well. Entry 8 holds a real line break in its caption,
  // where the others hold a backslash and an n.
  const Case cases[] = {
      {0, "Line Feed", "LF"},
      {8, "Print Image\n#0", "GS [27 02 00]\\n"},
      {25, "Barcode\\n0\xB0", "ESC [56 02 00]"},
      {48, "Print Speed\\n 50 mm/sec", "ESC [F0 01 01] #1:50"},
      {54, "Print Speed\\n350 mm/sec", "ESC [F0 01 02] #2:350"},
      {56, "Print Density\\n-100 %", "ESC [F0 05 01] #1:-100 \"PRINT DENSITY -100% \"\\n"},
      {60, "Print Density\\n0 %", "ESC [F0 05 01] #1:0 \"PRINT DENSITY 0% \"\\n"},
      {61, "Print Density\\n+25 %", "ESC [F0 05 01] #1:25 \"PRINT DENSITY +25% \"\\n"},
      {64, "Print Density\\n+100 %", "ESC [F0 05 01] #1:100 \"PRINT DENSITY +100%\"\\n"},
      {168, "Reserved for customer use", "Reserved for customer use\\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(BuiltInDefault(c.entry)) << c.entry;
    // The default comes in its stored form, caption and command in one string, so it is split
    // before it is compared.
    EXPECT_EQ(SplitStoredCommand(*BuiltInDefault(c.entry)), (PredefinedCommand{c.caption, c.escape})) << c.entry;
  }
  // An entry without a default yields no value, which differs from a default with empty texts.
  EXPECT_FALSE(BuiltInDefault(3));
  EXPECT_FALSE(BuiltInDefault(287));
  EXPECT_EQ(ButtonCaption("Print Speed\\n 50 mm/sec"), "Print Speed\n 50 mm/sec");
}

TEST(PredefinedCommands, SplittingTheStoredForm) {
  struct Case {
    std::string stored;
    PredefinedCommand command;
  };
  // The first 0xF7 separates caption and command, and later ones belong to the command. Blanks and
  // tabs around both parts go, and a text without the separator gives two empty parts. The
  // literals are broken after \xF7 because a following b or c would be read as part of the hex
  // escape.
  const Case cases[] = {
      {"Cut\xF7", {"Cut", ""}},
      {"\xF7LF", {"", "LF"}},
      {" \tCut it \xF7  ESC [f0 06 01 01]\t", {"Cut it", "ESC [f0 06 01 01]"}},
      {"a\xF7" "b\xF7" "c", {"a", "b\xF7" "c"}},
      {"no separator", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitStoredCommand(c.stored), c.command) << c.stored;
}

class TerminalFilesTest : public ::testing::Test {
 protected:
  platform::testing::ScopedMachineRoot root;
  // This initializer uses root, so root has to be declared before it.
  std::filesystem::path file = root.path() / "prefs.TwlPrtd";
};

TEST_F(TerminalFilesTest, AProfileWithoutCommandsShowsTheDefaults) {
  // The file does not exist here. With true, absent entries take their built-in defaults, and
  // entry 3, which has none, stays empty; with false, everything absent stays empty.
  const TerminalFileContent content = ReadTerminalFile(file, true);
  EXPECT_EQ(content.commands[168].caption, "Reserved for customer use");
  EXPECT_EQ(content.commands[1].escape, "FF");
  EXPECT_TRUE(content.commands[3].caption.empty());
  EXPECT_TRUE(ReadTerminalFile(file, false).commands[168].caption.empty());
}

TEST_F(TerminalFilesTest, PreferenceFileRoundTrip) {
  CommandTable table = ReadTerminalFile(file, true).commands;
  table[287] = {"Last", "#2:300"};
  table[100] = {"Cut", ""};
  CommandHistory history;
  history.Use("LF");
  history.Use("ESC [f2 01 00]");
  ASSERT_TRUE(WritePreferenceFile(file, table, history));

  // Reading with false keeps the defaults out, so whatever comes back was really written to the
  // file.
  const TerminalFileContent back = ReadTerminalFile(file, false);
  // A line break cannot stand in a profile line: entry 8's comes back as the
  // pair that its button shows alike.
  table[8].caption = "Print Image\\n#0";
  EXPECT_EQ(back.commands, table);
  EXPECT_EQ(back.history, (std::vector<std::string>{"ESC [f2 01 00]", "LF"}));
  EXPECT_EQ(ButtonCaption(back.commands[8].caption), "Print Image\n#0");
}

TEST_F(TerminalFilesTest, MissingEntriesOfAPreferenceFileStayEmpty) {
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read. The gap between 0 and 3 does not end the history, but number 50 is past its fifty
  // places, 0 to 49.
  std::ofstream(file) << "[Command Lines]\r\nCommand 0=LF\r\nCommand 3=FF\r\nCommand 50=dropped\r\n";
  const TerminalFileContent content = ReadTerminalFile(file, false);
  for (const PredefinedCommand& command : content.commands) EXPECT_EQ(command, PredefinedCommand{});
  EXPECT_EQ(content.history, (std::vector<std::string>{"LF", "FF"}));
}

// A log as the print monitor writes it around a job's write and the
// printer's answer.
std::string MonitorLog(const Bytes& written, const Bytes& read) {
  const pm::LocalTime t{2026, 12, 17, 12, 0, 0, 0};
  std::string log = pm::FormatLogLine(t, pm::kWriterLog, "LOG-FILE /logs/Twl_Pm_COM5_20261217_120000.log");
  // The written bytes are dumped with '>' and the answer with '<'. That mark is what lets a replay
  // send the job without sending the printer's own answer back to it.
  log += pm::FormatLogLine(t, pm::kWriterIo, pm::WriteStartText(static_cast<uint32_t>(written.size()), 10000));
  log += pm::FormatHexDump(written, '>', 0);
  log += pm::FormatLogLine(t, pm::kWriterIo, pm::ReadEndText(static_cast<uint32_t>(read.size()), 3));
  log += pm::FormatHexDump(read, '<', 0);
  return log;
}

Bytes AsBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(PrintFile, RecognisedAndDecodedByKind) {
  Bytes traffic;
  // Half of the bytes are 0x5B and 0x5D, which the character column shows as brackets. A decoder
  // that looked for the closing bracket of the hex part in the wrong place would fail on them.
  for (int i = 0; i < 300; ++i) traffic.push_back(i % 4 == 0 ? 0x5B : i % 4 == 1 ? 0x5D : static_cast<uint8_t>(i));
  const Bytes answer = {0x1B, 0xFF, 0x01, 0x5B};
  const std::string coded = std::string(kCodedCommandFileHead) + "ESC [f2 01 00]";
  // The 22 characters and the carriage return make 23 bytes. A head that stops there is not
  // recognised, and the file goes out unchanged as plain bytes.
  const std::string head_only_cr = "<TREVALO COMMAND FILE>\r";
  struct Case {
    const char* name;
    Bytes file;
    PrintFileKind kind;
    Bytes sent;
  };
  // Both dump cases expect only the traffic, never the answer. A complete head with nothing after
  // it is still a coded command file and sends nothing, while a log cut to 113 bytes is too short
  // to be recognised and is sent as it stands.
  const Case cases[] = {
      {"port log", AsBytes(MonitorLog(traffic, answer)), PrintFileKind::kPortLog, traffic},
      {"dump", AsBytes(pm::FormatHexDump(traffic, '>', 0) + pm::FormatHexDump(answer, '<', 0)), PrintFileKind::kHexDump,
       traffic},
      {"coded command file", AsBytes(coded), PrintFileKind::kCodedCommandFile, {0x1B, 0xF2, 0x01, 0x00}},
      {"head alone", AsBytes(kCodedCommandFileHead), PrintFileKind::kCodedCommandFile, {}},
      {"23-byte head", AsBytes(head_only_cr), PrintFileKind::kPlain, AsBytes(head_only_cr)},
      {"20-byte start", AsBytes(coded.substr(0, 20)), PrintFileKind::kPlain, AsBytes(coded.substr(0, 20))},
      {"plain", {0x1B, 0xF0, 0x05, 0x01, 0x00, 0x0C}, PrintFileKind::kPlain, {0x1B, 0xF0, 0x05, 0x01, 0x00, 0x0C}},
      {"short log", AsBytes(MonitorLog({}, {}).substr(0, 113)), PrintFileKind::kPlain,
       AsBytes(MonitorLog({}, {}).substr(0, 113))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecognisePrintFile(c.file), c.kind) << c.name;
    EXPECT_EQ(PrintFileBytes(c.file), c.sent) << c.name;
  }
}

}  // namespace
}  // namespace twl::pt
