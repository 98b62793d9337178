// The main dialog on a real (virtual) display with live data from a
// simulated printer of this process: the status page with paper out and the
// sensor information page; and the progress dialog of the report job while
// it inquires that printer. Saved as screenshots for a person to look at.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "toolkit/diagnostic_tool/dit_dialog_main.h"
#include "toolkit/diagnostic_tool/dit_resources.h"
#include "toolkit/diagnostic_report/configuration_list_texts.h"
#include "toolkit/diagnostic_report/report_job.h"
#include "Twl-ToolBox2/resources.h"
#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "toolkit/printer_link/testing/records_from_printer.h"
#include "toolkit/printer_link/testing/simulated_printer_link.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/testing/user.h"
#include "platform/ui/wx/testing/screenshot.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::dit {
namespace {
namespace ui = platform::ui;
using link::testing::RecordsFromPrinter;

// One page of the main window with live data, saved once: each test runs
// in a process of its own (the toolkit starts once per process). `must_show`
// are texts of the page that the picture must show.
void ShowPage(int tab, bool paper_out, const char* file, const std::vector<std::string>& must_show) {
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  RegisterResources();

  link::testing::SimulatedPrinterLink link;
  RecordsFromPrinter records(link);
  DitSettings settings;
  settings.printer_name = "Trevalo M37";
  CTzl_DitDlgMain dialog(settings, PrinterAccess{records, link, polling::ChannelWorker::Mode::kInline,
                                                 [] { return std::vector<std::string>{"Trevalo M37"}; }, {}});
  ASSERT_TRUE(dialog.Create(nullptr));
  link.printer().SetPaperOut(paper_out);
  auto* tabs = dialog.ItemAs<ui::TabControl>(kTabControl);
  ASSERT_NE(tabs, nullptr);
  tabs->Pick(tab);
  ASSERT_EQ(dialog.selected_tab(), tab);
  for (int i = 0; i < 2; ++i) dialog.Send(ui::msg::kTimer, kPollTimerId);
  EXPECT_EQ(dialog.ItemText(kConnectionText), "CONNECTED");
  dialog.Show(true);
  ui::wx::testing::SaveAndCheckScreenshot(dialog, file, must_show);
  dialog.DestroyWindow();
}

TEST(DiagnosticToolOnTheDisplay, StatusPageWithPaperOut) {
  ShowPage(kTabStatus, true, "diagnostic_status_paper_out.png", {"CONNECTED", "Trevalo M37"});
}

TEST(DiagnosticToolOnTheDisplay, SensorInformationBlocks) {
  ShowPage(kTabSensorInfo, false, "diagnostic_sensor_information.png", {"CONNECTED"});
}

// Channels into a simulated printer that run `before_write` ahead of every
// write, with the write's number (from 1): the report job's inquiry can be
// held at a chosen item while the display is looked at.
class WatchedLink final : public link::PrinterLink {
 public:
  WatchedLink(link::PrinterLink& inner, std::function<void(int)> before_write)
      : inner_(inner), before_write_(std::move(before_write)) {}
  std::unique_ptr<link::PrinterChannel> Open(const std::string& printer, uint32_t timeout_ms) override {
    auto channel = inner_.Open(printer, timeout_ms);
    if (!channel) return nullptr;
    return std::make_unique<Channel>(std::move(channel), *this);
  }

 private:
  class Channel final : public link::PrinterChannel {
   public:
    Channel(std::unique_ptr<link::PrinterChannel> inner, WatchedLink& link) : inner_(std::move(inner)), link_(link) {}
    size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
      link_.before_write_(++link_.writes_);
      return inner_->Write(bytes, timeout_ms);
    }
    size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override { return inner_->Read(bytes, timeout_ms); }
    bool ClearInput() override { return inner_->ClearInput(); }
    bool Close() override { return inner_->Close(); }

   private:
    std::unique_ptr<link::PrinterChannel> inner_;
    WatchedLink& link_;
  };
  link::PrinterLink& inner_;
  std::function<void(int)> before_write_;
  int writes_ = 0;
};

// The report job in the real progress dialog: held before its twentieth
// item (the fifth recorded ticket) while the dialog is saved, then left to
// write the workbook and close the dialog by itself.
TEST(DiagnosticToolOnTheDisplay, ReportProgressWhileInquiring) {
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  const std::shared_ptr<ui::MessageQueue> ui_queue = ui::MessageQueue::Current();

  std::atomic<bool> saved{false};
  std::string status_text, phase_text;
  int phase_position = -1;
  link::testing::SimulatedPrinterLink printer;
  WatchedLink link(printer, [&](int write) {
    if (write != 20) return;
    ui_queue->Call([&]() -> int64_t {
      ui::wx::SettleDisplay(800);
      ui::Dialog* dialog = ui::testing::User::ActiveDialog();
      if (!dialog) return 0;
      status_text = dialog->ItemText(tb2::kStatusText);
      phase_text = dialog->ItemText(tb2::kPhaseBox0);
      if (auto* bar = dialog->ItemAs<ui::ProgressBar>(tb2::kPhaseBar)) phase_position = bar->position();
      ui::wx::testing::SaveAndCheckScreenshot(*dialog, "diagnostic_report_progress.png",
                                              {"INQUIRING INFORMATION FROM PRINTER", "Inquiring information"});
      saved = true;
      return 0;
    });
  });

  platform::testing::ScopedMachineRoot root;
  const std::string report = (root.path() / "report.xml").string();
  const char* printer_name = "Trevalo M37";
  ReportJobRecord job{printer_name, report.c_str(), &link, &QzConfigurationListTexts()};
  EXPECT_EQ(Twl_Tb2_DioDoDialogIo(nullptr, nullptr, &CreateXmlReportThread, const_cast<char*>(printer_name), &job,
                                  nullptr),
            1);
  EXPECT_TRUE(std::filesystem::exists(report));

  ASSERT_TRUE(saved.load());
  EXPECT_EQ(status_text, "\nINQUIRING INFORMATION FROM PRINTER");
  EXPECT_EQ(phase_text, "Inquiring information from the printer ....");
  EXPECT_EQ(phase_position, 19 * 1000 / 39);
}

}  // namespace
}  // namespace twl::dit
