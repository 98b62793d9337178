// The display checks find what a person would see wrong: a text wider or
// taller than its control, tabs that do not all fit in the strip, a control
// over a group box's caption, and the toolkit's own complaints. A control
// laid on a box's edge (as progress dialogs lay a bar) leaves the caption
// readable.
#include "platform/ui/wx/testing/display_check.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <wx/window.h>

#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/wx/wx_backend.h"

namespace platform::ui::wx::testing {
namespace {

constexpr int kTabs = 10;

DialogTemplate OneControl(ControlTemplate control) {
  DialogTemplate t;
  t.width = 300;
  t.height = 120;
  t.caption = "CHECK";
  t.controls.push_back(std::move(control));
  return t;
}

bool Mentions(const std::vector<std::string>& problems, const std::string& part) {
  for (const std::string& p : problems) {
    if (p.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(DisplayCheck, FindsWhatAPersonWouldSeeWrong) {
  if (!UseDisplay()) GTEST_SKIP() << "no display";
  const uint32_t v = style::kVisible;
  const struct {
    const char* what;
    DialogTemplate dialog;
    const char* found;  // part of the problem reported; null: none
  } rows[] = {
      {"button text fits", OneControl({ControlKind::kButton, 1, {10, 10, 60, 14}, "OK", v}), nullptr},
      {"button too narrow", OneControl({ControlKind::kButton, 1, {10, 10, 20, 14}, "Create Upload File", v}),
       "needs"},
      {"check box too narrow",
       OneControl({ControlKind::kButton, 1, {10, 10, 40, 10}, "Hardware handshake", v | style::kAutoCheckBox}),
       "needs"},
      {"static text too low for three lines",
       OneControl({ControlKind::kStatic, 1, {10, 10, 200, 8}, "one\ntwo\nthree", v}), "needs"},
      {"group box caption readable", OneControl({ControlKind::kGroupBox, 1, {10, 10, 200, 40}, "Status", v}),
       nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::string> problems = TemplateProblems(row.dialog, row.what);
    if (row.found) {
      EXPECT_TRUE(Mentions(problems, row.found)) << ::testing::PrintToString(problems);
    } else {
      EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
  }

  // A text over a box's caption is found; a bar laid on the box's edge
  // starts after the caption.
  DialogTemplate boxed = OneControl({ControlKind::kGroupBox, kStaticId, {7, 40, 280, 44}, "Status", v});
  boxed.controls.push_back({ControlKind::kProgressBar, 2, {8, 40, 278, 3}, "", v});
  boxed.controls.push_back({ControlKind::kStatic, 3, {10, 38, 40, 8}, "Over", v});
  {
    // (the bar keeps its right end)
    Dialog dialog(boxed);
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_EQ(MirrorOf(*dialog.Item(2))->GetRect().GetRight(), dialog.Item(2)->rect().right - 1);
    EXPECT_GT(MirrorOf(*dialog.Item(2))->GetRect().GetLeft(), dialog.Item(2)->rect().left);
    dialog.DestroyWindow();
  }
  const std::vector<std::string> boxed_problems = TemplateProblems(boxed, "boxed");
  EXPECT_TRUE(Mentions(boxed_problems, "covered by control 3")) << ::testing::PrintToString(boxed_problems);
  EXPECT_FALSE(Mentions(boxed_problems, "covered by control 2")) << ::testing::PrintToString(boxed_problems);

  // Tabs: a few fit; many long ones cannot all be shown in a narrow strip.
  for (const int width : {280, 60}) {
    SCOPED_TRACE(width);
    Dialog dialog(OneControl({ControlKind::kTabControl, 5, {5, 5, width, 100}, "", v}));
    ASSERT_TRUE(dialog.Create(nullptr));
    auto* tabs = dialog.ItemAs<TabControl>(5);
    for (int i = 0; i < (width > 100 ? 3 : kTabs); ++i) tabs->InsertItem(i, "Recorded Data " + std::to_string(i));
    const std::vector<std::string> problems = ProblemsOf(dialog, "tabs");
    EXPECT_EQ(Mentions(problems, "not every tab fits"), width < 100) << ::testing::PrintToString(problems);
    dialog.DestroyWindow();
  }

  // The toolkit's complaints are caught once each.
  g_log("Gtk", G_LOG_LEVEL_WARNING, "for_size smaller than min-size (%d < %d)", 10, 16);
  g_log("Gtk", G_LOG_LEVEL_MESSAGE, "only a message");
  const std::vector<std::string> complaints = TakeToolkitComplaints();
  ASSERT_EQ(complaints.size(), 1u) << ::testing::PrintToString(complaints);
  EXPECT_EQ(complaints[0], "Gtk: for_size smaller than min-size (10 < 16)");
  EXPECT_TRUE(TakeToolkitComplaints().empty());
}

}  // namespace
}  // namespace platform::ui::wx::testing
