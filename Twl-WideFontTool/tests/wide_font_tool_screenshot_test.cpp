// The wide font tool's main dialog on a real (virtual) display with a
// 20 x 20 wide character set loaded: saved as a screenshot for a person to
// look at.
#include <gtest/gtest.h>

#include "Twl-WideFontTool/wide_font_tool_dialog.h"
#include "toolkit/upload_builder/testing/tool_testing.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/input.h"
#include "platform/ui/wx/testing/screenshot.h"

namespace twl::wide_font_tool {
namespace {

namespace ui = platform::ui;

TEST(WideFontToolOnTheDisplay, MainDialogWithAWideSet) {
  platform::testing::ScopedMachineRoot root;
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  const auto set = root.path() / "wide.TwlWcs";
  ASSERT_TRUE(builder::testing::WriteBlackWhiteFile(set, 336, 11340, [](uint32_t x, uint32_t y) {
    return x % 21 == 20 || y % 21 == 20;
  }));
  CTwl_WftDlgMain dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.Item(builder::kFirstSlotEdit), set.string()));
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.Item(builder::kUploadPathEdit), (root.path() / "wide.TwlBin").string()));
  EXPECT_EQ(dialog.ItemText(builder::kFirstSlotStatus), "FONT LOADED");
  EXPECT_TRUE(dialog.Item(builder::kCreateButton)->enabled());
  ui::wx::testing::SaveAndCheckScreenshot(dialog, "wide_font_tool.png", {"FONT LOADED"});
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::wide_font_tool
