// The terminal's windows driven headless as a person would: the main window
// against a fake printer, the command editor, preference and print files
// through the scripted file dialog, and the reset in its progress dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Twl-PrintMon/log_format.h"
#include "Twl-PrintTerminal/terminal_dialog.h"
#include "Twl-PrintTerminal/terminal_files.h"
#include "Twl-PrintTerminal/terminal_resources.h"
#include "Twl-PrintTerminal/tests/fake_channels.h"
#include "platform/core/tick.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::pt {
namespace {

namespace ui = platform::ui;
using Bytes = std::vector<uint8_t>;
using testing::FakeChannels;
using ui::testing::UiThread;
using ui::testing::User;

// Runs the dialog on a UI thread while the test thread plays the user. A test calls Open, acts
// through `user` and ends with Close; it may open again, since the profile and the channels
// outlive the dialog.
class TerminalDialogTest : public ::testing::Test {
 protected:
  void Open() {
    dialog = std::make_unique<CTwl_PtDlgMain>(profile, channels);
    // DoModal blocks until the window closes, so it runs on the UI thread and hands its result
    // back through a future.
    result = thread.Start([this] { return dialog->DoModal(); });
    ASSERT_TRUE(user.WaitUntil([this] { return user.ActiveTemplateId() == kMainTemplate; }));
  }
  void Close() {
    ASSERT_TRUE(user.Click(kExitButton));
    // The modal loop must have ended before the dialog is destroyed, because the UI thread uses
    // the object until then.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    dialog.reset();
  }
  std::string Log() { return user.Text(kTrafficLog); }
  // Moves the clock on in small steps (the progress dialog closes on a
  // timer) until `condition` holds; bounded by real time.
  bool AdvanceUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (user.Read(condition)) return true;
      // Each round adds 50 to the fake clock but sleeps 10 ms of real time, which gives other
      // threads a chance to run.
      user.Advance(clock, 50);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Declaration order matters: `profile` is built from `root`, `scoped_responder` from `responder`
  // and `user` from `thread`. Destruction runs backwards, so `dialog` goes before the `channels`
  // it refers to.
  platform::testing::ScopedMachineRoot root;
  std::filesystem::path profile = root.path() / "Twl-PrintTerminal.INI";
  platform::FakeTickCounter clock{1000};
  ui::ScriptedResponder responder;
  ui::ScopedResponder scoped_responder{&responder};
  FakeChannels channels;
  UiThread thread;
  User user{thread};
  std::unique_ptr<CTwl_PtDlgMain> dialog;
  std::future<int> result;
};

// However a command is sent, the command line has the focus again and what
// is typed next goes after its text.
TEST_F(TerminalDialogTest, SendingGivesTheCommandLineTheFocusBack) {
  Open();
  const struct {
    const char* what;
    std::function<bool()> send;
  } rows[] = {
      {"SEND clicked", [this] { return user.Click(kSendButton); }},
      {"Enter pressed", [this] { return user.Focus(kCommandLine) && user.PressEnter(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Puts the focus elsewhere first, so that the SEND row passes only if sending moves it back.
    ASSERT_TRUE(user.Focus(kPrinterCombo));
    ASSERT_TRUE(user.ReplaceText(kCommandLine, "#1:66"));
    ASSERT_TRUE(row.send());
    EXPECT_TRUE(user.Read([this] { return ui::Window::Focus() == dialog->Item(kCommandLine); }));
    // Would replace the text if it were selected, or give "X#1:66" with the caret at the start.
    ASSERT_TRUE(user.Type(kCommandLine, "X"));
    EXPECT_EQ(user.Text(kCommandLine), "#1:66X");
  }
  Close();
}

TEST_F(TerminalDialogTest, CommandLineSendsLogsAndKeepsItsHistory) {
  Open();
  EXPECT_TRUE(user.Caption().starts_with("TREVALO PRINT TERMINAL - R8-V2.04")) << user.Caption();
  EXPECT_EQ(user.ItemCount(kPrinterCombo), 2);
  EXPECT_EQ(user.Selection(kPrinterCombo), 0);
  // 1058 is the first command button and 1150 the first group button; the brackets mark the
  // current group.
  EXPECT_EQ(user.Text(1058), "Line Feed");
  EXPECT_EQ(user.Text(1150), "[1]");
  EXPECT_EQ(user.Text(1151), "2");

  ASSERT_TRUE(user.Type(kCommandLine, "  #1:65\t"));
  ASSERT_TRUE(user.Click(kSendButton));
  // "#1:65" stands for one byte of value 65, which is 0x41 or 'A'. The blanks typed around it are
  // not sent, and the line shows the trimmed text afterwards.
  EXPECT_EQ(channels.written, Bytes{0x41});
  EXPECT_EQ(Log(), "> 000-000 [41 -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- "
                   "-- -- -- --] \"A\"\r\n");
  EXPECT_EQ(user.Text(kCommandLine), "#1:65");
  ASSERT_TRUE(user.ReplaceText(kCommandLine, "LF"));
  ASSERT_TRUE(user.PressEnter());
  // Sending the first command again moves it to the front of the history instead of adding a third
  // item.
  ASSERT_TRUE(user.ReplaceText(kCommandLine, "#1:65"));
  ASSERT_TRUE(user.Click(kSendButton));
  ASSERT_EQ(user.ItemCount(kCommandLine), 2);
  EXPECT_EQ(user.ItemText(kCommandLine, 0), "#1:65");
  EXPECT_EQ(user.ItemText(kCommandLine, 1), "LF");

  // The poll shows what the printer sends, numbered through the poll.
  channels.answers = {Bytes(10, 0x31), Bytes(5, 0x32)};
  // Two timer periods of 250 make up one poll interval of 500. The second answer continues the
  // first one's offsets: 10 bytes fill 000 to 009, the next 5 fill 010 to 014.
  user.Advance(clock, 500, 250);
  const std::string log = Log();
  EXPECT_NE(log.find("< 000-009 [31 31"), std::string::npos) << log;
  EXPECT_NE(log.find("< 010-014 [32 32"), std::string::npos) << log;
  EXPECT_FALSE(user.Read([&] { return dialog->link().channel_open(); }));

  // Another printer starts a log of its own and takes the next send.
  ASSERT_TRUE(user.PickItem(kPrinterCombo, 1));
  EXPECT_EQ(Log(), "");
  ASSERT_TRUE(user.Click(kSendButton));
  EXPECT_EQ(channels.opens.back().printer, "Trevalo M24 Gate");
  EXPECT_TRUE(Log().starts_with("> 000-000 [41 ")) << Log();

  ASSERT_TRUE(user.Click(kClearButton));
  EXPECT_EQ(Log(), "");
  Close();

  // The next start offers the history and the printer again.
  channels.printers = {"Trevalo M24 Gate", "Trevalo M37 Counter"};
  // The stored printer now stands second in the list, so a window that simply took the first item
  // would fail the check for selection 1.
  ASSERT_TRUE(WriteSelectedPrinter(profile, "Trevalo M37 Counter"));
  Open();
  EXPECT_EQ(user.Selection(kPrinterCombo), 1);
  EXPECT_EQ(user.ItemCount(kCommandLine), 2);
  EXPECT_EQ(user.ItemText(kCommandLine, 0), "#1:65");
  Close();
}

TEST_F(TerminalDialogTest, GroupsAndCommandButtons) {
  Open();
  ASSERT_TRUE(user.Click(1058));
  EXPECT_EQ(channels.written, Bytes{0x0A});
  ASSERT_TRUE(user.Click(kFirstGroupButton + 7));
  EXPECT_EQ(user.Text(1058), "Reserved for customer use");
  EXPECT_EQ(user.Text(kFirstGroupButton + 7), "[8]");
  EXPECT_EQ(user.Text(kFirstGroupButton), "1");
  ASSERT_TRUE(user.Click(kFirstGroupButton + 2));
  EXPECT_EQ(user.Text(1058), "Print Speed\n 50 mm/sec");
  ASSERT_TRUE(user.Click(1059));
  // `written` adds up over the test: 0x0A from the first click, then five bytes from entry 49, the
  // second command of group 3 (2 * 24 + 1).
  EXPECT_EQ(channels.written, (Bytes{0x0A, 0x1B, 0xF0, 0x01, 0x01, 100}));
  ASSERT_TRUE(user.Click(CommandButtonId(18)));  // entry 66 has no command: nothing goes out
  EXPECT_EQ(channels.writes.size(), 2u);
  Close();
}

TEST_F(TerminalDialogTest, WithoutAPrinterOnlyTheImageButtonStaysEnabled) {
  channels.printers.clear();
  Open();
  for (int id : {kSendButton, kResetButton, kSendFileButton, 1058, 1082}) EXPECT_FALSE(user.Enabled(id)) << id;
  EXPECT_TRUE(user.Enabled(kPrintImageButton));
  // Long enough for two poll intervals; with no printer selected, neither may open a channel.
  user.Advance(clock, 1000, 250);
  EXPECT_TRUE(channels.opens.empty());
  Close();
}

// Leaving a group in the editor stores its rows at once, so Cancel drops just the rows still on
// screen.
TEST_F(TerminalDialogTest, EditorKeepsGroupsLeftEvenWhenCancelled) {
  Open();
  ASSERT_TRUE(user.Click(kEditCommandsButton));
  ASSERT_TRUE(user.WaitUntil([this] { return user.ActiveTemplateId() == kCommandsTemplate; }));
  EXPECT_EQ(user.Text(kFirstCaptionEdit), "Line Feed");
  ASSERT_TRUE(user.ReplaceText(kFirstCaptionEdit, "  Feed  "));
  ASSERT_TRUE(user.Click(kFirstGroupButton + 1));
  EXPECT_EQ(user.Text(kFirstGroupButton + 1), "[2]");
  ASSERT_TRUE(user.ReplaceText(kFirstEscapeEdit, "FF"));
  ASSERT_TRUE(user.Click(ui::kIdCancel));
  ASSERT_TRUE(user.WaitUntil([this] { return user.ActiveTemplateId() == kMainTemplate; }));
  EXPECT_EQ(user.Text(1058), "Feed");
  // The rows on screen at the cancel (group 2) are not stored.
  EXPECT_EQ(user.Read([&] { return dialog->commands()[24].escape; }), "GS [6b 41 0b]01234567890\\n");

  ASSERT_TRUE(user.Click(kEditCommandsButton));
  ASSERT_TRUE(user.WaitUntil([this] { return user.ActiveTemplateId() == kCommandsTemplate; }));
  ASSERT_TRUE(user.Click(kFirstGroupButton + 11));
  // Position 23 of group 12 is entry 11 * 24 + 23 = 287, the last in the table; its button on the
  // main window has the id 1082.
  ASSERT_TRUE(user.ReplaceText(kFirstCaptionEdit + 23, "Cut"));
  ASSERT_TRUE(user.ReplaceText(kFirstEscapeEdit + 23, "ESC [f0 06 01 02]"));
  ASSERT_TRUE(user.Click(ui::kIdOk));
  ASSERT_TRUE(user.WaitUntil([this] { return user.ActiveTemplateId() == kMainTemplate; }));
  // After OK the main window shows the group that the editor was on.
  EXPECT_EQ(user.Text(kFirstGroupButton + 11), "[12]");
  EXPECT_EQ(user.Text(1082), "Cut");
  // The table reached the profile.
  EXPECT_EQ(ReadTerminalFile(profile, false).commands[287], (PredefinedCommand{"Cut", "ESC [f0 06 01 02]"}));
  // Read without defaults, so the values come from the file itself; "Feed" was typed in the
  // session that was cancelled.
  EXPECT_EQ(ReadTerminalFile(profile, false).commands[0].caption, "Feed");
  Close();
}

TEST_F(TerminalDialogTest, PreferenceFilesSaveAndLoad) {
  Open();
  ASSERT_TRUE(user.ReplaceText(kCommandLine, "LF"));
  ASSERT_TRUE(user.Click(kSendButton));
  const std::string saved = (root.path() / "mine").string();
  // Queued before the click, so that the answer is there when the file dialog asks. The name has
  // no extension, and the save adds ".TwlPrtd".
  responder.QueueFileAnswer(saved);
  ASSERT_TRUE(user.Click(kSavePreferencesButton));
  ASSERT_TRUE(std::filesystem::exists(saved + ".TwlPrtd"));
  EXPECT_EQ(responder.file_dialogs().back().title, "SELECT TREVALO PRINT TERMINAL DATA FILE TO SAVE INTO ...");

  // A file with one command and two history lines.
  const std::filesystem::path other = root.path() / "other.TwlPrtd";
  std::ofstream(other) << "[User Defined Commands]\r\nCommand 1=Cut\xF7\r\n[Command Lines]\r\nCommand 0=FF\r\n";
  responder.QueueFileAnswer(other.string());
  ASSERT_TRUE(user.Click(kLoadPreferencesButton));
  // The file has no "Command 0", and loading a preference file fills in no defaults, so the first
  // button goes blank.
  EXPECT_EQ(user.Text(1058), "");
  EXPECT_EQ(user.Text(1059), "Cut");
  ASSERT_TRUE(user.Click(1059));  // an empty escape sends nothing
  EXPECT_EQ(channels.writes.size(), 1u);
  // Loading adds to the history: "LF" from the send above stays first and "FF" follows.
  ASSERT_EQ(user.ItemCount(kCommandLine), 2);
  EXPECT_EQ(user.ItemText(kCommandLine, 1), "FF");
  Close();
}

TEST_F(TerminalDialogTest, PrintFileReplaysAPortLog) {
  Bytes job;
  // Alternates ']' and '[', the characters that also enclose the hex columns of a log line, so the
  // reader must not take text for structure.
  for (int i = 0; i < 200; ++i) job.push_back(i % 2 ? 0x5B : 0x5D);
  const pm::LocalTime t{2026, 12, 17, 12, 0, 0, 0};
  const std::filesystem::path log = root.path() / "Twl_Pm_COM5_20261217_120000.log";
  // Binary mode keeps the line ends as formatted. The log holds a header line, the 200 bytes sent
  // ('>') and one received byte ('<'), and only the sent ones may be replayed.
  std::ofstream(log, std::ios::binary) << pm::FormatLogLine(t, pm::kWriterLog, "LOG-FILE " + log.string())
                                       << pm::FormatHexDump(job, '>', 0) << pm::FormatHexDump(Bytes{0x5B}, '<', 0);
  Open();
  responder.QueueFileAnswer(log.string());
  ASSERT_TRUE(user.Click(kSendFileButton));
  EXPECT_EQ(channels.written, job);
  EXPECT_EQ(channels.opens.at(0).flags, 0u);
  EXPECT_EQ(Log(), "");  // files are not logged
  EXPECT_EQ(responder.file_dialogs().back().title, "SELECT DATA FILE TO SEND TO PRINTER");

  // An empty answer stands for a cancelled file dialog, so the count of writes stays at one.
  responder.QueueFileAnswer(std::nullopt);
  ASSERT_TRUE(user.Click(kSendFileButton));
  EXPECT_EQ(channels.writes.size(), 1u);
  Close();
}

TEST_F(TerminalDialogTest, ResetRunsInItsProgressDialog) {
  Open();
  ASSERT_TRUE(user.Click(kResetButton));
  // Both halves are needed: the main window is also active before the progress dialog appears,
  // when nothing has been written yet.
  ASSERT_TRUE(AdvanceUntil([this] { return User::ActiveDialog() == dialog.get() && !channels.written.empty(); }));
  EXPECT_EQ(channels.written, (Bytes{0x1B, 0xF2, 0x03, 0x00}));
  EXPECT_EQ(channels.opens.at(0).flags, 0u);
  EXPECT_EQ(channels.opens.at(0).timeout_ms, 5000u);
  EXPECT_EQ(channels.open_channels, 0);
  Close();
}

}  // namespace
}  // namespace twl::pt
