// The printer's property sheet on a real (virtual) display, every page shown
// in turn with the installed printer's settings: every text fits its control,
// every tab shows, and the toolkit does not complain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/machine_root.h"
#include "platform/drvhost/ui_host.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "platform/ui/wx/testing/display_check.h"

namespace twl::ui_plugin {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace spl = platform::spooler;
namespace check = platform::ui::wx::testing;

class PropertyPagesOnTheDisplay : public spl::testing::SpoolerTest {};

TEST_F(PropertyPagesOnTheDisplay, EveryPageFits) {
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  InstallDriver();
  AddTestPrinter();
  const fs::path drivers = platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers);
  fs::copy_file(TWL_USER_INTERFACE_MODULE, drivers / "Twl_UserInterface_x64.dll", fs::copy_options::overwrite_existing);

  std::string message;
  auto properties = platform::drvhost::DeviceProperties::Open(spl::testing::kPrinterName, {}, &message);
  ASSERT_TRUE(properties) << message;
  ui::PropertySheet& sheet = properties->sheet();
  ASSERT_TRUE(sheet.Create(nullptr));
  ASSERT_GT(sheet.page_count(), 0);
  for (int page = 0; page < sheet.page_count(); ++page) {
    if (page != sheet.active_index()) {
      ASSERT_TRUE(sheet.SetActivePage(page));
    }
    for (const std::string& p : check::ProblemsOf(sheet, "page " + std::to_string(page))) ADD_FAILURE() << p;
  }
  sheet.DestroyWindow();
  properties->Finish(ui::kIdCancel);
}

}  // namespace
}  // namespace twl::ui_plugin
