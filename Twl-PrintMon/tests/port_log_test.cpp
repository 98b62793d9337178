// The port log: exact line and dump formats, the size limit of a dump, the
// traffic-only setting, daily rollover, safe creation and retention of the
// files, and a dump that the coded-command reader turns back into its bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Twl-PrintMon/io_manager.h"
#include "Twl-PrintMon/log_format.h"
#include "Twl-PrintMon/log_manager.h"
#include "Twl-PrintMon/tests/monitor_fakes.h"
#include "Twl-ToolBox/twl_tb_cmd.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::pm {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FakePort;
using testing::FakeSpooler;

// Binary mode keeps CR LF as written. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    // Without this, npos + 2 would wrap round to 1 and the loop would go over the text again.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Folder, dump limit and the traffic-only switch are what the tests vary. A MaxLoggingTime of 0
// deletes no old logs, so only a test that sets it sees any go.
DriverSettings LoggingSettings(const fs::path& folder, bool io_only, uint16_t max_kb = 4) {
  DriverSettings settings{};
  settings.DataLogging = 1;
  settings.DataLoggingIoOnly = io_only ? 1 : 0;
  const std::string dir = folder.string();
  // The extra byte is the terminating null. The path has to fit into the fixed field, as nothing
  // here checks its length.
  std::memcpy(settings.DataLoggingDirectory, dir.c_str(), dir.size() + 1);
  settings.MaxDataSize = max_kb;
  settings.MaxLoggingTime = 0;
  return settings;
}

class PortLogTest : public ::testing::Test {
 protected:
  // The log manager asks for the time through the lambda, which reads the member, so assigning
  // `now` in a test moves the log's clock. root has to be declared before folder, and now before
  // log.
  PortLogTest() : folder(root.path() / "logs"), log(&spooler, [this] { return now; }) {
    // The folder has to exist, since a missing one sends the log to the service folder instead.
    fs::create_directories(folder);
  }

  // Writes `bytes` through an I/O manager on a fake USB port.
  void WriteThroughPort(const Bytes& bytes, uint32_t timeout_ms) {
    FakePort port("USB001");
    IoManager io(log);
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
    // Lock and Unlock also put the document's start and end, and the change of owner, into a full
    // log.
    ASSERT_TRUE(io.Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
    uint32_t written = 0;
    ASSERT_TRUE(io.Write(kLockOwnerPrintJob, bytes, &written, timeout_ms));
    ASSERT_TRUE(io.Unlock(kLockOwnerPrintJob));
  }

  std::string LogText() {
    const std::optional<fs::path> path = log.LogFilePath();
    EXPECT_TRUE(path.has_value());
    // EXPECT does not stop the test, so a missing path has to be handled here before it is
    // followed.
    return path ? ReadFile(*path) : std::string();
  }

  platform::testing::ScopedMachineRoot root;
  // This clock moves only when told to, so the durations in the log lines are 0 ms.
  platform::FakeTickCounter ticks{1000};
  fs::path folder;
  LocalTime now{2018, 7, 2, 14, 30, 5, 123};
  FakeSpooler spooler;
  LogManager log;
};

TEST_F(PortLogTest, WriteOfFortyBytesGivesStartLineTwoDumpLinesAndEndLine) {
  log.Begin("P", "USB001", LoggingSettings(folder, /*io_only=*/true));
  const std::string text = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
  WriteThroughPort(Bytes(text.begin(), text.end()), 1000);

  const std::vector<std::string> lines = Lines(LogText());
  // The first line, the write's start, two dump lines for 32 + 8 bytes, and the write's end.
  ASSERT_EQ(lines.size(), 5u);
  // The folder lies in the machine root, so the log names itself as the system would.
  EXPECT_EQ(lines[0], "2018.07.02 14:30:05.123 LOG-MAN    LOG-FILE C:\\logs\\Twl_Pm_USB001_20180702_143005.log");
  EXPECT_EQ(lines[1], "2018.07.02 14:30:05.123 IO-MAN     WRITE START      => 00000040 BYTES / 00001000 MS");
  EXPECT_EQ(lines[2],
            "> 0x00000000 [30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 "
            "54 55 56] \"0123456789ABCDEFGHIJKLMNOPQRSTUV\"");
  EXPECT_EQ(lines[3],
            "> 0x00000020 [57 58 59 5A 61 62 63 64 -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- "
            "-- -- --] \"WXYZabcd\"");
  EXPECT_EQ(lines[4], "2018.07.02 14:30:05.123 IO-MAN     WRITE END        => 00000040 BYTES / 00000000 MS");
  // The fixed columns the replay relies on.
  EXPECT_EQ(lines[0].substr(24, 7), "LOG-MAN");
  // The moment takes 23 characters and a space, so the writer starts at 24. Its name is padded to
  // 10 characters and followed by a space, which puts the text at 24 + 11 = 35.
  EXPECT_EQ(lines[0].substr(35, 8), "LOG-FILE");
  // The hex column starts at 14 and holds 32 pairs with 31 spaces between them, 95 characters, so
  // its bracket closes at 109.
  EXPECT_EQ(lines[2][109], ']');
  EXPECT_EQ(lines[2][111], '"');
}

TEST(HexDumpTest, CharacterColumnShowsPrintableAsciiOnly) {
  const std::string dump = FormatHexDump(Bytes{0x41, 0x0D, 0xE4, 0x20, 0x7E, 0x7F}, '<', 0);
  // The bytes lie on both sides of the printable range: 0x20 and 0x7E are shown as they are, while
  // 0x0D, 0x7F and 0xE4 are replaced by 0xB7.
  EXPECT_EQ(dump.substr(0, 32), "< 0x00000000 [41 0D E4 20 7E 7F ");
  // Unlike the hex column, the character column is not padded: six bytes give six characters and
  // then the closing quote.
  EXPECT_EQ(dump.substr(111), "\"A\xB7\xB7 ~\xB7\"\r\n");
}

TEST(HexDumpTest, ZeroMarkShowsAsDashAndEmptyBlockDumpsNothing) {
  EXPECT_EQ(FormatHexDump(Bytes{1}, 0, 0).front(), '-');
  EXPECT_EQ(FormatHexDump(Bytes{}, '>', 0), "");
}

TEST(HexDumpTest, BlockAboveTheLimitShowsFirstAndLastPartAroundTheNotice) {
  Bytes block(5000);
  // Each byte is the low byte of its own offset, so a line's first value can be checked against
  // the offset it prints.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
  const std::vector<std::string> lines = Lines(FormatHexDump(block, '<', 1));
  // 512 bytes are 16 lines, the notice, then 4512..4999 in 16 lines (the last of 8 bytes).
  ASSERT_EQ(lines.size(), 16u + 1u + 16u);
  EXPECT_EQ(lines[15].substr(0, 12), "< 0x000001e0");
  // The notice carries '>' even though this dump is marked '<'.
  EXPECT_EQ(lines[16], "> \xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7 DATA TRUNCATED TO 1 KB => ONLY FIRST AND LAST PART DISPLAYED");
  // 5000 - 512 = 4488 is not the start of a line, so the last part begins at the next one, 4512 or
  // 0x11a0.
  EXPECT_EQ(lines[17].substr(0, 19), "< 0x000011a0 [A0 A1");
  // 0x1380 is 4992, which leaves 8 bytes for the last line; fillers take up the rest.
  EXPECT_EQ(lines[32].substr(0, 12), "< 0x00001380");
  EXPECT_EQ(lines[32].substr(13, 27), "[80 81 82 83 84 85 86 87 --");
}

TEST(HexDumpTest, BlockAtTheLimitIsDumpedWhole) {
  // 1024 bytes are exactly 1 KB. The limit itself still counts as within, so there are 32 lines
  // and no notice.
  const std::vector<std::string> lines = Lines(FormatHexDump(Bytes(1024, 0x31), '>', 1));
  EXPECT_EQ(lines.size(), 32u);
}

TEST(HexDumpTest, WriteDumpReadsBackThroughTheCodedCommandReader) {
  // Every byte but '[' and ']', which in the character column would open a
  // bracket group of their own for the reader.
  Bytes block;
  for (int i = 0; i < 256; ++i) {
    if (i != '[' && i != ']') block.push_back(static_cast<uint8_t>(i));
  }
  // Brings the block to 254 + 5 = 259 bytes, eight full lines and one of 3, so the reader also has
  // to pass over fillers.
  block.insert(block.end(), {0x1B, 0xF0, 0x06, 0x01, 0x02});
  const std::string dump = FormatHexDump(block, '>', 0);
  CommandSession* session = Twl_Tb_Cmd_InitCoded(dump.data(), static_cast<uint32_t>(dump.size()));
  ASSERT_NE(session, nullptr);
  const uint8_t* raw = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(Twl_Tb_Cmd_GetRaw(session, &raw, &count), 1);
  // Copied and compared before Twl_Tb_Cmd_Exit ends the session that the pointer came from.
  EXPECT_EQ(Bytes(raw, raw + count), block);
  Twl_Tb_Cmd_Exit(session);
}

TEST(LogFileNameTest, PortNameUpToItsFirstColonAndTheMomentBegun) {
  // The 999 milliseconds appear in none of the names, which stop at the second.
  const LocalTime begun{2018, 7, 2, 14, 30, 5, 999};
  // The port name is cut at its first colon, so NE01:x:y gives NE01. Slashes become underscores
  // while the dots beside them stay, but a name of dots alone, "..", turns into "__".
  const struct {
    const char* port;
    const char* name;
  } cases[] = {
      {"USB001", "Twl_Pm_USB001_20180702_143005.log"},
      {"COM1:", "Twl_Pm_COM1_20180702_143005.log"},
      {"NE01:x:y", "Twl_Pm_NE01_20180702_143005.log"},
      // A port name never leads the log into another folder.
      {"../../etc/x", "Twl_Pm_.._.._etc_x_20180702_143005.log"},
      {"..", "Twl_Pm____20180702_143005.log"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogFileName(c.port, begun), c.name) << c.port;
    // Whatever name the log makes has to be recognised as a log's, even one made from an odd port
    // name.
    EXPECT_TRUE(IsLogFileName(c.name));
  }
  EXPECT_FALSE(IsLogFileName("Twl_DataLog_1.log"));
  EXPECT_FALSE(IsLogFileName("Twl_Pm_COM1.txt"));
}

TEST(StateLineTextTest, EachFieldHasItsWords) {
  // Flags are sums of bits, and a clear bit often has words of its own: 5 is 1 + 4, so bit 2 reads
  // PORT UNLOCKED. Numbers in brackets are hex, as 0000000f shows, while totals, byte counts and
  // times are decimal. An event or owner without a name reads <UNDEFINED>.
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {IoEventText(2), "EVENT [00000002] => STARTING DOCUMENT"},
      {IoEventText(7), "EVENT [00000007] => <UNDEFINED>"},
      {IoEventText(8), "EVENT [00000008] => GETTING DATA FROM PORT"},
      {IoFlagsText(5), "FLAGS [00000005] => PORT OPEN / PORT UNLOCKED / DOCUMENT OPEN"},
      {LockOwnerText(4), "LOCK  [00000004] => DAT MANAGER"},
      {LockOwnerText(9), "LOCK  [00000009] => <UNDEFINED>"},
      {ApiFlagsText(0x0F), "FLAGS [0000000f] => SERVICE RUNNING / PIPE OPEN / PIPE CONNECTED / PRINTER OPEN"},
      {PmpCallText(4), "CALL  [00000004] => START DOCUMENT 2"},
      {PmpFlagsText(3), "FLAGS [00000003] => SERVICE RUNNING / SERVICE ENABLED / SERVICE NOT CALLED"},
      {PmpFlagsText(4), "FLAGS [00000004] => SERVICE IDLE / SERVICE DISABLED / SERVICE CALLED"},
      {PrintEventText(6), "EVENT [00000006] => READING FROM PORT"},
      {PrintFlagsText(0x0D),
       "FLAGS [0000000d] => PORT OPEN / DOCUMENT CLOSED / DOCUMENT CANCELLED / WRITING TO PORT / NOT READING FROM PORT"},
      {DatFlagsText(2), "FLAGS [00000002] => SERVICE IDLE / DATA INQUIRY STARTED"},
      {PrintedTotalText(12), "DOCUMENT PRINTED (#TOTAL 00000012)"},
      {WriteFailureTotalText(1), "WRITE FAILURE (#TOTAL 00000001)"},
      {CancelledTotalText(3), "DOCUMENT CANCELED (#TOTAL 00000003)"},
      {ReadStartText(14, 250), "READ  START      => 00000014 BYTES / 00000250 MS"},
      {ReadEndText(0, 251), "READ  END        => 00000000 BYTES / 00000251 MS"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST_F(PortLogTest, TrafficOnlyLogHoldsItsFirstLineAndTheTrafficWithDumps) {
  log.Begin("P", "USB001", LoggingSettings(folder, /*io_only=*/true));
  WriteThroughPort(Bytes{1, 2, 3}, 0);
  // A change of state and a total, neither of which may add a line to a traffic-only log.
  log.SetPrintFlags(kPrintFlagPortOpen, true);
  log.CountPrinted();
  const std::vector<std::string> lines = Lines(LogText());
  // The first line, the write's start, one dump line for the three bytes, and the write's end.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("LOG-FILE"), std::string::npos);
  EXPECT_NE(lines[1].find("WRITE START"), std::string::npos);
  EXPECT_EQ(lines[2].substr(0, 1), ">");
  EXPECT_NE(lines[3].find("WRITE END"), std::string::npos);
}

TEST_F(PortLogTest, FullLogAlsoHoldsTheStateLinesOfEachManager) {
  log.Begin("P", "USB001", LoggingSettings(folder, /*io_only=*/false));
  WriteThroughPort(Bytes{1, 2, 3}, 0);
  log.SetPrintFlags(kPrintFlagPortOpen | kPrintFlagDocumentOpen, true);
  log.SetDatFlags(kDatFlagServiceRunning, true);
  log.CountWriteFailure();
  const std::string text = LogText();
  // Only the presence of each text is checked, not the order. The two IO-MAN flag lines show
  // separate steps: 3 is an open and locked port, and 7 adds the open document.
  for (const char* expected : {
           "IO-MAN     EVENT [00000002] => STARTING DOCUMENT",
           "IO-MAN     LOCK  [00000001] => PRINT MANAGER",
           "IO-MAN     FLAGS [00000003] => PORT OPEN / PORT LOCKED / DOCUMENT CLOSED",
           "IO-MAN     FLAGS [00000007] => PORT OPEN / PORT LOCKED / DOCUMENT OPEN",
           "IO-MAN     EVENT [00000003] => WRITING PORT",
           "IO-MAN     EVENT [00000005] => ENDING DOCUMENT",
           "IO-MAN     LOCK  [00000000] => <NONE>",
           "PRINT-MAN  FLAGS [00000003] => PORT OPEN / DOCUMENT OPEN / DOCUMENT NOT CANCELLED / NOT WRITING TO PORT / "
           "NOT READING FROM PORT",
           "DAT-MAN    FLAGS [00000001] => SERVICE RUNNING / DATA INQUIRY ENDED",
           "PRINT-MAN  WRITE FAILURE (#TOTAL 00000001)",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
}

TEST_F(PortLogTest, LineAfterMidnightGoesToANewFileBegunFirst) {
  now = {2018, 7, 2, 23, 59, 59, 900};
  log.Begin("P", "COM1:", LoggingSettings(folder, /*io_only=*/false));
  const fs::path first = *log.LogFilePath();
  log.SetPrintFlags(kPrintFlagPortOpen, true);
  // Moving the clock does nothing by itself; the new file is begun when the next line is written.
  now = {2018, 7, 3, 0, 0, 0, 50};
  log.SetPrintFlags(kPrintFlagDocumentOpen, true);
  const fs::path second = *log.LogFilePath();

  EXPECT_EQ(first.filename(), "Twl_Pm_COM1_20180702_235959.log");
  EXPECT_EQ(second.filename(), "Twl_Pm_COM1_20180703_000000.log");
  // The first line and PORT OPEN. The line that caused the change of file must not be in the old
  // one.
  EXPECT_EQ(Lines(ReadFile(first)).size(), 2u);
  const std::vector<std::string> lines = Lines(ReadFile(second));
  // The new file opens with a LOG-FILE line of its own, ahead of the line that caused it.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("LOG-FILE"), std::string::npos);
  EXPECT_NE(lines[1].find("DOCUMENT OPEN"), std::string::npos);
}

TEST_F(PortLogTest, ExistingFileOfTheSameNameIsNeitherEmptiedNorFollowed) {
  // The same clock that the log will use, so this is exactly the name it tries first.
  const std::string name = LogFileName("USB001", now);
  {
    std::ofstream planted(folder / name, std::ios::binary);
    planted << "not the monitor's";
  }
  const fs::path elsewhere = root.path() / "elsewhere.txt";
  {
    std::ofstream target(elsewhere, std::ios::binary);
    target << "keep";
  }
  // Takes the second name with a link. Opening it the ordinary way would write into the file it
  // points to.
  fs::create_symlink(elsewhere, folder / "Twl_Pm_USB001_20180702_143005_2.log");

  log.Begin("P", "USB001", LoggingSettings(folder, /*io_only=*/false));
  ASSERT_TRUE(log.LogFilePath().has_value());
  // Both names are taken, one by a file and one by a link, so the number goes up to 3.
  EXPECT_EQ(log.LogFilePath()->filename(), "Twl_Pm_USB001_20180702_143005_3.log");
  EXPECT_EQ(ReadFile(folder / name), "not the monitor's");
  EXPECT_EQ(ReadFile(elsewhere), "keep");
}

TEST_F(PortLogTest, LoggingOffOpensNoFileButKeepsTheStateRecord) {
  DriverSettings settings = LoggingSettings(folder, false);
  settings.DataLogging = 0;
  log.Begin("P", "USB001", settings);
  log.SetPrintFlags(kPrintFlagPortOpen, true);
  EXPECT_FALSE(log.LogFilePath().has_value());
  EXPECT_TRUE(fs::is_empty(folder));
  // The state record does not depend on the file: the flag is set although nothing was logged.
  EXPECT_EQ(+log.Snapshot().PrintFlags, kPrintFlagPortOpen);
}

TEST_F(PortLogTest, MissingConfiguredFolderFallsBackToTheServiceFolder) {
  log.Begin("P", "USB001", LoggingSettings(root.path() / "no-such-folder", false));
  ASSERT_TRUE(log.LogFilePath().has_value());
  EXPECT_EQ(log.LogFilePath()->parent_path(), DefaultLogFolder());
  // The log shows what was printed, so users outside the owner and group get no rights at all to
  // the fallback folder.
  EXPECT_EQ(fs::status(DefaultLogFolder()).permissions() & fs::perms::others_all, fs::perms::none);
}

TEST_F(PortLogTest, WindowsFormFolderIsTakenUnderTheMachineRoot) {
  // Spelled differently from the setting below, so the lookup has to ignore case.
  fs::create_directories(root.path() / "Logs" / "Port");
  DriverSettings settings = LoggingSettings(folder, false);
  std::strcpy(settings.DataLoggingDirectory, "C:\\LOGS\\port");
  log.Begin("P", "USB001", settings);
  ASSERT_TRUE(log.LogFilePath().has_value());
  // C: stands for the machine root, and each folder is matched to the one on disk: LOGS to Logs,
  // port to Port.
  EXPECT_EQ(log.LogFilePath()->parent_path(), root.path() / "Logs" / "Port");
  // The log's first line names the folder in Windows form but with the spelling found on disk, not
  // that of the setting.
  EXPECT_NE(LogText().find("LOG-FILE C:\\Logs\\Port\\Twl_Pm_USB001_"), std::string::npos);
}

TEST(LogRetentionTest, DeletesOnlyExpiredLogsOfTheMonitor) {
  platform::testing::ScopedMachineRoot root;
  const fs::path folder = root.path() / "logs";
  fs::create_directories(folder);
  // The same moment is used for the file ages and passed to the deletion, so the result does not
  // depend on how long the test takes.
  const auto now = fs::file_time_type::clock::now();
  auto make = [&](const std::string& name, std::chrono::hours age) {
    // The unnamed stream is closed at the end of this statement, before the time is set; a later
    // write would renew the file's time.
    std::ofstream(folder / name) << "x";
    fs::last_write_time(folder / name, now - age);
  };
  make("Twl_Pm_COM1_20180601_000000.log", std::chrono::hours(24 * 8));   // expired
  make("Twl_Pm_USB001_20180601_000000.log", std::chrono::hours(24 * 8));  // expired
  make("Twl_Pm_COM1_20180628_000000.log", std::chrono::hours(24 * 2));   // young
  make("Twl_DataLog_old.log", std::chrono::hours(24 * 30));              // not ours
  make("Twl_Pm_notes.txt", std::chrono::hours(24 * 30));                 // not a log
  const fs::path outside = root.path() / "outside.log";
  std::ofstream(outside) << "x";
  // The name has the form of a log's, but it is a link. Neither the link nor its target may go.
  fs::create_symlink(outside, folder / "Twl_Pm_LINK_20180101_000000.log");

  // 0 days means no limit, not that everything has expired. It runs first, while all the files are
  // still there.
  EXPECT_EQ(DeleteExpiredLogs(folder, 0, now), 0u);
  // With 7 days the two logs of 8 days go and the one of 2 days stays. The 30-day files stay
  // because their names are not those of a log.
  EXPECT_EQ(DeleteExpiredLogs(folder, 7, now), 2u);
  EXPECT_FALSE(fs::exists(folder / "Twl_Pm_COM1_20180601_000000.log"));
  EXPECT_FALSE(fs::exists(folder / "Twl_Pm_USB001_20180601_000000.log"));
  EXPECT_TRUE(fs::exists(folder / "Twl_Pm_COM1_20180628_000000.log"));
  EXPECT_TRUE(fs::exists(folder / "Twl_DataLog_old.log"));
  EXPECT_TRUE(fs::exists(folder / "Twl_Pm_notes.txt"));
  // is_symlink looks at the link itself, where exists would follow it to the target.
  EXPECT_TRUE(fs::is_symlink(folder / "Twl_Pm_LINK_20180101_000000.log"));
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(PortLogTest, BeginningALogDeletesExpiredLogsOfItsFolder) {
  const fs::path old = folder / "Twl_Pm_USB001_20180101_000000.log";
  std::ofstream(old) << "x";
  // The age is set against the real file clock, not the fixture's `now`, which stands in 2018.
  // Four days is one more than the limit of 3 set below.
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(24 * 4));
  DriverSettings settings = LoggingSettings(folder, false);
  settings.MaxLoggingTime = 3;
  log.Begin("P", "USB001", settings);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(log.LogFilePath().has_value());
}

}  // namespace
}  // namespace twl::pm
