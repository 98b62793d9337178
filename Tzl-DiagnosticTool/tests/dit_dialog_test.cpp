// The main dialog driven headless as a person would, on a fake clock: stored
// records from a table, the tick's channel straight into a simulated printer
// of this process (the channel step run inline, so every tick is complete
// when the clock has moved).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "toolkit/diagnostic_tool/dit_dialog_main.h"
#include "toolkit/diagnostic_tool/dit_resources.h"
#include "toolkit/diagnostic_report/tests/workbook_reading.h"
#include "common/printer_answer_records.h"
#include "common/printer_command_language.h"
#include "toolkit/printer_link/testing/simulated_printer_link.h"
#include "platform/core/tick.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::dit {
namespace {

using platform::ui::testing::UiThread;
using platform::ui::testing::User;
namespace fs = std::filesystem;

// The print monitor's stored records, refreshed while `fresh` is set.
class MonitorRecords final : public polling::StoredRecords {
 public:
  // The return value is the tick at which the record was stored, and the dialog judges its age by
  // it. Another printer than the M37, or has_records off, gives no record at all. With fresh off
  // the stamp of the last fresh read is returned again, so the record grows older as the fake
  // clock moves.
  std::optional<uint32_t> Read(const std::string& printer, polling::RecordFlag record,
                               std::span<uint8_t> buffer) override {
    if (printer != "Trevalo M37" || !has_records) return std::nullopt;
    if (fresh) stamp = platform::TickCount();
    // Whatever is not set below reads as zero, so the other record kinds are answered as valid but
    // blank ones. The buffer must hold a whole PrinterStatusResponse when the status is asked for.
    std::fill(buffer.begin(), buffer.end(), 0);
    if (record == polling::kValidStatus) {
      auto* status = reinterpret_cast<PrinterStatusResponse*>(buffer.data());
      status->status_bits.set(status_bits.load());
      status->printer_state = printer_state.load();
    }
    return stamp;
  }
  // Atomic because the test's thread switches these while the dialog reads the records on the UI
  // thread. The stamp needs no such care, as Read alone touches it.
  std::atomic<bool> has_records{true};
  std::atomic<bool> fresh{true};
  std::atomic<uint32_t> status_bits{0};
  std::atomic<uint8_t> printer_state{kPrinterStateIdle};
  uint32_t stamp = 0;
};

class MainDialog : public ::testing::Test {
 protected:
  // The process id in the folder's name keeps test processes that run side by side apart. The six
  // bytes written as the print file turn up again in the stream expected of a single printout.
  void SetUp() override {
    RegisterResources();
    folder_ = fs::path(::testing::TempDir()) / ("dit_dialog_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    print_file_ = (folder_ / "page.prn").string();
    std::ofstream(print_file_, std::ios::binary) << std::string("\x1B\xF0\x02\x02\xFF\x0F", 6);
    settings_.printer_name = "Trevalo M37";
    settings_.print_file = print_file_;
  }
  // The order matters: the modal loop has to end before the dialog is destroyed, and that happens
  // on the UI thread that created it. A test that has already closed its dialog leaves result_
  // empty, and then there is no button to click.
  void TearDown() override {
    if (result_.valid()) {
      user_.Click(kExitButton);
      EXPECT_EQ(result_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    ui_.Run([&] { dialog_.reset(); });
    fs::remove_all(folder_);
  }
  // DoModal blocks the UI thread until the dialog closes, and its return value arrives through
  // result_. The wait lets the test go on only when the controls can be found. The dialog works on
  // the fixture's own settings, records and link, so a test can change or inspect them while it
  // runs.
  void Open() {
    result_ = ui_.Start([this] {
      dialog_ = std::make_unique<CTzl_DitDlgMain>(
          settings_, PrinterAccess{records_, link_, polling::ChannelWorker::Mode::kInline,
                                   [this] { return printers_; }, {}});
      return dialog_->DoModal(nullptr);
    });
    ASSERT_TRUE(user_.WaitUntil([] { return User::Find(kConnectionText) != nullptr; }));
  }
  // Timer periods of the dialog.
  void Ticks(int count) { user_.Advance(clock_, 250 * static_cast<uint32_t>(count), 250); }
  // Everything received since the link was made, the inquiries of earlier ticks included. A test
  // that cares about one action searches for its bytes or starts from a remembered size.
  std::vector<uint8_t> Sent() { return link_.BytesReceived(); }
  // Read on the UI thread, because the inline channel step adds the tickets there.
  size_t Tickets() { return user_.Read([&] { return link_.tickets.numbers.size(); }); }

  // The members the dialog refers to are declared ahead of dialog_, so they also outlive it when
  // the fixture is destroyed.
  platform::FakeTickCounter clock_{100000};
  UiThread ui_;
  User user_{ui_};
  MonitorRecords records_;
  link::testing::SimulatedPrinterLink link_;
  DitSettings settings_;
  // The printer of the settings is not the list's first.
  std::vector<std::string> printers_ = {"Trevalo M24", "Trevalo M37"};
  std::unique_ptr<CTzl_DitDlgMain> dialog_;
  std::future<int> result_;
  fs::path folder_;
  std::string print_file_;
};

// The only status comes from the first tick. A record exactly 5000 ms old still counts as a
// connection, and the next poll after that finds it too old. The loss greys the buttons and also
// wipes the page, so no values of a lost printer stay readable.
TEST_F(MainDialog, ConnectsWithAFreshStatusAndDisconnectsWhenItIsStale) {
  Open();
  // A match at position 0 means that the caption begins with this text; what follows it is left
  // open.
  EXPECT_EQ(user_.Caption().rfind(" TREVALO-QZ DIAGNOSTIC TOOL", 0), 0u);
  EXPECT_EQ(user_.ItemCount(kPrinterList), 2);
  EXPECT_EQ(user_.Text(kPrinterList), "Trevalo M37");
  EXPECT_EQ(user_.Text(kConnectionText), "DISCONNECTED");
  EXPECT_FALSE(user_.Enabled(kPrintInfoButton));

  Ticks(1);
  EXPECT_EQ(user_.Text(kConnectionText), "CONNECTED");
  EXPECT_TRUE(user_.Enabled(kConnectionText));
  EXPECT_TRUE(user_.Enabled(kPrintInfoButton));
  EXPECT_TRUE(user_.Enabled(kReportButton));
  EXPECT_EQ(user_.Text(1031), "");  // an empty firmware version of the table's record

  records_.fresh = false;
  Ticks(20);  // 5000 ms: still connected
  EXPECT_EQ(user_.Text(kConnectionText), "CONNECTED");
  user_.Advance(clock_, 1);  // 5001 ms
  Ticks(1);
  EXPECT_EQ(user_.Text(kConnectionText), "DISCONNECTED");
  EXPECT_FALSE(user_.Enabled(kPrintInfoButton));
  EXPECT_FALSE(user_.Enabled(kReportButton));
  EXPECT_EQ(user_.Text(1025), "INVALID");
  EXPECT_FALSE(user_.Enabled(1025));
}

// The second case gives the M24 last and still expects it as the first, so the order that counts
// is that of the list control, not that of the supplied names. The M24 has no stored records and
// therefore stays disconnected.
TEST_F(MainDialog, SavedPrinterAndPrintFileAreCheckedAtStart) {
  const struct {
    const char* name;
    std::vector<std::string> printers;
    std::string saved;
    std::string selected;
  } cases[] = {
      {"saved printer present", {"Trevalo M24", "Trevalo M37"}, "Trevalo M37", "Trevalo M37"},
      {"saved printer gone: the first of the list", {"Trevalo M37", "Trevalo M24"}, "Gone", "Trevalo M24"},
      {"no printer of the line", {}, "Trevalo M37", ""},
  };
  for (const auto& c : cases) {
    // Printers and settings must be in place before Open, since the dialog takes them up when it
    // starts.
    printers_ = c.printers;
    settings_.printer_name = c.saved;
    settings_.print_file = (folder_ / "gone.prn").string();
    Open();
    EXPECT_EQ(user_.Text(kPrinterList), c.selected) << c.name;
    Ticks(2);
    EXPECT_EQ(user_.Text(kConnectionText), c.selected == "Trevalo M37" ? "CONNECTED" : "DISCONNECTED") << c.name;
    ASSERT_TRUE(user_.Click(kExitButton));
    ASSERT_EQ(result_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Clearing the future tells TearDown that no dialog is open. The old dialog is then destroyed
    // before the next round creates another.
    result_ = {};
    ui_.Run([&] { dialog_.reset(); });
    // The selection is what is saved; a print file that is gone is forgotten.
    EXPECT_EQ(settings_.printer_name, c.selected) << c.name;
    EXPECT_EQ(settings_.print_file, "") << c.name;
  }
}

// The first check after the pick has no tick before it: the change itself drops the connection, so
// the old printer's status is not shown for the new one. Only a later poll that finds a status
// connects again.
TEST_F(MainDialog, APrinterChangeDisconnectsUntilItsStatusArrives) {
  Open();
  Ticks(1);
  ASSERT_EQ(user_.Text(kConnectionText), "CONNECTED");
  ASSERT_TRUE(user_.PickItemText(kPrinterList, "Trevalo M24"));
  EXPECT_EQ(user_.Text(kConnectionText), "DISCONNECTED");
  Ticks(4);
  EXPECT_EQ(user_.Text(kConnectionText), "DISCONNECTED");  // the table has no records for it
  ASSERT_TRUE(user_.PickItemText(kPrinterList, "Trevalo M37"));
  Ticks(1);
  EXPECT_EQ(user_.Text(kConnectionText), "CONNECTED");
}

// The stored presenter record is there in both halves, all zeros. Only the status bit changes, so
// it alone decides whether the page shows the record or the placeholder.
TEST_F(MainDialog, PresenterPageReadsItsRecordOnlyWithThePresenterBit) {
  Open();
  ASSERT_TRUE(user_.PickTab(kTabControl, kTabPresenter));
  Ticks(1);
  EXPECT_EQ(user_.Text(kPresenterType), "INVALID");
  records_.status_bits = kStatusPresenterAvailable;
  Ticks(1);
  EXPECT_NE(user_.Text(kPresenterType), "INVALID");
}

TEST_F(MainDialog, SinglePrintoutWhileIdlePrintsWithThePagesSettingsAndWhilePrintingIsDropped) {
  Open();
  ASSERT_TRUE(user_.PickTab(kTabControl, kTabPrintTest));
  Ticks(1);
  EXPECT_EQ(user_.Text(kSelectFileButton), "PRINT FILE => \"page.prn\"");
  ASSERT_TRUE(user_.Enabled(kSingleButton));
  // Settings none of which is its default, so each is seen to reach the printout.
  ASSERT_TRUE(user_.DragTrackbar(kDensityTrackbar, 95));
  ASSERT_TRUE(user_.DragTrackbar(kSpeedTrackbar, 350));
  ASSERT_TRUE(user_.DragTrackbar(kTimeoutTrackbar, 12));
  EXPECT_EQ(user_.Text(kTimeoutText), "12 SECONDS");

  records_.printer_state = 4;  // printing
  // The click only places a request and greys the button; the next tick decides about it. With the
  // printer busy the request is dropped and not kept for later, so no ticket follows once the
  // printer is idle again.
  ASSERT_TRUE(user_.Click(kSingleButton));
  EXPECT_FALSE(user_.Enabled(kSingleButton));  // pending
  Ticks(1);
  EXPECT_EQ(Tickets(), 0u);
  EXPECT_TRUE(user_.Enabled(kSingleButton));  // the request is gone
  EXPECT_FALSE(user_.Read([&] { return dialog_->requests().single; }));

  records_.printer_state = kPrinterStateIdle;
  // The inquiries sent so far are left out of the search below.
  const size_t before = Sent().size();
  ASSERT_TRUE(user_.Click(kSingleButton));
  Ticks(1);
  EXPECT_EQ(Tickets(), 1u);
  // In the expected bytes 0xFB is -5 as a signed byte, 0x01 0x5E is 350 with the high byte first,
  // and 0x0C is the 12 seconds. They are searched as one run, so their order counts and nothing
  // may come between them.
  const std::vector<uint8_t> sent = Sent();
  // Density -5 and speed 350 of the page, the file, end of print, presenter 12 s.
  const std::vector<uint8_t> stream = {0x1B, 0xF0, 0x05, 0x01, 0xFB, 0x1B, 0xF0, 0x01, 0x02, 0x01, 0x5E,
                                       0x1B, 0xF0, 0x02, 0x02, 0xFF, 0x0F, 0x1B, 0xF0, 0x06, 0x01, 0x02,
                                       0x1B, 0xF0, 0x10, 0x04, 0x01, 0x0C, 0x01, 0x00};
  EXPECT_NE(std::search(sent.begin() + static_cast<ptrdiff_t>(before), sent.end(), stream.begin(), stream.end()),
            sent.end());
}

TEST_F(MainDialog, PeriodicPrintingWaitsTheDelayAndStopsWithAChangeOfTab) {
  Open();
  ASSERT_TRUE(user_.PickTab(kTabControl, kTabPrintTest));
  Ticks(1);
  // The first ticket comes with the tick after the click. After 24 more ticks exactly 6000 ms have
  // passed and nothing is printed; the 25th makes it 6250 ms. The delay must be exceeded, not just
  // reached.
  ASSERT_TRUE(user_.DragTrackbar(kDelayTrackbar, 6));  // not the 10 s it starts with
  ASSERT_TRUE(user_.Click(kPeriodicButton));
  EXPECT_EQ(user_.Text(kPeriodicButton), "STOP PERIODICAL PRINTING");
  Ticks(1);
  EXPECT_EQ(Tickets(), 1u);  // the first one at once
  Ticks(24);                 // 6 s: the delay has not passed yet
  EXPECT_EQ(Tickets(), 1u);
  Ticks(1);
  EXPECT_EQ(Tickets(), 2u);

  ASSERT_TRUE(user_.PickTab(kTabControl, kTabInfo));
  ASSERT_TRUE(user_.PickTab(kTabControl, kTabPrintTest));
  EXPECT_EQ(user_.Text(kPeriodicButton), "START PERIODICAL PRINTING");
  // Fifteen seconds, more than twice the delay, so printing that had gone on in the background
  // would show.
  Ticks(60);
  EXPECT_EQ(Tickets(), 2u);
}

TEST_F(MainDialog, MarkTestWithThePagesSettingsShowsItsResultAndLeavingClearsIt) {
  Open();
  ASSERT_TRUE(user_.PickTab(kTabControl, kTabMarkTest));
  Ticks(1);
  EXPECT_EQ(user_.Text(1315), "0");  // the printer's result before any test
  // The trackbar counts from zero: position 3 is sent as 3 and shown as four forms.
  ASSERT_TRUE(user_.DragTrackbar(kFormCountTrackbar, 3));
  EXPECT_EQ(user_.Text(kFormCountText), "4 x");
  ASSERT_TRUE(user_.DragTrackbar(kSpeedTrackbar, 200));
  ASSERT_TRUE(user_.DragTrackbar(kDensityTrackbar, 80));
  ASSERT_TRUE(user_.Click(kMarkTestButton));
  Ticks(3);
  // Four forms at 200 mm/s and -20 %.
  const std::vector<uint8_t> sent = Sent();
  // The last four bytes are the settings: 0x03 for the forms, 0x00 0xC8 for 200 mm/s and 0xEC for
  // -20 as a signed byte, from density position 80.
  const std::vector<uint8_t> mark_test = {0x1B, 0xF2, 0x07, 0x06, 0x00, 0x0F, 0x03, 0x00, 0xC8, 0xEC};
  EXPECT_NE(std::search(sent.begin(), sent.end(), mark_test.begin(), mark_test.end()), sent.end());
  EXPECT_EQ(user_.Text(1315), "1");
  EXPECT_EQ(user_.Text(1309), "DETECTED");
  EXPECT_TRUE(user_.Enabled(1315));

  ASSERT_TRUE(user_.PickTab(kTabControl, kTabInfo));
  ASSERT_TRUE(user_.PickTab(kTabControl, kTabMarkTest));
  // Leaving the page forgets the result in the tool, not in the printer. The ticks that follow ask
  // for it again, and no second mark test is needed.
  EXPECT_EQ(user_.Text(1315), "N/A");
  Ticks(3);
  EXPECT_EQ(user_.Text(1315), "1");
}

TEST_F(MainDialog, TrackbarsStoreTheirSettingsAndTheTicketIndexGoesToTheInquiry) {
  Open();
  ASSERT_TRUE(user_.PickTab(kTabControl, kTabPrintTest));
  Ticks(1);
  ASSERT_TRUE(user_.DragTrackbar(kDensityTrackbar, 95));
  EXPECT_EQ(user_.Text(kDensityText), "-5%");
  ASSERT_TRUE(user_.DragTrackbar(kSpeedTrackbar, 350));
  EXPECT_EQ(user_.Text(kSpeedText), "350 MM/SEC");
  // Position 2 is below the shortest delay, so the text shows the 5 seconds that apply.
  ASSERT_TRUE(user_.DragTrackbar(kDelayTrackbar, 2));
  EXPECT_EQ(user_.Text(kDelayText), "5 SECONDS");
  // The value is in the settings as soon as the trackbar has moved, without waiting for the dialog
  // to close.
  EXPECT_EQ(settings_.print_density_percent, -5);

  ASSERT_TRUE(user_.PickTab(kTabControl, kTabTickets));
  Ticks(5);
  // The chosen index is the last byte of the inquiry below.
  ASSERT_TRUE(user_.DragTrackbar(kTicketTrackbar, 3));
  EXPECT_EQ(user_.Text(kTicketText), "Record #3");
  Ticks(4);
  const std::vector<uint8_t> sent = Sent();
  const std::vector<uint8_t> inquiry = {0x1B, 0xF2, 0x0D, 0x05, 0x00, 0x00, 0x04, 0x00, 0x03};
  EXPECT_NE(std::search(sent.begin(), sent.end(), inquiry.begin(), inquiry.end()), sent.end());
  EXPECT_EQ(user_.Text(1386), "N/A");  // no ticket recorded in that slot
}

TEST_F(MainDialog, PrintInfoRunsInTheProgressDialogForTheSelectedPrinter) {
  Open();
  Ticks(1);
  // The progress dialog's own timer runs on the same clock; the job's
  // pauses are real time.
  auto advance_until = [&](const std::function<bool()>& done) {
    // At most 1000 rounds, which is 50 s on the fake clock and at least 5 s of real time. Both
    // have to move: the dialog's timer needs the one, the job's thread the other.
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      user_.Advance(clock_, 50);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  ASSERT_TRUE(user_.Click(kPrintInfoButton));
  ASSERT_TRUE(advance_until([&] { return user_.Text(3010) == "&CLOSE"; }));
  EXPECT_EQ(user_.Text(3011), "\nPRINT INFO COMPLETED");
  EXPECT_EQ(user_.Caption(), "TREVALO DIAGNOSTIC TOOL - PRINT INFO ...");
  ASSERT_TRUE(user_.Click(3010));
  // The main dialog's caption comes back only when the progress dialog has closed.
  ASSERT_TRUE(advance_until([&] { return user_.Caption().rfind(" TREVALO-QZ", 0) == 0; }));
  const std::vector<uint8_t> sent = Sent();
  const std::vector<uint8_t> information = {0x1B, 0xF2, 0x01, 0x00};
  EXPECT_NE(std::search(sent.begin(), sent.end(), information.begin(), information.end()), sent.end());
  EXPECT_EQ(Tickets(), 1u);  // the printer's information ticket
  // The selected printer is second in the list, so a job that took the first one would be caught
  // here.
  EXPECT_THAT(user_.Read([&] { return link_.opened_for; }), ::testing::Each(std::string("Trevalo M37")));
}

class ReportButton : public MainDialog {
 protected:
  // Clicks "Create XML Report", answers the file dialog with the report's
  // path and waits until the progress dialog offers to close.
  void StartReport() {
    // The answer must be queued before the click, because the file dialog asks for it while the
    // click is handled.
    responder_.QueueFileAnswer(report_.string());
    Open();
    Ticks(1);
    ASSERT_TRUE(user_.Click(kReportButton));
    // Returns as soon as the progress dialog is up, with the job still at work; the tests wait for
    // its end themselves.
    ASSERT_TRUE(user_.WaitUntil([&] { return user_.Caption() == "TREVALO DIAGNOSTIC TOOL - CREATE XML REPORT ..."; }));
  }
  bool AdvanceUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      user_.Advance(clock_, 50);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  bool BackInTheMainDialog() {
    return AdvanceUntil([&] { return user_.Caption().rfind(" TREVALO-QZ", 0) == 0; });
  }

  platform::ui::ScriptedResponder responder_;
  // Declared after the responder it points to, so it is gone before the responder is.
  platform::ui::ScopedResponder scoped_{&responder_};
  fs::path report_ = folder_ / "report.xml";

  void SetUp() override {
    MainDialog::SetUp();
    // The folder is known only after the base SetUp, so the path is built here.
    report_ = folder_ / "report.xml";
  }
};

TEST_F(ReportButton, WritesTheWorkbookOfThePrinterInTheProgressDialog) {
  StartReport();
  ASSERT_TRUE(AdvanceUntil([&] { return user_.Text(3010) == "&CLOSE"; }));
  EXPECT_EQ(user_.Text(3011), "\nCREATING REPORT COMPLETED");
  ASSERT_TRUE(user_.Click(3010));
  ASSERT_TRUE(BackInTheMainDialog());
  EXPECT_EQ(settings_.report_file, report_.string());
  const auto rows = testing::ReadWorkbookRows(report_);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->size(), 205u);
  EXPECT_THAT(user_.Read([&] { return link_.opened_for; }), ::testing::Each(std::string("Trevalo M37")));
}

TEST_F(ReportButton, CancelWhileTheSilentPrinterIsAskedEndsWithAnErrorAndNoFile) {
  // The printer falls silent before the job starts, so no inquiry of the job gets an answer. The
  // lambda returns a value only because Read hands one back.
  user_.Read([&] {
    link_.printer().SilenceFor(24 * 3600 * 1000);
    return 0;
  });
  StartReport();
  // The job keeps asking for the status record until the cancel.
  const std::vector<uint8_t> status_inquiry = {0x1D, 0x61, 0x01};
  // Waiting for the inquiry's bytes makes sure that the cancel meets a job already asking, not one
  // that has yet to start.
  ASSERT_TRUE(AdvanceUntil([&] {
    const std::vector<uint8_t> sent = Sent();
    return std::search(sent.begin(), sent.end(), status_inquiry.begin(), status_inquiry.end()) != sent.end();
  }));
  // The same button that reads "&CLOSE" after a finished job cancels a running one.
  ASSERT_TRUE(user_.Click(3010));
  ASSERT_TRUE(BackInTheMainDialog());
  EXPECT_FALSE(fs::exists(report_));
}

}  // namespace
}  // namespace twl::dit
