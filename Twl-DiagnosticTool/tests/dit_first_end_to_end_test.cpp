// The first-edition tool on the whole road: the dialog (headless) with the
// tool box's stored answers and the access library's channel, the print
// monitor in spoolsv, and a first-edition printer-sim process behind the
// port. A paper-out switched in the printer shows on the status page, the
// blocks come with their 16-bit codes, a mark test's result shows, and the
// information printout prints the printer's ticket.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-DiagnosticTool/dit_first_edition.h"
#include "toolkit/answers/record_decoders.h"
#include "toolkit/status_polling/stored_records.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::dit::first {
namespace {

using platform::ui::testing::UiThread;
using platform::ui::testing::User;

int StatusLabelId(std::string_view text) {
  for (size_t i = 0; i < answers::kStatusLabels.size(); ++i) {
    if (answers::kStatusLabels[i].text == text) return kStatusLabelIds[i];
  }
  return 0;
}

bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(FirstEditionDiagnosticToolEndToEnd, StatusBlocksMarkTestAndInformationPrintout) {
  api::testing::MonitoredPrinter machine(
      {TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE, "first"});
  ASSERT_EQ(machine.Install(), "");
  ASSERT_EQ(machine.StartService(), "");
  RegisterResources();

  polling::ToolBoxStoredRecords stored;
  link::ApiPrinterLink link;
  DitSettings settings;
  settings.printer_name = api::testing::kMonitoredPrinter;
  std::unique_ptr<CTzl_DitDlgMain> dialog;
  UiThread ui;
  User user(ui);
  std::future<int> result = ui.Start([&] {
    dialog = std::make_unique<CTzl_DitDlgMain>(
        settings, PrinterAccess{stored, link, polling::ChannelWorker::Mode::kThread, &ProductLinePrinters, {}},
        Edition());
    return dialog->DoModal(nullptr);
  });
  ASSERT_TRUE(user.WaitUntil([] { return User::Find(kConnectionText) != nullptr; }));
  ASSERT_TRUE(user.WaitUntil([&] { return user.Text(kConnectionText) == "CONNECTED"; }, 20000))
      << machine.ServiceLog();
  // The monitor may store the information record a moment after the status.
  EXPECT_TRUE(user.WaitUntil([&] { return user.Text(kInfoValues[0]) != "<INVALID>"; }));

  // Paper out, switched in the printer, on the status page.
  ASSERT_TRUE(user.PickTab(kTabControl, kTabStatus));
  const int paper_out = StatusLabelId("PAPER OUT DETECTED");
  ASSERT_NE(paper_out, 0);
  ASSERT_EQ(machine.sim().Control("paper-out on"), "OK");
  EXPECT_TRUE(user.WaitUntil([&] { return user.Enabled(paper_out); }));
  ASSERT_EQ(machine.sim().Control("paper-out off"), "OK");
  EXPECT_TRUE(user.WaitUntil([&] { return !user.Enabled(paper_out); }));

  // The sensor blocks, asked with their codes.
  ASSERT_TRUE(user.PickTab(kTabControl, kTabSensorInfo));
  EXPECT_TRUE(user.WaitUntil([&] { return user.Text(kSensorCurrentIds[0][1]) != "<N/A>"; }, 10000));
  EXPECT_TRUE(Contains(machine.Received(), {0x1B, 0xF2, 0x0D, 0x02, 0x04, 0x00}));
  EXPECT_TRUE(Contains(machine.Received(), {0x1B, 0xF2, 0x0D, 0x02, 0x08, 0x00}));

  // A mark test and its result.
  ASSERT_TRUE(user.PickTab(kTabControl, kTabMarkTest));
  ASSERT_TRUE(user.Click(kMarkTestButton));
  EXPECT_TRUE(user.WaitUntil([&] { return user.Text(kMarkResultIds[0]) == "1"; }, 15000))
      << user.Text(kMarkResultIds[0]) << " " << user.Text(kMarkResultIds[1]);
  EXPECT_TRUE(Contains(machine.Received(), {0x1B, 0xF2, 0x0D, 0x02, 0x02, 0x00}));

  // The information printout in the progress dialog.
  const long tickets_before = machine.sim().Counter("tickets");
  ASSERT_TRUE(user.Click(kPrintInfoButton));
  ASSERT_TRUE(user.WaitUntil([&] { return user.Text(3010) == "&CLOSE"; }, 20000)) << user.Text(3011);
  EXPECT_EQ(user.Text(3011), "\nPRINT INFO COMPLETED");
  ASSERT_TRUE(user.Click(3010));
  EXPECT_TRUE(user.WaitUntil([&] { return machine.sim().Counter("tickets") == tickets_before + 1; }, 10000));

  ASSERT_TRUE(user.WaitUntil([&] { return User::Find(kExitButton) != nullptr; }));
  ASSERT_TRUE(user.Click(kExitButton));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ui.Run([&] { dialog.reset(); });
  EXPECT_TRUE(machine.StopService());
}

}  // namespace
}  // namespace twl::dit::first
