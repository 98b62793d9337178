// A configuration tool's main dialog on a real (virtual) display with live
// data: a printer-sim process of the tool's edition behind the print monitor
// in spoolsv, its configuration block changed and read back through the
// exchange, the information answer stored by the monitor. Saved as a
// screenshot of the "Printer Info" page (or, by hand, of another page, see
// ShownPage) for a person to look at; the pages are checked for the block's
// values and the page font.
//
// Built once per tool: TOOL_EDITION_FIRST picks the first edition.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Twl-Api/twl_api.h"
#include "common/configuration_blocks/configuration_block_layouts.h"
#include "toolkit/configuration_exchange/configuration_exchange.h"
#include "toolkit/configuration_tool/configuration_tool_dialog.h"
#include "toolkit/configuration_tool/configuration_tool_pages.h"
#include "toolkit/data_exchange/api_byte_channel.h"
#include "toolkit/data_exchange/tests/access_road.h"
#include "platform/ui/controls.h"
#include "platform/ui/wx/testing/screenshot.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::configuration {
namespace {

namespace ui = platform::ui;

// What differs between the two tools' shots: the edition, its printer, the
// profile, and where the printer's own text and density sit in the block and
// on the pages.
struct ToolUnderTest {
  Edition edition;
  const char* sim_edition;
  const char* profile_name;
  size_t name_offset;
  size_t density_offset;
  uint8_t name_page;
  uint8_t print_page;
};
#ifdef TOOL_EDITION_FIRST
constexpr ToolUnderTest kTool{Edition::kFirst,
                              "first",
                              "Twl-ConfigurationTool.ini",
                              offsetof(FirstEditionConfigurationBlock, part_number),
                              offsetof(FirstEditionConfigurationBlock, default_print_density),
                              first_page::kPrinterSettings,
                              first_page::kPrintSettings};
#else
constexpr ToolUnderTest kTool{Edition::kQz,
                              "qz",
                              "Tzl-ConfigurationTool.ini",
                              offsetof(QzConfigurationBlock, customer_description),
                              offsetof(QzConfigurationBlock, default_print_density),
                              qz_page::kPrinterSettings,
                              qz_page::kPrintSettings};
#endif
constexpr Edition kEdition = kTool.edition;
// The description (QZ) and the part number (first edition) share the edit.
constexpr int kNameEdit = 1902;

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

// Where the shot of `page` goes: the test's screenshot for "Printer Info",
// beside it with the page's number for another.
std::string ScreenshotPathOfPage(size_t page) {
  const std::filesystem::path info_shot = ui::wx::testing::ScreenshotPath("configuration_tool.png");
  if (page == 0) return info_shot.string();
  return (info_shot.parent_path() / (info_shot.stem().string() + "-" + std::to_string(page) + ".png")).string();
}

// The page to show: TWL_CONFIGURATION_PAGE when set (to look at another page
// by hand), else "Printer Info".
size_t ShownPage() {
  const char* page = std::getenv("TWL_CONFIGURATION_PAGE");
  const size_t index = page && *page ? std::strtoul(page, nullptr, 10) : 0;
  return index < ToolPages(kEdition).size() ? index : 0;
}

TEST(ConfigurationToolOnTheDisplay, MainDialogWithABlockReadFromTheSimulatedPrinter) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display";

  dx::testing::AccessRoad road(kTool.sim_edition);
  std::string error;
  ASSERT_TRUE(road.Start(error)) << error;
  void* handle = road.OpenChannel(30000);
  ASSERT_NE(handle, nullptr) << road.ServiceLog();
  // The printer's block, changed a little so the pages show a printer's own.
  ToolSettings settings = InitialToolSettings(kEdition);
  settings.printer_name = dx::testing::kRoadPrinter;
  {
    RoadLink link(handle);
    QuietProgress progress;
    std::vector<uint8_t> block(LayoutOf(kEdition).block_length, 0);
    ASSERT_EQ(RequestConfiguration(link, progress, block), 1) << progress.error;
    EXPECT_TRUE(ChecksumMatches(block)) << progress.error;
    const std::string name = "Desk 4";
    std::copy(name.begin(), name.end() + 1, block.begin() + static_cast<ptrdiff_t>(kTool.name_offset));
    block[kTool.density_offset] = 15;  // +015%
    ASSERT_EQ(SendConfiguration(link, progress, block, false), 1) << progress.error;
    std::vector<uint8_t> read_back(block.size(), 0);
    RequestConfiguration(link, progress, read_back);
    ASSERT_EQ(read_back, block);
    settings.block = block;
  }
  Twl_Api_Pio_PrinterClose(handle);
  const std::filesystem::path profile = road.printer_state_file().parent_path() / kTool.profile_name;
  ASSERT_TRUE(SaveToolState(profile, kEdition, settings));

  ASSERT_TRUE(ui::wx::testing::StartDisplay());
  RegisterTemplates(kEdition);
  ConfigurationToolDialog dialog(kEdition, profile);
  ASSERT_TRUE(dialog.Create(nullptr));
  // The display shows what the window held when it was first shown: the page
  // is picked before.
  const size_t shown_page = ShownPage();
  auto* tab = dialog.ItemAs<ui::TabControl>(kTabControl);
  tab->Pick(static_cast<int>(shown_page));
  ASSERT_EQ(dialog.visible_page(), static_cast<int>(shown_page));
  dialog.Show(true);
  // The monitor fetches the information answer once asked; the check asks.
  for (int tick = 0; tick < 100 && !dialog.connected(); ++tick) {
    dialog.CheckConnection();
    ui::wx::SettleDisplay(100);
  }
  ASSERT_TRUE(dialog.connected()) << road.ServiceLog();
  EXPECT_EQ(dialog.ItemText(kStatusText), "CONNECTED");
  EXPECT_NE(dialog.page(0)->ItemText(1031), "<INVALID>");
  // The printer's own values on the "Printer Info" page; another page shown
  // by hand is checked for being drawn only.
  const std::string firmware_version = dialog.page(0)->ItemText(1031);
  ui::wx::testing::SaveAndCheckScreenshot(
      dialog, ScreenshotPathOfPage(shown_page),
      shown_page == 0 ? std::vector<std::string>{"CONNECTED", firmware_version} : std::vector<std::string>{"CONNECTED"});

  EXPECT_EQ(dialog.page(kTool.name_page)->ItemText(kNameEdit), "Desk 4");
  EXPECT_EQ(dialog.page(kTool.print_page)->ItemAs<ui::ComboBox>(1020)->cur_sel(), (15 + 100) / 5);
  EXPECT_EQ(dialog.page(kTool.print_page)->Item(1055)->font(), PageFont());
  dialog.DestroyWindow();
  EXPECT_TRUE(road.Stop());
}

}  // namespace
}  // namespace twl::configuration
