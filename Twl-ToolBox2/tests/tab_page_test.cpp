// Tab pages through the library's exports: a page's button and trackbar reach
// the main dialog's handlers as if they were its own controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Twl-ToolBox2/twl_tb2_dtb.h"
#include "platform/ui/testing/user.h"

namespace {

using namespace platform::ui;
using platform::ui::testing::User;

// Builds a main dialog with a tab page and works the page's controls as a user would, checking
// which handlers of the main dialog run. The main dialog creates the page while it initialises and
// gives it back when it is destroyed; in between, its handlers write lines to a log that the test
// compares. The page is created by template id, so its template is registered before the main
// dialog is created.
constexpr int kPageTemplate = 7101;
constexpr int kMainTemplate = 7100;
constexpr int kTabs = 1169;
constexpr int kPageButton = 1200;
constexpr int kPageTrackbar = 1201;
constexpr int kSecondTrackbar = 1202;

void AddTemplates() {
  DialogTemplate page;
  page.id = kPageTemplate;
  page.width = 200;
  page.height = 100;
  page.style = style::kChild | style::kVisible | style::kControlParent;
  page.controls = {
      {ControlKind::kButton, kPageButton, {10, 10, 60, 14}, "Print &Test", style::kVisible | style::kTabStop},
      {ControlKind::kTrackbar, kPageTrackbar, {10, 30, 150, 16}, "", style::kVisible | style::kTabStop},
      {ControlKind::kTrackbar, kSecondTrackbar, {10, 50, 150, 16}, "", style::kVisible | style::kTabStop},
  };
  ProgramResources().AddDialog(page);
}

DialogTemplate MainTemplate() {
  DialogTemplate t;
  t.id = kMainTemplate;
  t.width = 300;
  t.height = 200;
  t.caption = "MAIN";
  t.controls = {{ControlKind::kTabControl, kTabs, {4, 4, 290, 150}, "", style::kVisible}};
  return t;
}

class MainDialog : public Dialog {
 public:
  MainDialog() : Dialog(MainTemplate()) {}
  std::vector<std::string> log;
  CTwl_Tb2TabDialog* page = nullptr;
  Window* last_scroll_sender = nullptr;

 protected:
  bool OnInitDialog() override {
    page = Twl_Tb2_DtbCreateTabDlg(this, kPageTemplate);
    return true;
  }
  // Only the page's button is claimed as handled; other commands are logged and then passed to the
  // base class.
  bool OnCommand(int id, uint16_t code, WindowHandle control) override {
    log.push_back("command " + std::to_string(id) + " " + std::to_string(code));
    if (id == kPageButton) return true;
    return Dialog::OnCommand(id, code, control);
  }
  // The call brings no control id, so the sender is found by comparing pointers with the page's
  // items. That needs page to be set before the first scroll arrives.
  void OnHScroll(ScrollCode code, int position, Window* control) override {
    last_scroll_sender = control;
    log.push_back("hscroll " + std::to_string(static_cast<int>(code)) + " " + std::to_string(position) + " " +
                  (control == page->Item(kPageTrackbar)    ? "first"
                   : control == page->Item(kSecondTrackbar) ? "second"
                                                            : "other"));
  }
  void OnDestroy() override { Twl_Tb2_DtbDestroyTabDlg(page); }
};

TEST(TabPage, ItsControlsReachTheMainDialogsHandlers) {
  AddTemplates();
  User user;
  MainDialog main;
  ASSERT_TRUE(main.Create(nullptr));
  main.Show(true);
  ASSERT_NE(main.page, nullptr);
  ASSERT_TRUE(main.page->alive());
  EXPECT_EQ(main.page->parent(), &main);
  EXPECT_TRUE(main.page->visible());

  ASSERT_TRUE(user.Click(kPageButton));
  EXPECT_EQ(main.log, (std::vector<std::string>{"command 1200 0"}));

  main.log.clear();
  ASSERT_TRUE(user.DragTrackbar(kSecondTrackbar, 40));
  ASSERT_FALSE(main.log.empty());
  // The drag begins with code 5 carrying position 40 and ends with code 8 carrying 0, so the last
  // call does not tell where the thumb stands.
  EXPECT_EQ(main.log.front(), "hscroll 5 40 second");
  EXPECT_EQ(main.log.back(), "hscroll 8 0 second");
  main.log.clear();
  ASSERT_TRUE(user.StepTrackbar(kPageTrackbar, ScrollCode::kLineDown));
  EXPECT_EQ(main.log.front(), "hscroll 1 0 first");

  main.DestroyWindow();
}

TEST(TabPage, AMissingTemplateStillGivesAPage) {
  User user;
  MainDialog main;
  ASSERT_TRUE(main.Create(nullptr));
  // No template is registered here under 4242, yet the call returns an object, just one without a
  // live window. The caller still has to destroy it, apart from main.page, and destroying a null
  // page must be harmless.
  CTwl_Tb2TabDialog* page = Twl_Tb2_DtbCreateTabDlg(&main, 4242);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->alive());
  Twl_Tb2_DtbDestroyTabDlg(page);
  Twl_Tb2_DtbDestroyTabDlg(nullptr);
  main.DestroyWindow();
}

}  // namespace
