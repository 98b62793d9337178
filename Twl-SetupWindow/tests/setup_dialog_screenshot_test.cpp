// The setup program's dialogs on a real (virtual) display: the main dialog
// with its welcome picture, the skinned buttons (one of them lit by the
// mouse) and the version label; a progress dialog with its skinned purpose
// text, list header and buttons on the skin's background. Each is saved as
// a screenshot for a person to look at.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include "Twl-SetupWindow/setup_dialog_main.h"
#include "Twl-SetupWindow/setup_dialog_progress.h"
#include "Twl-SetupWindow/setup_dialog_resources.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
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

class TwoSteps final : public SetupProcedures {
 public:
  void Install(SetupLog&, Model) override {}
  void Reinstall(SetupLog& log) override {
    log.Event("START", "", "UPDATE OF THE DRIVER PACKAGES", RowColour::kGreen);
    log.Event("INFO", "", "SPOOLER STOPPED", RowColour::kBlue);
  }
  void Uninstall(SetupLog&) override {}
};

// The skin's face colour at `at` of the picture.
bool SkinFaceAt(const wxImage& shot, wxPoint at) {
  return shot.GetRed(at.x, at.y) == 218 && shot.GetGreen(at.x, at.y) == 229 && shot.GetBlue(at.x, at.y) == 235;
}

TEST(SetupDialogOnTheDisplay, ProgressDialogShowsItsSkinsOnTheSkinBackground) {
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  TwoSteps procedures;
  CTwl_PtDlgReInstall dialog(procedures);
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  // The worker's rows come through the dialog's queue.
  for (int waited = 0; waited < 5000 && !dialog.finished(); waited += 50) {
    ui::MessageQueue::Current()->PumpUntilIdle();
    ui::wx::SettleDisplay(50);
  }
  ASSERT_TRUE(dialog.finished());
  ui::MessageQueue::Current()->PumpUntilIdle();
  ui::wx::SettleDisplay(500);

  const std::string path = ui::wx::testing::SaveAndCheckScreenshot(dialog, "setup_progress_dialog.png",
                                                                    {"COPY TO CLIPBOARD", "CLOSE"});
  wxImage shot;
  ASSERT_TRUE(shot.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG));
  // The purpose text stands on the dialog's background, with nothing of
  // its own around the letters.
  const wxRect purpose = ui::wx::MirrorOf(*dialog.Item(kPurposeText))->GetRect();
  EXPECT_TRUE(SkinFaceAt(shot, purpose.GetTopLeft() + wxPoint(2, 2)));
  EXPECT_TRUE(SkinFaceAt(shot, purpose.GetBottomRight() - wxPoint(2, 2)));
  // The list's header is in the skin's colour (looked at beside the
  // headings of the first and the last column).
  const wxRect list = ui::wx::MirrorOf(*dialog.Item(kEventList))->GetRect();
  EXPECT_TRUE(SkinFaceAt(shot, list.GetTopLeft() + wxPoint(90, 6)));
  EXPECT_TRUE(SkinFaceAt(shot, list.GetTopRight() + wxPoint(-20, 6)));
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::setup
