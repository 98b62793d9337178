// Two of the printer's property pages on a real (virtual) display, saved as
// screenshots for a person to look at: the printer settings with their
// trackbars and labels, and the driver information with its release table.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <filesystem>
#include <string>

#include "Twl-UserInterface/page_resources.h"
#include "platform/core/machine_root.h"
#include "platform/drvhost/ui_host.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "platform/ui/wx/testing/screenshot.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::ui_plugin {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace spl = platform::spooler;

class PropertyPagesOnTheDisplay : public spl::testing::SpoolerTest {
 protected:
  void SetUp() override {
    if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
    InstallDriver();
    AddTestPrinter();
  }
};

// The screen grab gives a process's first picture only, so each page is a
// test of its own, run in a process of its own (see CMakeLists.txt).
void ShowPage(int page, const char* file);

TEST_F(PropertyPagesOnTheDisplay, DriverInformation) { ShowPage(1, "driver_information_page.png"); }
TEST_F(PropertyPagesOnTheDisplay, PrinterSettings) { ShowPage(3, "printer_settings_page.png"); }

void ShowPage(int page, const char* file) {
  const fs::path drivers = platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers);
  fs::copy_file(TWL_USER_INTERFACE_MODULE, drivers / "Twl_UserInterface_x64.dll", fs::copy_options::overwrite_existing);

  {
    const struct {
      int page;
      const char* file;
    } shot{page, file};
    std::string message;
    auto properties = platform::drvhost::DeviceProperties::Open(spl::testing::kPrinterName, {}, &message);
    ASSERT_TRUE(properties) << message;
    ui::PropertySheet& sheet = properties->sheet();
    ASSERT_TRUE(sheet.Create(nullptr));
    ASSERT_TRUE(sheet.SetActivePage(shot.page));
    sheet.Show(true);
    // The page's own title, its table's and its trackbars' labels.
    ui::wx::testing::SaveAndCheckScreenshot(sheet, shot.file,
                                            shot.page == 1 ? std::vector<std::string>{"R8-V2.04", "NOT AVAILABLE"}
                                                           : std::vector<std::string>{"+0%"});
    EXPECT_TRUE(ui::wx::MirrorOf(*sheet.page(shot.page))->IsShown());
    if (shot.page == 1) {
      // The user-interface module is installed under its package name; the
      // others are not.
      EXPECT_EQ(sheet.page(1)->ItemText(kUserInterfaceRelease), "R8-V2.04");
      EXPECT_EQ(sheet.page(1)->ItemText(kToolBoxRelease), "NOT AVAILABLE");
    } else {
      EXPECT_EQ(ui::wx::MirrorOf(*sheet.page(3)->Item(kDensityLabel))->GetLabel(), "+0%");
    }
    sheet.DestroyWindow();
    properties->Finish(ui::kIdCancel);
  }
}

}  // namespace
}  // namespace twl::ui_plugin
