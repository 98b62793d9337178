// The tool box's dialogs (the progress dialog and the about box, which every
// tool shows) on a real (virtual) display: every text fits its control, no
// control covers a group box's caption, and the toolkit does not complain.
#include <gtest/gtest.h>

#include "Twl-ToolBox2/resources.h"
#include "platform/ui/wx/testing/display_check.h"

namespace twl::tb2 {
namespace {
namespace check = platform::ui::wx::testing;

TEST(ToolBoxDialogsOnTheDisplay, EveryTextFits) {
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  for (const std::string& p : check::ResourceSetProblems(Resources(), "tool box")) ADD_FAILURE() << p;
}

}  // namespace
}  // namespace twl::tb2
