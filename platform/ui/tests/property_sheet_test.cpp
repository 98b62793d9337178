/*
 * Runs modal property sheets on a user interface thread while the test thread acts as the person
 * using them, and checks when pages are applied, reset or kept in front. The pages record what the
 * sheet asks of them, in counters or a list of applied values. Those records are plain members, so
 * a test reads them through User::Read while the sheet runs, or directly once the future has
 * delivered the sheet's result. Pages and sheet live on the test's stack and must outlast the
 * modal loop.
 */
#include "platform/ui/property_sheet.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace platform::ui::testing {
namespace {

// Every page uses this same id for its one edit, so a test reaches the edit of whichever page is
// showing.
constexpr int kLength = 1022;

DialogTemplate PageTemplate(int id, const char* caption) {
  DialogTemplate t;
  t.id = id;
  t.width = 200;
  t.height = 100;
  t.caption = caption;
  t.style = style::kChild;
  t.controls = {{ControlKind::kEdit, kLength, {10, 10, 60, 12}, "", style::kVisible | style::kTabStop}};
  return t;
}

// A page that writes its record on apply, as the driver's pages do, and
// refuses to be left while its edit holds no number.
class CountingPage : public PropertyPage {
 public:
  using PropertyPage::PropertyPage;
  int applied = 0;
  int reset = 0;

 protected:
  bool OnInitDialog() override {
    // This call is what enables the Apply button after typing.
    OnCommandOf(kLength, notify::kEditChange, [this] { SetModified(); });
    return true;
  }
  // The text "x" stands in for any entry that is not a number; returning false keeps the sheet on
  // this page.
  bool OnKillActive() override { return ItemText(kLength) != "x"; }
  bool OnApply() override {
    ++applied;
    return true;
  }
  void OnReset() override { ++reset; }
};

TEST(PropertySheets, EveryPageAppliesAndApplyFollowsChanges) {
  UiThread ui;
  User user(ui);
  CountingPage first(PageTemplate(108, "Paper Control"));
  CountingPage second(PageTemplate(106, "Printer Settings"));
  PropertySheet sheet("TREVALO UI PROPERTY PAGE");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  std::future<int> result = ui.Start([&] { return sheet.DoModal(); });
  user.PumpUntilIdle();

  EXPECT_EQ(user.ItemText(PropertySheet::kTabId, 1), "Printer Settings");
  EXPECT_FALSE(user.Enabled(PropertySheet::kApplyId));
  ASSERT_TRUE(user.Type(kLength, "70"));  // on the visible first page
  EXPECT_TRUE(user.Enabled(PropertySheet::kApplyId));
  ASSERT_TRUE(user.Click(PropertySheet::kApplyId));
  EXPECT_FALSE(user.Enabled(PropertySheet::kApplyId));
  // One apply for each page, although only the first was edited.
  EXPECT_EQ(user.Read([&] { return first.applied + second.applied; }), 2);

  // A page that refuses to be left keeps its tab.
  ASSERT_TRUE(user.ReplaceText(kLength, "x"));
  // Picking the tab succeeds as an action even when the page refuses, so the selection has to be
  // checked separately.
  ASSERT_TRUE(user.PickTab(PropertySheet::kTabId, 1));
  EXPECT_EQ(user.Selection(PropertySheet::kTabId), 0);
  ASSERT_TRUE(user.ReplaceText(kLength, "5"));
  ASSERT_TRUE(user.PickTab(PropertySheet::kTabId, 1));
  EXPECT_EQ(user.Selection(PropertySheet::kTabId), 1);
  EXPECT_TRUE(user.Read([&] { return second.visible() && !first.visible(); }));

  ASSERT_TRUE(user.Click(kIdOk));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), kIdOk);
  // One apply came from the Apply button and one from OK, which applies every page again.
  EXPECT_EQ(first.applied, 2);
  EXPECT_EQ(second.applied, 2);
  EXPECT_EQ(first.reset, 0);
}

TEST(PropertySheets, CancelResetsEveryPage) {
  UiThread ui;
  User user(ui);
  CountingPage first(PageTemplate(108, "A"));
  CountingPage second(PageTemplate(106, "B"));
  PropertySheet sheet("S");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  std::future<int> result = ui.Start([&] { return sheet.DoModal(); });
  ASSERT_TRUE(user.PressEscape());
  // Waiting for the result comes first; only then has the sheet's thread finished with the
  // counters.
  EXPECT_EQ(result.get(), kIdCancel);
  EXPECT_EQ(first.reset + second.reset, 2);
  EXPECT_EQ(first.applied + second.applied, 0);
}

// A page whose field takes its value when it is left, by a rule of its own
// (at least 1), as the driver's pages take their numbers.
class FieldPage : public PropertyPage {
 public:
  using PropertyPage::PropertyPage;
  // Never written into the edit, which starts empty. If "30" turned up in applied, the field's
  // rule would not have run.
  std::string value = "30";
  std::vector<std::string> applied;

 protected:
  bool OnInitDialog() override {
    OnCommandOf(kLength, notify::kEditKillFocus, [this] {
      // Only the exact text "0" is raised to "1"; other text is taken as it stands.
      value = ItemText(kLength) == "0" ? "1" : ItemText(kLength);
      SetModified();
    });
    return true;
  }
  bool OnApply() override {
    applied.push_back(value);
    return true;
  }
};

TEST(PropertySheets, EnterTakesTheValueStillBeingTypedByItsFieldsRule) {
  const struct {
    const char* typed;
    const char* applied;
  } rows[] = {{"0", "1"}, {"45", "45"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    UiThread ui;
    User user(ui);
    FieldPage page(PageTemplate(108, "Paper Control"));
    PropertySheet sheet("S");
    sheet.AddPage(&page);
    std::future<int> result = ui.Start([&] { return sheet.DoModal(); });
    ASSERT_TRUE(user.ReplaceText(kLength, row.typed));
    // The edit still has the focus here, so the sheet must make it lose the focus before applying;
    // otherwise OnApply would store "30".
    ASSERT_TRUE(user.PressEnter());
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), kIdOk);
    // Comparing the whole list also proves that Enter applies the page exactly once.
    EXPECT_EQ(page.applied, std::vector<std::string>{row.applied});
  }
}

}  // namespace
}  // namespace platform::ui::testing
