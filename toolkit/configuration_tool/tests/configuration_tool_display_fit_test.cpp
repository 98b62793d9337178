// Every dialog of a configuration tool on a real (virtual) display: each
// registered template as such, and the main dialog with all its pages before
// a printer answered. Every text fits its control, every tab shows, and the
// toolkit does not complain.
//
// Built once per tool: TOOL_EDITION_FIRST picks the first edition.
#include <gtest/gtest.h>

#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/wx/testing/display_check.h"
#include "toolkit/configuration_tool/configuration_tool_dialog.h"
#include "toolkit/configuration_tool/configuration_tool_pages.h"

namespace twl::configuration {
namespace {
namespace ui = platform::ui;
namespace check = platform::ui::wx::testing;

#ifdef TOOL_EDITION_FIRST
constexpr Edition kEdition = Edition::kFirst;
#else
constexpr Edition kEdition = Edition::kQz;
#endif

TEST(ConfigurationToolOnTheDisplay, EveryDialogFits) {
  platform::testing::ScopedMachineRoot root;
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  RegisterTemplates(kEdition);
  for (const std::string& p : check::ResourceSetProblems(ui::ProgramResources(), "configuration tool")) {
    ADD_FAILURE() << p;
  }
  ConfigurationToolDialog dialog(kEdition, root.path() / "configuration-tool.ini");
  ASSERT_TRUE(dialog.Create(nullptr));
  for (const std::string& p : check::ProblemsOf(dialog, "main dialog")) ADD_FAILURE() << p;
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::configuration
