/*
 * Checks how a dialog template turns into live windows: positions, handles, parents and the order
 * of set-up events. The fixture creates one recording dialog before each of its tests, and they
 * read the control tree and the event log from it. The remaining tests bring their own resource
 * sets, to try a missing template and a dialog nested in another's control. The last one checks
 * the unit conversion by itself, with no window at all.
 */
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include "platform/ui/backend.h"
#include "platform/ui/testing/user.h"
#include "recording_dialog.h"

namespace platform::ui::testing {
namespace {

class DialogTree : public ::testing::Test {
 protected:
  // The bitmap goes into the program's resources before the dialog is created, so that it is there
  // when the banner looks for its picture; the first test expects its width of 60.
  void SetUp() override {
    UseHeadlessUnlessAsked();
    ProgramResources().AddBitmap(77, Image::Filled(60, 20, Rgb(1, 2, 3)));
    ASSERT_TRUE(dialog.Create(nullptr));
  }
  RecordingDialog dialog;
};

TEST_F(DialogTree, TemplateBecomesTheControlTreeAtPixelPositions) {
  const DialogTemplate t = DemoTemplate();
  EXPECT_EQ(dialog.text(), "DEMO");
  // 8-point dialog units: 6 by 13 pixels per 4 by 8 units.
  EXPECT_EQ(dialog.rect().width(), 450);
  // 450 by 325 pixels is 300 by 200 dialog units: 300 * 6 / 4 and 200 * 13 / 8.
  EXPECT_EQ(dialog.rect().height(), 325);
  // A fatal check, because the loop indexes the children by template position; creation order must
  // equal template order.
  ASSERT_EQ(dialog.children().size(), t.controls.size());
  for (size_t i = 0; i < t.controls.size(); ++i) {
    const ControlTemplate& c = t.controls[i];
    const Window* w = dialog.children()[i];
    SCOPED_TRACE(c.text + " " + std::to_string(c.id));
    EXPECT_EQ(w->kind(), c.kind);
    EXPECT_EQ(w->id(), c.id);
    EXPECT_EQ(w->text(), c.text);
    EXPECT_EQ(w->rect(), dialog.MapDialogRect(c.rect));
    EXPECT_EQ(w->enabled(), !(c.style & style::kDisabled));
    EXPECT_EQ(w->font().point_size, 8);
    EXPECT_EQ(w->parent(), &dialog);
  }
  EXPECT_EQ(dialog.Item(kApply)->rect(), (Rect{150, 26, 210, 49}));
  EXPECT_EQ(dialog.ItemAs<Picture>(kBanner)->image()->width, 60);
  // The first control that takes the focus got it after the set-up.
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"init", "command 1001 256"}));
}

TEST_F(DialogTree, HandlesNameTheirWindowOnlyWhileItExists) {
  const WindowHandle h = dialog.Item(kName)->handle();
  EXPECT_EQ(FromHandle(h), dialog.Item(kName));
  // Only the window goes, not the C++ object. A stale handle then fails softly: sending gives no
  // value and posting gives false.
  dialog.DestroyWindow();
  EXPECT_EQ(dialog.log.back(), "destroy");
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FromHandle(h), nullptr);
  EXPECT_FALSE(SendMessage(h, Message{msg::kNull}).has_value());
  EXPECT_FALSE(PostMessage(h, Message{msg::kNull}));
  // The object outlives its window and can make a new one with a new handle.
  ASSERT_TRUE(dialog.Create(nullptr));
  EXPECT_NE(dialog.Item(kName)->handle(), h);
}

TEST(DialogTemplates, MissingTemplateFailsWithoutAWindow) {
  UseHeadlessUnlessAsked();
  ResourceSet empty;
  Dialog page(4242, empty);
  EXPECT_EQ(page.dialog_template(), nullptr);
  EXPECT_FALSE(page.Create(nullptr));
  EXPECT_FALSE(page.alive());
  // Without a template the modal call returns -1 at once instead of waiting for a dialog that can
  // never be closed.
  EXPECT_EQ(page.DoModal(nullptr), -1);
}

TEST(DialogTemplates, ChildDialogSitsInsideItsParentAndFollowsItsTemplateVisibility) {
  UseHeadlessUnlessAsked();
  ResourceSet resources;
  DialogTemplate page;
  page.id = 103;
  page.width = 100;
  page.height = 50;
  page.style = style::kChild;
  page.controls = {{ControlKind::kButton, 7, {4, 4, 40, 14}, "Go", style::kVisible | style::kTabStop}};
  resources.AddDialog(page);
  RecordingDialog main;
  ASSERT_TRUE(main.Create(nullptr));
  Dialog child(103, resources);
  // The parent is a control of the main dialog, not the dialog itself, so the lookups below must
  // cross two levels, up to the main dialog and down to button 7.
  ASSERT_TRUE(child.Create(main.Item(kTabs)));
  EXPECT_EQ(child.parent(), main.Item(kTabs));
  EXPECT_FALSE(child.visible());  // no visible style in its template
  EXPECT_EQ(child.TopLevel(), &main);
  EXPECT_EQ(main.FindDescendant(7), child.Item(7));
}

TEST(DialogUnitsTable, ConvertsByTheFontOfTheTemplate) {
  struct Case {
    int points;
    DluRect in;
    Rect out;
  };
  // Input is x, y, width, height; output is left, top, right, bottom. In the second row 16 * 13 /
  // 8 = 26 and 12 units give 19.5, so the bottom is 46. In the third, 305 * 6 / 4 = 457.5 becomes
  // 458: halves round up.
  const Case cases[] = {
      {8, {0, 0, 4, 8}, {0, 0, 6, 13}},
      {8, {10, 16, 80, 12}, {15, 26, 135, 46}},
      {8, {305, 339, 0, 0}, {458, 551, 458, 551}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DialogUnits::ForFont(c.points).ToPixels(c.in), c.out) << c.in.x << "," << c.in.y;
  }
}

}  // namespace
}  // namespace platform::ui::testing
