// The setup program's main dialog on a real (virtual) display: the welcome
// picture, the skinned buttons (one of them lit by the mouse) and the version
// label, saved as a screenshot for a person to look at.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include "Twl-SetupWindow/setup_dialog_main.h"
#include "Twl-SetupWindow/setup_dialog_resources.h"
#include "platform/ui/input.h"
#include "platform/ui/wx/testing/screenshot.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::setup {
namespace {
namespace ui = platform::ui;

class NoProcedures final : public SetupProcedures {
 public:
  void Install(SetupLog&, Model) override {}
  void Reinstall(SetupLog&) override {}
  void Uninstall(SetupLog&) override {}
};

TEST(SetupDialogOnTheDisplay, MainDialogShowsItsPictureButtonsAndLabel) {
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  NoProcedures procedures;
  // Opened modelessly, so the test can look at it and end it.
  CTwl_SetupWindow_DlgMain dialog(procedures, TWL_SETUP_PROGRAM);
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  // The mouse rests on the update button.
  ASSERT_TRUE(ui::input::MouseMove(*dialog.Item(kUpdateButton), {40, 20}));
  ui::wx::SettleDisplay(800);

  wxWindow* label = ui::wx::MirrorOf(*dialog.Item(kVersionLabel));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetPosition(), wxPoint(465, 509));
  EXPECT_EQ(ui::wx::MirrorOf(dialog)->GetClientSize(), wxSize(659, 574));

  const std::string path = ui::wx::testing::SaveAndCheckScreenshot(dialog, "setup_main_dialog.png", {"DRIVER VERSION"});
  wxImage shot;
  ASSERT_TRUE(shot.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG));
  EXPECT_EQ(shot.GetWidth(), 659);
  EXPECT_EQ(shot.GetHeight(), 574);
  bool red_outline = false;
  for (int y = 201; y < shot.GetHeight() && !red_outline; ++y) {
    for (int x = 0; x < shot.GetWidth() && !red_outline; ++x) {
      // The lit button's outline, below the picture's red rule.
      red_outline = shot.GetRed(x, y) == 0xE7 && shot.GetGreen(x, y) == 0x00 && shot.GetBlue(x, y) == 0x18;
    }
  }
  EXPECT_TRUE(red_outline);
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::setup
