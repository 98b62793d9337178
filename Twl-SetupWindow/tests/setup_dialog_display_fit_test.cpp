// Every dialog of the setup program on a real (virtual) display: each
// template as such (the progress windows of install, reinstall and
// uninstall) and the main dialog as the program makes it. Every text fits its
// control and the toolkit does not complain.
#include <gtest/gtest.h>

#include "Twl-SetupWindow/setup_dialog_main.h"
#include "Twl-SetupWindow/setup_dialog_resources.h"
#include "platform/ui/wx/testing/display_check.h"

namespace twl::setup {
namespace {
namespace check = platform::ui::wx::testing;

class NoProcedures final : public SetupProcedures {
 public:
  void Install(SetupLog&, Model) override {}
  void Reinstall(SetupLog&) override {}
  void Uninstall(SetupLog&) override {}
};

TEST(SetupDialogOnTheDisplay, EveryDialogFits) {
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  for (const std::string& p : check::ResourceSetProblems(SetupResources(), "setup")) ADD_FAILURE() << p;
  NoProcedures procedures;
  CTwl_SetupWindow_DlgMain dialog(procedures, TWL_SETUP_PROGRAM);
  ASSERT_TRUE(dialog.Create(nullptr));
  for (const std::string& p : check::ProblemsOf(dialog, "main dialog")) ADD_FAILURE() << p;
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::setup
