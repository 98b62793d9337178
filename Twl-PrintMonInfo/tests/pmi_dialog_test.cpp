// The information tool's main dialog driven headless as a person would use
// it: the printer list, the record shown at once and refreshed every 50 ms,
// another printer picked, the frame's caption and "Info on" entry; and,
// live, a print job holding the port of a printing machine.
#include "Twl-PrintMonInfo/pmi_dialog.h"

#include <gtest/gtest.h>

#include <future>

#include "Twl-PrintMonInfo/print_mon_info_texts.h"
#include "common/print_mon_info.h"
#include "toolkit/record_watch/tests/printing_machine.h"
#include "toolkit/record_watch/tests/stored_record.h"
#include "platform/core/tick.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::pmi {
namespace {

namespace spl = platform::spooler;
namespace ui = platform::ui;
using ui::testing::UiThread;
using ui::testing::User;

constexpr uint32_t kNow = 500000;
constexpr const char* kLobby = "M37 Lobby";
constexpr const char* kHall = "M37 Platform";

void Store(const char* printer_name, const PrintMonInfo& record) {
  ASSERT_EQ(watch::testing::StoreDriverRecord(printer_name, kPrintMonInfoValueName, record), 0u);
}

PrintMonInfo Record(uint32_t lock_owner, uint32_t lock_age_ms) {
  PrintMonInfo r{};
  r.Size = kPrintMonInfoSize;
  r.Version = kPrintMonInfoVersion;
  r.LastChangeTick = r.IoEventTick = r.PmpCallTick = r.PrintEventTick = kNow;
  r.LockOwner = lock_owner;
  r.LockOwnerTick = kNow - lock_age_ms;
  r.IoFlags = kIoFlagPortOpen | kIoFlagPortLocked;
  r.PrintFlags = kPrintFlagPortOpen;
  r.DocumentsPrinted = 7;
  return r;
}

class PmiDialogTest : public spl::testing::SpoolerTest {
 protected:
  void SetUp() override { AddProgramPictures(); }

  // Opens the dialog modally on the user-interface thread.
  void Open() {
    dialog_ = std::make_unique<CTwl_Pmi_DlgMain>();
    result_ = thread_.Start([this] { return dialog_->DoModal(); });
    ASSERT_TRUE(user_.WaitUntil([this] { return user_.ActiveTemplateId() == kMainTemplate; }));
  }
  void Close() {
    ASSERT_TRUE(user_.Click(ui::kIdCancel));
    ASSERT_EQ(result_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result_.get(), ui::kIdCancel);
  }

  // Made before the thread, so a failed test ends the thread's loops first.
  std::unique_ptr<CTwl_Pmi_DlgMain> dialog_;
  UiThread thread_;
  User user_{thread_};
  std::future<int> result_;
};

TEST_F(PmiDialogTest, ShowsTheSelectedPrintersRecordLiveAndAnotherOneWhenPicked) {
  InstallDriver();
  AddTestPrinter(kLobby, "COM1:");
  AddTestPrinter(kHall, "COM2:");
  platform::FakeTickCounter clock(kNow);
  Store(kLobby, Record(kLockOwnerStatusInquiry, 3000));
  Open();

  EXPECT_EQ(user_.Caption(), "TREVALO - PRINT MONITOR INFO TOOL - R8-V2.04 - 2018JUL02");
  const auto entries = user_.Read([&] { return dialog_->SystemMenu()->entries(); });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].id, 16u);
  EXPECT_EQ(entries[1].text, "Info on TREVALO PRINT MONITOR INFO TOOL ...");

  ASSERT_EQ(user_.ItemCount(watch::kPrinterList), 2);
  EXPECT_EQ(user_.Selection(watch::kPrinterList), 0);
  const std::string first = user_.ItemText(watch::kPrinterList, 0);
  ASSERT_EQ(first, kLobby);  // the enumeration's order
  EXPECT_EQ(user_.Read([&] { return dialog_->selected_printer(); }), first);
  EXPECT_EQ(user_.Text(kRegistryEntry), "...\\TREVALO-DRIVER\\TREVALO-PM-PRINT-MON-INFO");
  EXPECT_EQ(user_.Text(kLockOwnerField), "DAT MANAGER");
  EXPECT_EQ(user_.Text(kLockDuration), "3 sec");
  EXPECT_EQ(user_.Text(kIoFlags), "PORT OPEN\nPORT LOCKED\n");
  EXPECT_EQ(user_.Text(kPrintedDocuments), "7");

  // The next tick of the 50 ms timer shows the port given back and the
  // hold's age growing meanwhile.
  user_.Advance(clock, 1000, 50);
  EXPECT_EQ(user_.Text(kLockDuration), "4 sec");
  Store(kLobby, Record(kLockOwnerNone, 0));
  user_.Advance(clock, 50);
  EXPECT_EQ(user_.Text(kLockOwnerField), "<NONE>");
  EXPECT_EQ(user_.Text(kLockDuration), "<INVALID>");

  // A printer whose monitor has written nothing yet.
  ASSERT_TRUE(user_.PickItem(watch::kPrinterList, 1));
  EXPECT_EQ(user_.Read([&] { return dialog_->selected_printer(); }), kHall);
  EXPECT_EQ(user_.Text(kLockOwnerField), "<INVALID>");
  EXPECT_EQ(user_.Text(kPrintedDocuments), "<INVALID>");
  EXPECT_EQ(user_.Text(kRegistryEntry), "...\\TREVALO-DRIVER\\TREVALO-PM-PRINT-MON-INFO");
  Close();
}

TEST_F(PmiDialogTest, WithoutPrintersOfTheProductLineEveryFieldIsInvalid) {
  InstallDriver("Some Other Printer Driver");
  AddTestPrinter("Office", "COM1:", "Some Other Printer Driver");
  Open();
  EXPECT_EQ(user_.ItemCount(watch::kPrinterList), 0);
  EXPECT_EQ(user_.Read([&] { return dialog_->selected_printer(); }), std::nullopt);
  for (int id : {kLockOwnerField, kLockDuration, kIoFlags, kSdkFlags, kPluginCall, kPrintedDocuments, kLastUpdate}) {
    EXPECT_EQ(user_.Text(id), "<INVALID>") << id;
  }
  Close();
}

// The whole road: while the printer slowly prints a long job, the tool shows
// the print job holding the port, and the port free once the job is through.
TEST(PmiLive, ShowsThePrintJobHoldingThePortWhileItPrintsThenFree) {
  std::string failure;
  const auto machine = watch::testing::StartPrintingMachine(&failure);
  ASSERT_TRUE(machine) << failure;
  AddProgramPictures();
  CTwl_Pmi_DlgMain dialog;
  UiThread thread;
  User user(thread);
  std::future<int> result = thread.Start([&] { return dialog.DoModal(); });
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == kMainTemplate; }));
  EXPECT_EQ(user.ItemText(watch::kPrinterList, 0), watch::testing::kPrinterName);
  ASSERT_TRUE(
      user.WaitUntil([&] { return user.Text(kSdkFlags) == "SERVICE RUNNING\nPIPE OPEN\nPIPE CONNECTED\n"; }, 30000))
      << user.Text(kSdkFlags);

  // What the dialog shows, for a wait that ends in vain.
  const auto shown = [&] {
    std::string fields;
    for (int id : {kLockOwnerField, kLockDuration, kPrintFlags, kPrintEventField, kPrintedDocuments,
                   kCancelledDocuments, kWriteFailures}) {
      fields += std::to_string(id) + "=\"" + user.Text(id) + "\" ";
    }
    return fields;
  };
  ASSERT_NE(watch::testing::SpoolLongJob(*machine), 0u);
  // Each condition reads the fields on the dialog's thread, between two
  // refreshes, so it sees one record.
  ASSERT_TRUE(user.WaitUntil(
      [&] {
        return user.Text(kLockOwnerField) == "PRINT MANAGER" && user.Text(kLockDuration).ends_with(" sec") &&
               user.Text(kPrintFlags).find("DOCUMENT OPEN\n") != std::string::npos;
      },
      30000))
      << shown();
  ASSERT_TRUE(user.WaitUntil(
      [&] {
        return user.Text(kPrintedDocuments) == "1" && user.Text(kLockOwnerField) == "<NONE>" &&
               user.Text(kLockDuration) == "<INVALID>" && user.Text(kPrintFlags) == "PORT OPEN\n";
      },
      60000))
      << shown();

  ASSERT_TRUE(user.Click(ui::kIdCancel));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(machine->ServiceLog().find("Sanitizer"), std::string::npos);
}

}  // namespace
}  // namespace twl::pmi
