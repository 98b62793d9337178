// The setup program's main dialog on a real (virtual) display: the welcome
// picture, the skinned buttons (one of them lit by the mouse) and the version
// label, saved as a screenshot for a person to look at.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "Twl-SetupWindow/setup_dialog_main.h"
#include "Twl-SetupWindow/setup_dialog_resources.h"
#include "platform/ui/input.h"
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
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display";
  ASSERT_TRUE(ui::SetBackend(ui::wx::CreateBackend()));
  const char* target = std::getenv("TWL_UI_SCREENSHOT");
  const std::string path = target && *target ? target : "setup_main_dialog.png";
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);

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

  ASSERT_TRUE(ui::wx::SaveScreenshot(dialog, path));
  wxImage shot;
  ASSERT_TRUE(shot.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG));
  EXPECT_EQ(shot.GetWidth(), 659);
  EXPECT_EQ(shot.GetHeight(), 574);
  std::set<uint32_t> seen;
  bool red_outline = false;
  for (int y = 0; y < shot.GetHeight(); y += 2) {
    for (int x = 0; x < shot.GetWidth(); x += 2) {
      const uint32_t rgb = (uint32_t{shot.GetRed(x, y)} << 16) | (uint32_t{shot.GetGreen(x, y)} << 8) | shot.GetBlue(x, y);
      seen.insert(rgb);
      // The lit button's outline, below the picture's red rule.
      if (rgb == 0xE70018 && y > 200) red_outline = true;
    }
  }
  EXPECT_GT(seen.size(), 20u);
  EXPECT_TRUE(red_outline);
  std::printf("screenshot: %s\n", path.c_str());
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::setup
