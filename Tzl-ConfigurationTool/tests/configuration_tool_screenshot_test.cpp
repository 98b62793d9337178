// The QZ configuration tool's main dialog on a real (virtual) display with
// live data: a printer-sim process behind the print monitor in spoolsv, its
// configuration block read through the exchange, the information answer
// stored by the monitor. Saved as a screenshot of the "Printer Info" page for
// a person to look at; the print page is checked for the block's values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Twl-Api/twl_api.h"
#include "common/configuration_blocks/configuration_block_layouts.h"
#include "common/configuration_exchange/configuration_exchange.h"
#include "common/configuration_tool/configuration_tool_dialog.h"
#include "common/configuration_tool/configuration_tool_pages.h"
#include "common/data_exchange/api_byte_channel.h"
#include "common/data_exchange/tests/access_road.h"
#include "platform/ui/controls.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::configuration {
namespace {

namespace ui = platform::ui;

class RoadLink final : public ConfigurationLink {
 public:
  explicit RoadLink(void* handle) : channel_(handle) {}
  dx::ByteChannel* Open() override { return &channel_; }
  bool Close() override { return true; }

 private:
  dx::ApiByteChannel channel_;
};

class QuietProgress final : public ExchangeProgress {
 public:
  void Title(std::string_view) override {}
  void PhaseText(int, std::string_view) override {}
  void PhaseActive(int) override {}
  void PhaseDone(int) override {}
  void Status(std::string_view) override {}
  void Error(std::string_view text) override { error = text; }
  void Completed() override {}
  void ReturnValue(int) override {}
  bool StopRequested() override { return false; }
  void Wait(uint32_t, bool) override {}
  void WaitForStop() override {}  // no dialog to wait for
  std::string error;
};

TEST(ConfigurationToolOnTheDisplay, MainDialogWithABlockReadFromTheSimulatedPrinter) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display";
  const char* target = std::getenv("TWL_UI_SCREENSHOT");
  const std::filesystem::path info_shot = target && *target ? target : "qz_configuration_tool.png";
  if (!info_shot.parent_path().empty()) std::filesystem::create_directories(info_shot.parent_path());

  dx::testing::AccessRoad road;
  std::string error;
  ASSERT_TRUE(road.Start(error)) << error;
  void* handle = road.OpenChannel(30000);
  ASSERT_NE(handle, nullptr) << road.ServiceLog();
  // The printer's block, changed a little so the pages show a printer's own.
  ToolSettings settings = InitialToolSettings(Edition::kQz);
  settings.printer_name = dx::testing::kRoadPrinter;
  {
    RoadLink link(handle);
    QuietProgress progress;
    std::vector<uint8_t> block(kQzBlockLength, 0);
    ASSERT_EQ(RequestConfiguration(link, progress, block), 1) << progress.error;
    EXPECT_TRUE(ChecksumMatches(block)) << progress.error;
    block[4] = 'D', block[5] = 'e', block[6] = 's', block[7] = 'k', block[8] = ' ', block[9] = '4', block[10] = 0;
    block[47] = 15;  // +015%
    ASSERT_EQ(SendConfiguration(link, progress, block, false), 1) << progress.error;
    std::vector<uint8_t> read_back(kQzBlockLength, 0);
    RequestConfiguration(link, progress, read_back);
    ASSERT_EQ(read_back, block);
    settings.block = block;
  }
  Twl_Api_Pio_PrinterClose(handle);
  const std::filesystem::path profile = road.printer_state_file().parent_path() / "Tzl-ConfigurationTool.ini";
  ASSERT_TRUE(SaveToolState(profile, Edition::kQz, settings));

  ASSERT_TRUE(ui::SetBackend(ui::wx::CreateBackend()));
  RegisterTemplates(Edition::kQz);
  ConfigurationToolDialog dialog(Edition::kQz, profile);
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  // The monitor fetches the information answer once asked; the check asks.
  for (int tick = 0; tick < 100 && !dialog.connected(); ++tick) {
    dialog.CheckConnection();
    ui::wx::SettleDisplay(100);
  }
  ASSERT_TRUE(dialog.connected()) << road.ServiceLog();
  EXPECT_EQ(dialog.ItemText(kStatusText), "CONNECTED");
  EXPECT_NE(dialog.page(0)->ItemText(1031), "<INVALID>");
  ui::wx::SettleDisplay(500);
  ASSERT_TRUE(ui::wx::SaveScreenshot(dialog, info_shot.string()));

  auto* tab = dialog.ItemAs<ui::TabControl>(kTabControl);
  tab->Pick(qz_page::kPrintSettings);
  EXPECT_EQ(dialog.visible_page(), qz_page::kPrintSettings);
  EXPECT_EQ(tab->cur_sel(), qz_page::kPrintSettings);
  EXPECT_EQ(dialog.page(qz_page::kPrintSettings)->ItemText(1055), "130 mm/s");
  std::printf("screenshot: %s\n", info_shot.c_str());
  dialog.DestroyWindow();
  EXPECT_TRUE(road.Stop());
}

}  // namespace
}  // namespace twl::configuration
