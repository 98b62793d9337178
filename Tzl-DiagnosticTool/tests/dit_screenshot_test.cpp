// The main dialog on a real (virtual) display with live data from a
// simulated printer of this process: the status page with paper out and the
// sensor information page, saved as screenshots for a person to look at.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "Tzl-DiagnosticTool/answers/block_exchange.h"
#include "Tzl-DiagnosticTool/dit_dialog_main.h"
#include "Tzl-DiagnosticTool/dit_resources.h"
#include "common/printer_command_language.h"
#include "common/printer_link/testing/simulated_printer_link.h"
#include "platform/core/tick.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::dit {
namespace {
namespace ui = platform::ui;

// The stored records as the monitor would keep them: asked of the printer
// at each read with the record inquiry.
class RecordsFromPrinter final : public polling::StoredRecords {
 public:
  explicit RecordsFromPrinter(link::PrinterLink& link) : link_(link) {}
  std::optional<uint32_t> Read(const std::string& printer, polling::RecordFlag record,
                               std::span<uint8_t> buffer) override {
    const auto channel = link_.Open(printer, 0);
    if (!channel) return std::nullopt;
    for (const pcl::RecordAnswer& answer : pcl::kRecordAnswers) {
      if (static_cast<uint32_t>(answer.bit) == static_cast<uint32_t>(record) &&
          answers::InquireRecord(*channel, buffer, static_cast<uint8_t>(answer.bit), answer.id)) {
        return platform::TickCount();
      }
    }
    return std::nullopt;
  }

 private:
  link::PrinterLink& link_;
};

std::string ShotPath(const char* name) {
  const char* folder = std::getenv("TWL_UI_SCREENSHOT_DIR");
  const std::filesystem::path dir = folder && *folder ? folder : ".";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

size_t ColoursIn(const std::string& path) {
  wxImage shot;
  if (!shot.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG)) return 0;
  std::set<uint32_t> seen;
  for (int y = 0; y < shot.GetHeight(); y += 3) {
    for (int x = 0; x < shot.GetWidth(); x += 3) {
      seen.insert((uint32_t{shot.GetRed(x, y)} << 16) | (uint32_t{shot.GetGreen(x, y)} << 8) | shot.GetBlue(x, y));
    }
  }
  return seen.size();
}

// One page of the main window with live data, saved once: each test runs
// in a process of its own (the toolkit starts once per process).
void ShowPage(int tab, bool paper_out, const char* file) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display";
  ASSERT_TRUE(ui::SetBackend(ui::wx::CreateBackend()));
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
  ui::wx::SettleDisplay(800);

  const std::string shot = ShotPath(file);
  ASSERT_TRUE(ui::wx::SaveScreenshot(dialog, shot));
  EXPECT_GT(ColoursIn(shot), 10u);
  std::printf("screenshot: %s\n", shot.c_str());
  dialog.DestroyWindow();
}

TEST(DiagnosticToolOnTheDisplay, StatusPageWithPaperOut) {
  ShowPage(kTabStatus, true, "diagnostic_status_paper_out.png");
}

TEST(DiagnosticToolOnTheDisplay, SensorInformationBlocks) {
  ShowPage(kTabSensorInfo, false, "diagnostic_sensor_information.png");
}

}  // namespace
}  // namespace twl::dit
