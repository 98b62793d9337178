// The validation tool's main dialog on a real (virtual) display, showing the
// page of entry #1 filled in: saved as a screenshot for a person to look at.
#include <gtest/gtest.h>

#include "Twl-ValidationTool/validation_tool_dialog.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/input.h"
#include "platform/ui/wx/testing/screenshot.h"

namespace twl::validation_tool {
namespace {

namespace ui = platform::ui;

TEST(ValidationToolOnTheDisplay, MainDialogOnAnEntryPage) {
  platform::testing::ScopedMachineRoot root;
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  CTwl_VatDlgMain dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.page(0)->Item(kCorrectionEdit), "1.5"));
  ASSERT_TRUE(ui::input::PickTab(*dialog.Item(kTabControl), 2));
  ui::Dialog& page = *dialog.page(2);
  ASSERT_TRUE(ui::input::PickItem(*page.Item(kAvailabilityCombo), 1));
  ASSERT_TRUE(ui::input::ReplaceText(*page.Item(kImageNumberEdit), "3"));
  ASSERT_TRUE(ui::input::ReplaceText(*page.Item(kXOffsetEdit), "12.34"));
  ASSERT_TRUE(ui::input::ReplaceText(*page.Item(kYOffsetEdit), "40"));
  ASSERT_TRUE(ui::input::ReplaceText(*page.Item(kVoltageEdit), "2.5"));
  ASSERT_TRUE(ui::input::PickItem(*page.Item(kRotationCombo), 1));
  ASSERT_TRUE(ui::input::PickItem(*page.Item(kCentreCombo), 1));
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.Item(kUploadPathEdit), (root.path() / "validation.TwlBin").string()));
  // Through "Settings" and back: the page shows what was read back.
  ASSERT_TRUE(ui::input::PickTab(*dialog.Item(kTabControl), 0));
  ASSERT_TRUE(ui::input::PickTab(*dialog.Item(kTabControl), 2));
  EXPECT_EQ(page.ItemText(kXOffsetEdit), "12.3 mm");
  ui::wx::testing::SaveAndCheckScreenshot(dialog, "validation_tool.png", {"12.3 mm"});
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::validation_tool
