// The plug-in test tool's main dialog driven headless: the caption as
// written, no about box, the three records refreshed once a second; and,
// live, the records of a printing machine's plug-in during a job.
#include "Twl-PrintMonPluginTest/pmpt_dialog.h"

#include <gtest/gtest.h>

#include <future>

#include "Twl-PrintMonPluginTest/plugin_record_texts.h"
#include "toolkit/record_watch/tests/printing_machine.h"
#include "toolkit/record_watch/tests/stored_record.h"
#include "platform/core/tick.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::pmpt {
namespace {

namespace spl = platform::spooler;
namespace ui = platform::ui;
using ui::testing::UiThread;
using ui::testing::User;

constexpr uint32_t kNow = 300000;
constexpr const char* kLobby = "M37 Lobby";

template <typename Record>
void Store(std::string_view value_name, const Record& record) {
  ASSERT_EQ(watch::testing::StoreDriverRecord(kLobby, value_name, record), 0u);
}

PmpJobInfo Job(int32_t id, uint32_t pages) {
  PmpJobInfo r{};
  r.Size = kPmpJobInfoSize;
  r.Version = kPmpJobInfoVersion;
  r.Stamp = kNow;
  r.JobId = id;
  r.Status = kPmpJobPrinting;
  r.Pages = pages;
  return r;
}

class PmptDialogTest : public spl::testing::SpoolerTest {
 protected:
  void SetUp() override {
    AddProgramPictures();
    InstallDriver();
    AddTestPrinter(kLobby, "COM1:");
  }

  // Made before the thread, so a failed test ends the thread's loops first.
  std::unique_ptr<CTwl_Pmpt_DlgMain> dialog_;
  UiThread thread_;
  User user_{thread_};
};

TEST_F(PmptDialogTest, ShowsTheRecordsOnceASecondUnderItsOwnCaption) {
  platform::FakeTickCounter clock(kNow);
  Store(kPmpJobInfoValueName, Job(-1, 0));
  PmpPrinterStatus status{};
  status.Head.Size = kPmpPrinterStatusSize;
  status.Head.Version = kPmpPrinterStatusVersion;
  status.Head.Stamp = kNow;
  Store(kPmpPrinterStatusValueName, status);  // the last query failed
  PmpPrinterInfo info{};
  info.Head.Size = kPmpPrinterInfoSize;
  info.Head.Version = 0;  // not the version the plug-in writes
  Store(kPmpPrinterInfoValueName, info);

  dialog_ = std::make_unique<CTwl_Pmpt_DlgMain>();
  CTwl_Pmpt_DlgMain& dialog = *dialog_;
  std::future<int> result = thread_.Start([&] { return dialog.DoModal(); });
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.ActiveTemplateId() == kMainTemplate; }));
  EXPECT_EQ(user_.Caption(), "TREVALO PRINT MONITOR PLUGIN TEST TOOL - R8-V2.04 / 2018JUL02");
  EXPECT_TRUE(user_.Read([&] { return dialog.SystemMenu()->entries().empty(); }));
  ASSERT_TRUE(user_.SystemCommand(0x10));
  EXPECT_EQ(user_.ActiveTemplateId(), kMainTemplate);  // no about box

  EXPECT_EQ(user_.Text(kJobIdentifier), "<UNDEFINED>");
  EXPECT_EQ(user_.Text(kJobAge), "0 sec");
  EXPECT_EQ(user_.Text(kHeadTemperature), "<UNDEFINED>");
  EXPECT_EQ(user_.Text(kStatusAge), "0 sec");
  EXPECT_EQ(user_.Text(kSerialNumber), "<INVALID>");
  EXPECT_EQ(user_.Text(kInfoAge), "<INVALID>");
  EXPECT_EQ(user_.Text(kInfoRegistryEntry), "...\\TREVALO-DRIVER\\TREVALO-PMP-PRINTER-INFO");

  // Nothing changes before the second is up; then the new job shows.
  Store(kPmpJobInfoValueName, Job(12, 1));
  user_.Advance(clock, 999);
  EXPECT_EQ(user_.Text(kJobIdentifier), "<UNDEFINED>");
  user_.Advance(clock, 1);
  EXPECT_EQ(user_.Text(kJobIdentifier), "12");
  EXPECT_EQ(user_.Text(kPageCount), "1");
  EXPECT_EQ(user_.Text(kStatusAge), "1 sec");

  ASSERT_TRUE(user_.Click(ui::kIdCancel));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), ui::kIdCancel);
}

// The whole road: the plug-in's service has stored the printer's answers,
// and the job under way shows with its identifier.
TEST(PmptLive, ShowsThePluginsAnswersAndTheJobOfAPrintingMachine) {
  std::string failure;
  const auto machine = watch::testing::StartPrintingMachine(&failure);
  ASSERT_TRUE(machine) << failure;
  AddProgramPictures();
  CTwl_Pmpt_DlgMain dialog;
  UiThread thread;
  User user(thread);
  std::future<int> result = thread.Start([&] { return dialog.DoModal(); });
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == kMainTemplate; }));
  // Each condition reads the fields on the dialog's thread, between two
  // refreshes, so it sees one set of records.
  ASSERT_TRUE(user.WaitUntil(
      [&] {
        return user.Text(kFirmwareVersion) != "<UNDEFINED>" && user.Text(kSerialNumber) != "<UNDEFINED>" &&
               user.Text(kBoardVoltage).ends_with(" V") && user.Text(kJobIdentifier) == "<UNDEFINED>";
      },
      30000));

  const uint32_t job = watch::testing::SpoolLongJob(*machine);
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(user.WaitUntil(
      [&] { return user.Text(kJobIdentifier) == std::to_string(job) && user.Text(kJobStatus) == "1"; }, 30000));
  ASSERT_TRUE(user.WaitUntil(
      [&] {
        return user.Text(kJobIdentifier) == std::to_string(job) && user.Text(kJobStatus) == "2" &&
               user.Text(kPageCount) == "8";
      },
      60000));

  ASSERT_TRUE(user.Click(ui::kIdCancel));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace twl::pmpt
