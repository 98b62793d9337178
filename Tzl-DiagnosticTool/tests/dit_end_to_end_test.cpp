// The tool on the whole road, as a person would use it: the dialog (headless)
// with the tool box's stored answers and the access library's channel, the
// print monitor in spoolsv, and a printer-sim process behind the port. A
// paper-out switched in the printer shows on the status page, a mark test's
// result on its page, periodic printing prints tickets, and a report holds
// the printer's identity and those tickets.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "Twl-Api/tests/monitored_printer.h"
#include "toolkit/answers/record_decoders.h"
#include "toolkit/diagnostic_tool/dit_dialog_main.h"
#include "toolkit/diagnostic_tool/dit_resources.h"
#include "toolkit/diagnostic_report/tests/workbook_reading.h"
#include "toolkit/status_polling/stored_records.h"
#include "sim/printer_model.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::dit {
namespace {

using platform::ui::testing::UiThread;
using platform::ui::testing::User;

int StatusLabelId(std::string_view text) {
  for (size_t i = 0; i < answers::kStatusLabels.size(); ++i) {
    if (answers::kStatusLabels[i].text == text) return kStatusLabelIds[i];
  }
  return 0;
}

TEST(DiagnosticToolEndToEnd, FaultsMarkTestAndPeriodicPrintingThroughTheMonitor) {
  api::testing::MonitoredPrinter machine(
      {TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE});
  ASSERT_EQ(machine.Install(), "");
  ASSERT_EQ(machine.StartService(), "");
  RegisterResources();

  const std::filesystem::path print_file = machine.root() / "page.prn";
  std::ofstream(print_file, std::ios::binary) << std::string("\x1B\xF0\x02\x02\xFF\x0F\x1B\xF0\x02\x02\x0F\xFF", 12);

  platform::ui::ScriptedResponder responder;
  platform::ui::ScopedResponder scoped_responder(&responder);
  polling::ToolBoxStoredRecords stored;
  link::ApiPrinterLink link;
  DitSettings settings;
  settings.printer_name = api::testing::kMonitoredPrinter;
  settings.print_file = print_file.string();
  settings.printout_delay_s = 5;
  std::unique_ptr<CTzl_DitDlgMain> dialog;
  UiThread ui;
  User user(ui);
  std::future<int> result = ui.Start([&] {
    dialog = std::make_unique<CTzl_DitDlgMain>(
        settings, PrinterAccess{stored, link, polling::ChannelWorker::Mode::kThread, &ProductLinePrinters, {}});
    return dialog->DoModal(nullptr);
  });
  ASSERT_TRUE(user.WaitUntil([] { return User::Find(kConnectionText) != nullptr; }));
  EXPECT_EQ(user.Text(kPrinterList), api::testing::kMonitoredPrinter);
  ASSERT_TRUE(user.WaitUntil([&] { return user.Text(kConnectionText) == "CONNECTED"; }, 20000))
      << machine.ServiceLog();

  // Paper out, switched in the printer, on the status page.
  ASSERT_TRUE(user.PickTab(kTabControl, kTabStatus));
  const int paper_out = StatusLabelId("PAPER OUT DETECTED");
  ASSERT_NE(paper_out, 0);
  EXPECT_FALSE(user.Enabled(paper_out));
  ASSERT_EQ(machine.sim().Control("paper-out on"), "OK");
  const auto switched = std::chrono::steady_clock::now();
  EXPECT_TRUE(user.WaitUntil([&] { return user.Enabled(paper_out); }));
  std::printf("paper out shown after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - switched)
                                         .count()));
  ASSERT_EQ(machine.sim().Control("paper-out off"), "OK");
  EXPECT_TRUE(user.WaitUntil([&] { return !user.Enabled(paper_out); }));

  // A mark test and its result.
  ASSERT_TRUE(user.PickTab(kTabControl, kTabMarkTest));
  ASSERT_TRUE(user.Click(kMarkTestButton));
  EXPECT_TRUE(user.WaitUntil([&] { return user.Text(1315) == "1" && user.Text(1309) == "DETECTED"; }, 15000))
      << user.Text(1315) << " " << user.Text(1309) << " state " << user.Text(kStateNumber) << " " << user.Text(kStateText);

  // Periodic printing: one ticket at once, another after the delay.
  ASSERT_TRUE(user.PickTab(kTabControl, kTabPrintTest));
  const long tickets_before = machine.sim().Counter("tickets");
  ASSERT_TRUE(user.WaitUntil([&] { return user.Enabled(kPeriodicButton); }));
  ASSERT_TRUE(user.Click(kPeriodicButton));
  EXPECT_TRUE(user.WaitUntil([&] { return machine.sim().Counter("tickets") >= tickets_before + 2; }, 25000))
      << machine.sim().Counter("tickets");
  ASSERT_TRUE(user.Click(kPeriodicButton));

  // A report of that printer through the monitor's channel: its identity,
  // and the tickets just printed among its recorded tickets.
  const std::filesystem::path report = machine.root() / "report.xml";
  responder.QueueFileAnswer(report.string());
  ASSERT_TRUE(user.Click(kReportButton));
  EXPECT_TRUE(user.WaitUntil(
      [&] { return std::filesystem::exists(report) && user.Caption().rfind(" TREVALO-QZ", 0) == 0; }, 30000))
      << user.Caption() << "\n" << machine.ServiceLog();
  const auto rows = testing::ReadWorkbookRows(report);
  ASSERT_TRUE(rows.has_value());
  const sim::IdentityTexts identity = sim::IdentityOf(sim::PrinterKind{});  // the machine's QZ M37
  const auto info = testing::SectionRows(*rows, "Printer Info");
  ASSERT_GE(info.size(), 2u);
  EXPECT_EQ(info[1], (testing::Row{"Serial Number", std::string(identity.serial_number)}));
  const auto tickets = testing::SectionRows(*rows, "Recorded Tickets");
  ASSERT_EQ(tickets.size(), 18u);
  EXPECT_GE(tickets[1].size(), 3u);  // the label and at least the two periodic tickets
  EXPECT_EQ(tickets[1][0], "Ticket Number");

  ASSERT_TRUE(user.Click(kExitButton));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ui.Run([&] { dialog.reset(); });
  EXPECT_TRUE(machine.StopService());
}

}  // namespace
}  // namespace twl::dit
