// Twl_ImageTool_core:twl_imagetool_display_fit:The image tool's dialog on a real (virtual) display, with every page it has: every
// text fits its control, every tab shows, and the toolkit does not complain.
#include <gtest/gtest.h>

#include "Twl-ImageTool/image_tool_dialog.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/wx/testing/display_check.h"

namespace twl::image_tool {
namespace {
namespace check = platform::ui::wx::testing;

TEST(CTwl_ImtDlgMainOnTheDisplay, EveryTextFits) {
  platform::testing::ScopedMachineRoot root;
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  CTwl_ImtDlgMain dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  for (const std::string& p : check::ProblemsOf(dialog, "main dialog")) ADD_FAILURE() << p;
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::image_tool
