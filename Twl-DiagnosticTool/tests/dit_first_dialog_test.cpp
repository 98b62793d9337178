// The first-edition tool's main dialog driven headless as a person would, on
// a fake clock, against a first-edition simulated printer of this process
// (the records the print monitor would store asked of that printer at each
// read, the tick's channel step run inline).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "Twl-DiagnosticTool/dit_data_file.h"
#include "Twl-DiagnosticTool/dit_first_edition.h"
#include "Twl-DiagnosticTool/dit_tool_state.h"
#include "common/printer_command_language.h"
#include "toolkit/printer_link/testing/records_from_printer.h"
#include "toolkit/printer_link/testing/simulated_printer_link.h"
#include "platform/core/tick.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::dit::first {
namespace {

using platform::ui::testing::UiThread;
using platform::ui::testing::User;
namespace fs = std::filesystem;

// Used both as the stored selection and as the only printer in the list given to the dialog, so
// the two match.
constexpr char kPrinter[] = "Trevalo M37";

// Runs the modal dialog through ui_ while the test body acts as the user through user_. Time for
// the dialog passes only when a test advances clock_. The dialog is declared after the settings,
// link, records and profile it refers to, so those outlive it. The folder and profile names
// contain the process id, which keeps test processes running side by side apart.
class FirstEditionDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterResources();
    folder_ = fs::path(::testing::TempDir()) / ("twl_dit_dialog_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    // A profile left by an earlier test would otherwise be loaded over the settings prepared here.
    fs::remove(profile_.path());
    settings_.printer_name = kPrinter;
  }
  void TearDown() override {
    // The future is valid only while a dialog is open or its result is unclaimed; a test that
    // closed the dialog itself resets it, and the click is skipped.
    if (result_.valid()) {
      user_.Click(kExitButton);
      EXPECT_EQ(result_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    // The dialog is destroyed through ui_, where it was also created, not directly from the test
    // body.
    ui_.Run([&] { dialog_.reset(); });
    fs::remove_all(folder_);
    fs::remove(profile_.path());
  }
  // Wires the dialog to the simulated printer and the test's own profile, with the channel work
  // done inline so that a tick's answers are in when it ends. DoModal blocks until the dialog
  // closes, so it is started through ui_ and its result kept as a future.
  void Open() {
    result_ = ui_.Start([this] {
      PrinterAccess access{records_, link_, polling::ChannelWorker::Mode::kInline, [] {
                             return std::vector<std::string>{kPrinter};
                           }, {}};
      access.load_settings = [this](DitSettings& s) { LoadToolState(profile_, s); };
      access.save_settings = [this](const DitSettings& s) { SaveToolState(profile_, s); };
      dialog_ = std::make_unique<CTzl_DitDlgMain>(settings_, std::move(access), Edition());
      return dialog_->DoModal(nullptr);
    });
    // Start returns without waiting for the dialog, so the first control must be seen before a
    // test may click or read.
    ASSERT_TRUE(user_.WaitUntil([] { return User::Find(kConnectionText) != nullptr; }));
  }
  void Close() {
    user_.Click(kExitButton);
    ASSERT_EQ(result_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // An empty future tells TearDown that no dialog is left to close.
    result_ = {};
    ui_.Run([&] { dialog_.reset(); });
  }
  // One tick is 250 ms of fake time, stepped singly: Ticks(21) is 21 steps and 5250 ms, not one
  // long jump.
  void Ticks(int count) { user_.Advance(clock_, 250 * static_cast<uint32_t>(count), 250); }
  std::vector<uint8_t> Sent() { return link_.BytesReceived(); }
  // Looks for the bytes as one unbroken run anywhere in what the link received. It does not tell
  // when or how often they were sent.
  bool SentContains(const std::vector<uint8_t>& bytes) {
    const std::vector<uint8_t> sent = Sent();
    return std::search(sent.begin(), sent.end(), bytes.begin(), bytes.end()) != sent.end();
  }
  // For work that needs real time as well as the fake clock: up to 1000 steps of 50 ms, or 50 s of
  // fake time, each with a 5 ms real pause in which other threads can proceed. The condition is
  // tested once more after the last step.
  bool AdvanceUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      user_.Advance(clock_, 50);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  platform::ui::ScriptedResponder responder_;
  // Holds the address of responder_, so it must be declared after it.
  platform::ui::ScopedResponder scoped_{&responder_};
  platform::FakeTickCounter clock_{100000};
  UiThread ui_;
  User user_{ui_};
  link::testing::SimulatedPrinterLink link_{sim::PrinterKind{.edition = sim::Edition::kFirst}};
  link::testing::RecordsFromPrinter records_{link_};
  DitSettings settings_;
  fs::path folder_;
  platform::profile::ProgramProfile profile_{fs::path(::testing::TempDir()) /
                                             ("twl_dit_profile_" + std::to_string(::getpid()) + ".INI")};
  std::unique_ptr<CTzl_DitDlgMain> dialog_;
  std::future<int> result_;
};

TEST_F(FirstEditionDialog, TenPagesAndTheStatusChangeOfThePrinter) {
  Open();
  EXPECT_EQ(user_.Caption().rfind(" TREVALO DIAGNOSTIC TOOL", 0), 0u);
  EXPECT_EQ(user_.ItemCount(kTabControl), 10);
  EXPECT_EQ(user_.Text(kConnectionText), "DISCONNECTED");
  // No tick has run yet, so there is no answer to show and the buttons that need a printer are
  // off.
  EXPECT_EQ(user_.Text(kInfoValues[0]), "<INVALID>");
  EXPECT_FALSE(user_.Enabled(kSaveToFileButton));
  EXPECT_FALSE(user_.Enabled(kPrintInfoButton));

  Ticks(1);
  EXPECT_EQ(user_.Text(kConnectionText), "CONNECTED");
  EXPECT_TRUE(user_.Enabled(kSaveToFileButton));
  EXPECT_TRUE(user_.Enabled(kPrintInfoButton));
  EXPECT_NE(user_.Text(kInfoValues[0]), "<INVALID>");

  ASSERT_TRUE(user_.PickTab(kTabControl, kTabStatus));
  Ticks(1);
  EXPECT_EQ(user_.Text(kStatusBits), "[00040000]");  // a presenter is fitted
  user_.Read([&] {
    link_.printer().SetPaperOut(true);
    return 0;
  });
  // The next poll picks up the change. The presenter bit stays and two bits join it: 0x40000 +
  // 0x8000 + 0x10 = 0x48010.
  Ticks(1);
  EXPECT_EQ(user_.Text(kStatusBits), "[00048010]");  // paper out, not ready

  user_.Read([&] { return link_.refuse = true; });
  // With the link refusing, 5250 ms pass, after which the old status must be gone from the page
  // too and not linger as if current.
  Ticks(21);
  EXPECT_EQ(user_.Text(kConnectionText), "DISCONNECTED");
  EXPECT_EQ(user_.Text(kStatusBits), "<INVALID>");
  EXPECT_FALSE(user_.Enabled(kSaveToFileButton));
}

TEST_F(FirstEditionDialog, BlocksAreAskedWithSixteenBitCodesAndTheMarkTestResultShows) {
  Open();
  ASSERT_TRUE(user_.PickTab(kTabControl, kTabSensorInfo));
  Ticks(1);
  // Both rules of this page are due on its first tick. The two requests differ only in the fifth
  // byte, 04 and 08.
  EXPECT_TRUE(SentContains({0x1B, 0xF2, 0x0D, 0x02, 0x04, 0x00}));
  EXPECT_TRUE(SentContains({0x1B, 0xF2, 0x0D, 0x02, 0x08, 0x00}));
  EXPECT_NE(user_.Text(kSensorCurrentIds[0][1]), "<N/A>");

  ASSERT_TRUE(user_.PickTab(kTabControl, kTabMarkTest));
  Ticks(1);
  EXPECT_TRUE(SentContains({0x1B, 0xF2, 0x0D, 0x02, 0x02, 0x00}));
  ASSERT_TRUE(user_.Click(kMarkTestButton));
  // The block was last asked on the tick before the click. Its rule wants 501 ms between
  // inquiries, so 250 and 500 ms are too early and the third tick, at 750 ms, can fetch the
  // result.
  Ticks(3);
  EXPECT_EQ(user_.Text(kMarkResultIds[0]), "1");
  EXPECT_EQ(user_.Text(kMarkResultIds[1]), "PRINT COMPLETED");
  EXPECT_EQ(link_.tickets.numbers.size(), 0u);  // the mark test prints no ticket of its own

  ASSERT_TRUE(user_.DragTrackbar(kSpeedTrackbar, 200));
  EXPECT_EQ(user_.Text(kSpeedText), "200 mm/sec");
  // Only range and tics are set: the steps stay the control's own.
  const platform::ui::Trackbar plain(0, 0);
  EXPECT_EQ(user_.Read([] { return platform::ui::As<platform::ui::Trackbar>(User::Find(kSpeedTrackbar))->page_size(); }),
            plain.page_size());
}

TEST_F(FirstEditionDialog, SettingsAreKeptInTheProfileAndPrintInfoSavesThemFirst) {
  DitSettings damaged;
  damaged.printer_name = kPrinter;
  ToolStateBytes bytes = EncodeToolState(damaged);
  // Offsets 202 and 203 hold the speed, low byte first: 0x90 + 0x01 * 256 = 144 + 256 = 400.
  bytes[202] = 0x90, bytes[203] = 0x01;  // speed 400
  ASSERT_TRUE(profile_.WriteBinary(kProfileSection, kToolStateEntry, bytes));
  Open();
  Ticks(1);
  // 400 fails the range check on loading, so the speed is the default and not the stored number.
  EXPECT_EQ(user_.Read([&] { return settings_.print_speed_mms; }), 130);

  ASSERT_TRUE(user_.PickTab(kTabControl, kTabPrintTest));
  ASSERT_TRUE(user_.DragTrackbar(kSpeedTrackbar, 250));
  ASSERT_TRUE(user_.Click(kPrintInfoButton));
  // Saved before the printout has even begun.
  DitSettings stored;
  // The clock has not been advanced since the click, so the 250 found here was written by the
  // click itself. It is read into a separate record to show what the profile holds, not what the
  // dialog has in memory.
  LoadToolState(profile_, stored);
  EXPECT_EQ(stored.print_speed_mms, 250);

  // The printout finishes only as time passes, so the clock is driven until the button offers to
  // close.
  ASSERT_TRUE(AdvanceUntil([&] { return user_.Text(3010) == "&CLOSE"; }));
  EXPECT_EQ(user_.Text(3011), "\nPRINT INFO COMPLETED");
  ASSERT_TRUE(user_.Click(3010));
  // The main window's caption at the front shows that the printout dialog has gone; only then are
  // the main controls used again.
  ASSERT_TRUE(AdvanceUntil([&] { return user_.Caption().rfind(" TREVALO DIAGNOSTIC", 0) == 0; }));
  EXPECT_TRUE(SentContains({0x1B, 0xF2, 0x01, 0x00}));
  EXPECT_EQ(user_.Read([&] { return link_.tickets.numbers.size(); }), 1u);

  // Closing saves the settings again.
  ASSERT_TRUE(user_.DragTrackbar(kSpeedTrackbar, 300));
  ASSERT_TRUE(user_.Click(kExitButton));
  ASSERT_EQ(result_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  result_ = {};
  // The record still holds 250 from the first load, so a missing or unreadable entry would fail
  // the check for 300.
  LoadToolState(profile_, stored);
  EXPECT_EQ(stored.print_speed_mms, 300);
  EXPECT_EQ(stored.printer_name, kPrinter);
}

TEST_F(FirstEditionDialog, SaveToFileProposesTheNameAndWritesTheHeldAnswers) {
  Open();
  Ticks(1);
  // Taken from the page, so the file name and contents are compared with what the user sees and
  // not with fixed numbers.
  const std::string part = user_.Text(kInfoValues[0]), serial = user_.Text(kInfoValues[1]);
  const std::string chosen = (folder_ / "saved.TwlDitd").string();
  // The answer must be queued before the click, because a file dialog without one counts as
  // cancelled.
  responder_.QueueFileAnswer(chosen);
  ASSERT_TRUE(user_.Click(kSaveToFileButton));
  ASSERT_TRUE(user_.WaitUntil([&] { return fs::exists(chosen); }));
  const std::vector<platform::ui::FileDialogRequest> asked = responder_.file_dialogs();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].title, kDataFileTitle);
  EXPECT_EQ(asked[0].initial_path, SafeFileNameText(part) + "-" + SafeFileNameText(serial) + ".TwlDitd");
  std::ifstream in(chosen, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The file holds the part number exactly as shown; only the proposed file name passes through
  // SafeFileNameText.
  EXPECT_NE(text.str().find("Part-Number=" + part + "\r\n"), std::string::npos);
  EXPECT_NE(text.str().find("Printer-Status=[00040000]\r\n"), std::string::npos);
  EXPECT_EQ(user_.Read([&] { return settings_.report_file; }), chosen);
}

// The file holds the last answer of each kind the tool received, however old,
// and asks for a kind it never received before it writes: whatever page it
// is saved from, no section is left out as not valid.
TEST_F(FirstEditionDialog, SaveToFileFromAnyPageHoldsEverySection) {
  // Idle ticks are 250 ms each, so 240 make the minute of the first case and 40 make 10 s.
  const struct {
    const char* what;
    std::vector<int> seen;  // pages shown for a tick each, in this order
    int saved_from;
    int idle_ticks;  // ticks on the last page before saving
  } cases[] = {
      {"recorded data, the others seen a minute ago", {kTabSensors, kTabFlash, kTabPresenter}, kTabRecordedData, 240},
      {"information page, nothing else seen", {}, kTabInfo, 1},
      {"print test page, nothing else seen", {}, kTabPrintTest, 1},
      {"mark test page, the sensors seen", {kTabSensors}, kTabMarkTest, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new dialog, so answers received in one case cannot fill the file of the
    // next. The settings and profile are shared by all cases.
    Open();
    Ticks(1);
    for (int tab : c.seen) {
      ASSERT_TRUE(user_.PickTab(kTabControl, tab));
      Ticks(1);
    }
    ASSERT_TRUE(user_.PickTab(kTabControl, c.saved_from));
    Ticks(c.idle_ticks);
    ASSERT_EQ(user_.Text(kConnectionText), "CONNECTED");
    const std::string chosen = (folder_ / "saved.TwlDitd").string();
    // The cases use the same name; a file left from the previous case would end the wait below
    // before this one is written.
    fs::remove(chosen);
    responder_.QueueFileAnswer(chosen);
    ASSERT_TRUE(user_.Click(kSaveToFileButton));
    ASSERT_TRUE(user_.WaitUntil([&] { return fs::exists(chosen); }));
    std::ifstream in(chosen, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const char* section : {"[Printer-Info]", "[Printer-Status]", "[Printer-Sensors]", "[Flash-Memory]",
                                "[Presenter-Unit]", "[Life-Cycle]"}) {
      EXPECT_NE(text.str().find(section), std::string::npos) << section;
    }
    // A value that is no more than "not valid" is a section left out.
    EXPECT_EQ(text.str().find("=<INVALID>\r\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Presenter-Type=LOOP PRESENTER\r\n"), std::string::npos) << text.str();
    // The dialog must be closed within the loop, since the next Open reuses the same members.
    Close();
  }
}

TEST_F(FirstEditionDialog, SaveToFileCancelledKeepsTheProposalAndAFailedWriteIsReported) {
  // SetUp removed the profile, so loading finds no entry and this path survives the opening of the
  // dialog.
  settings_.report_file = "C:\\data\\old.txt";
  Open();
  Ticks(1);
  const std::string part = user_.Text(kInfoValues[0]), serial = user_.Text(kInfoValues[1]);
  ASSERT_TRUE(user_.Click(kSaveToFileButton));  // no answer queued: cancelled
  // Only the name is replaced: the folder and the .txt extension of the old path are kept.
  EXPECT_EQ(user_.Read([&] { return settings_.report_file; }),
            "C:\\data\\" + SafeFileNameText(part) + "-" + SafeFileNameText(serial) + ".txt");
  EXPECT_TRUE(responder_.message_boxes().empty());

  // The missing folder makes the write fail after the dialog was answered, so this click must
  // bring up the message that the cancelled one did not.
  responder_.QueueFileAnswer((folder_ / "no-such-folder" / "x.TwlDitd").string());
  ASSERT_TRUE(user_.Click(kSaveToFileButton));
  ASSERT_TRUE(user_.WaitUntil([&] { return !responder_.message_boxes().empty(); }));
  EXPECT_NE(responder_.message_boxes()[0].text.find("COULD NOT WRITE"), std::string::npos);
}

}  // namespace
}  // namespace twl::dit::first
