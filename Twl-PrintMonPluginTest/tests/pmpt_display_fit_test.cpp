// The tool's window on a real (virtual) display, before a printer answered:
// every text fits its control and the toolkit does not complain.
#include <gtest/gtest.h>

#include "Twl-PrintMonPluginTest/pmpt_dialog.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/wx/testing/display_check.h"

namespace twl::pmpt {
namespace {
namespace check = platform::ui::wx::testing;

TEST(CTwl_Pmpt_DlgMainOnTheDisplay, EveryTextFits) {
  platform::testing::ScopedMachineRoot root;
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  AddProgramPictures();
  CTwl_Pmpt_DlgMain dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  for (const std::string& p : check::ProblemsOf(dialog, "main dialog")) ADD_FAILURE() << p;
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::pmpt
