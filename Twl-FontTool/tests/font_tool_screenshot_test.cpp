// The font tool's main dialog on a real (virtual) display with the DejaVu
// character sets in two slots, a wrong grid in a third and the secondary
// group: saved as a screenshot for a person to look at.
#include <gtest/gtest.h>

#include "Twl-FontTool/font_tool_dialog.h"
#include "toolkit/upload_builder/testing/tool_testing.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/input.h"
#include "platform/ui/wx/testing/screenshot.h"

namespace twl::font_tool {
namespace {

namespace ui = platform::ui;

TEST(FontToolOnTheDisplay, MainDialogWithCharacterSets) {
  platform::testing::ScopedMachineRoot root;
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  const std::string fixtures = TWL_FONT_FIXTURES;
  CTwl_FntDlgMain dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.Item(builder::kFirstSlotEdit), fixtures + "/dejavu-sans-mono.08x16.TwlCs"));
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.Item(builder::kFirstSlotEdit + 1), fixtures + "/dejavu-sans-mono.16x32.TwlCs"));
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.Item(builder::kFirstSlotEdit + 2), fixtures + "/dejavu-sans-mono.16x32.TwlCs"));
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.Item(builder::kUploadPathEdit), (root.path() / "dejavu.TwlBin").string()));
  ASSERT_TRUE(ui::input::Click(*dialog.Item(kSecondaryRadio)));
  EXPECT_EQ(dialog.ItemText(builder::kFirstSlotStatus + 1), "FORMAT ERROR");
  EXPECT_EQ(dialog.ItemText(builder::kFirstSlotStatus + 2), "FONT LOADED");
  ui::wx::testing::SaveAndCheckScreenshot(dialog, "font_tool.png", {"FORMAT ERROR", "FONT LOADED"});
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::font_tool
