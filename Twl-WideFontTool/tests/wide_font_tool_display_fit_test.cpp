// Twl_WideFontTool_core:twl_widefonttool_display_fit:The wide font tool's dialog on a real (virtual) display, with every page it has: every
// text fits its control, every tab shows, and the toolkit does not complain.
#include <gtest/gtest.h>

#include "Twl-WideFontTool/wide_font_tool_dialog.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/wx/testing/display_check.h"

namespace twl::wide_font_tool {
namespace {
namespace check = platform::ui::wx::testing;

TEST(CTwl_WftDlgMainOnTheDisplay, EveryTextFits) {
  platform::testing::ScopedMachineRoot root;
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  CTwl_WftDlgMain dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  for (const std::string& p : check::ProblemsOf(dialog, "main dialog")) ADD_FAILURE() << p;
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::wide_font_tool
