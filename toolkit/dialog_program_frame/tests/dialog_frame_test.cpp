// The dialog-program frame: the caption with the program's version, the
// "Info on" entry opening the about box, the icon of a minimized dialog and
// the application's start and end around its modal main dialog.
#include "toolkit/dialog_program_frame/dialog_program_frame.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::frame {
namespace {

using platform::ui::testing::UiThread;
using platform::ui::testing::User;
namespace ui = platform::ui;

// Each row gives the parts and the whole suffix expected. Rows with beta false carry the letters
// "0" to show that they are ignored without the flag, and the last row shows that the leading " -
// " stays even when every part is absent.
TEST(TitleSuffix, VersionPiecesAsTheCaptionShowsThem) {
  struct Case {
    VersionParts parts;
    const char* suffix;
  };
  const Case cases[] = {
      {{"8", "2.04", false, "0", "2018JUL02"}, " - R8-V2.04 - 2018JUL02"},
      {{"8", "2.04", false, "0", std::nullopt}, " - R8-V2.04"},
      {{"8", "2.04", true, "a", "2018JUL02"}, " - R8-V2.04a BETA - 2018JUL02"},
      {{"8", "2.04", true, std::nullopt, "2018JUL02"}, " - R8-V2.04 BETA - 2018JUL02"},
      {{"5", "2.01", false, "0", "2018JUL02"}, " - R5-V2.01 - 2018JUL02"},
      {{std::nullopt, std::nullopt, false, std::nullopt, std::nullopt}, " - "},
  };
  for (const Case& c : cases) EXPECT_EQ(TitleSuffix(c.parts), c.suffix);
}

// Id 102 is what the tests wait for to know that the main dialog is up, and the button carries
// kIdCancel so that a click on it ends the modal loop.
ui::DialogTemplate MainTemplate() {
  ui::DialogTemplate t;
  t.id = 102;
  t.width = 200;
  t.height = 100;
  t.caption = " TREVALO-QZ DIAGNOSTIC TOOL";
  t.style |= ui::style::kMinimizeBox;
  t.controls = {{ui::ControlKind::kButton, ui::kIdCancel, {10, 80, 50, 14}, "E&xit", ui::style::kVisible}};
  return t;
}

// The command id and icon ids keep their defaults, 0x10, 128 and 129; the entry check and AddIcons
// depend on these numbers.
FrameValues QzValues() {
  FrameValues v;
  v.info_entry_text = "Info on TZL DIAGNOSTIC TOOL ...";
  v.build_text = "Jul 12 2018";
  return v;
}

class MainDialog : public FramedMainDialog {
 public:
  MainDialog() : FramedMainDialog(MainTemplate(), QzValues()) {}
};

void AddIcons() {
  ui::ProgramResources().AddIcon(128, ui::Image::Filled(32, 32, ui::Rgb(200, 0, 0)));
  ui::ProgramResources().AddIcon(129, ui::Image::Filled(16, 16, ui::Rgb(0, 0, 200)));
}

// This program carries release 8.2.4.0 of 2018JUL02 (see CMakeLists.txt).
TEST(FramedMainDialog, CaptionEntryAboutBoxAndMinimizedIcon) {
  // The icons must be registered before MainDialog is constructed, because the frame looks them up
  // in its constructor and not when the dialog opens.
  AddIcons();
  platform::FakeTickCounter clock(0);
  UiThread thread;
  User user(thread);
  MainDialog main;
  // DoModal blocks until the dialog closes, so it runs on the user-interface thread, and this
  // thread keeps a future for its result.
  std::future<int> result = thread.Start([&] { return main.DoModal(); });
  // The dialog opens on the other thread at its own pace; reading the caption before it is active
  // could see nothing or an unfinished text.
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == 102; }));
  EXPECT_EQ(user.Caption(), " TREVALO-QZ DIAGNOSTIC TOOL - R8-V2.04 - 2018JUL02");

  // State of the running dialog is fetched through user.Read and not touched directly, since it
  // belongs to the other thread.
  const std::vector<ui::Menu::Entry> entries = user.Read([&] { return main.SystemMenu()->entries(); });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].separator);
  EXPECT_EQ(entries[1].id, 0x10u);
  EXPECT_EQ(entries[1].text, "Info on TZL DIAGNOSTIC TOOL ...");
  // The window's small icon and the drag icon must be the same image object, not merely two that
  // look alike.
  EXPECT_EQ(user.Read([&] { return main.small_icon(); }), user.Read([&] { return main.OnQueryDragIcon(); }));
  EXPECT_NE(user.Read([&] { return main.big_icon(); }), nullptr);

  // The entry's command with any of the system's low bits opens the about box.
  for (uint32_t command : {0x10u, 0x13u}) {
    ASSERT_TRUE(user.SystemCommand(command));
    ASSERT_EQ(user.ActiveTemplateId(), 301);
    EXPECT_EQ(user.Text(3014), "Jul 12 2018");
    EXPECT_EQ(user.Text(3013), "Release 8 - Version 2.04 - 2018JUL02");
    // The about box has to be closed before the next pass, as the next system command is meant for
    // the main dialog.
    ASSERT_TRUE(user.Click(ui::kIdOk));
    EXPECT_EQ(user.ActiveTemplateId(), 102);
  }

  // Minimized, the small icon stands in the middle of the client area.
  ASSERT_TRUE(user.SystemCommand(ui::syscmd::kMinimize));
  const std::vector<ui::DrawCall> painted = user.Read([&] { return main.PaintNow(); });
  const ui::Rect client = user.Read([&] { return main.ClientRect(); });
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(painted.back().op, ui::DrawOp::kIcon);
  // The 32 is the system icon size that the frame centres with, not the 16 pixels of the
  // registered small image. Adding 1 before halving rounds an odd remainder up: 69 spare pixels
  // give 35.
  EXPECT_EQ(painted.back().point, (ui::Point{(client.width() - 32 + 1) / 2, (client.height() - 32 + 1) / 2}));
  EXPECT_EQ(painted.back().image, user.Read([&] { return main.small_icon(); }));
  ASSERT_TRUE(user.SystemCommand(ui::syscmd::kRestore));
  // Restored, the frame calls OnPaintNormal, which draws nothing unless overridden, so an empty
  // list shows that the icon is no longer painted.
  EXPECT_TRUE(user.Read([&] { return main.PaintNow().empty(); }));

  // Close goes its default way.
  ASSERT_TRUE(user.SystemCommand(ui::syscmd::kClose));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), ui::kIdCancel);
}

// Records the order in which InitInstance calls the overridable steps. The list is filled on the
// user-interface thread, so the test reads it through user.Read while the program runs.
class Program : public DialogProgram {
 public:
  std::vector<std::string> steps;

 protected:
  void LoadSettings() override { steps.push_back("load"); }
  void SaveSettings() override { steps.push_back("save"); }
  std::unique_ptr<ui::Dialog> CreateMainDialog() override {
    steps.push_back("create");
    return std::make_unique<MainDialog>();
  }
};

TEST(DialogProgram, SettingsAroundTheModalMainDialogAndNoLoopOfItsOwn) {
  UiThread thread;
  User user(thread);
  Program program;
  std::future<int> exit_code = thread.Start([&] { return program.Run(0, nullptr); });
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == 102; }));
  // With the dialog still open, "save" must be missing: the settings are written only after
  // DoModal returns.
  EXPECT_EQ(user.Read([&] { return program.steps; }), (std::vector<std::string>{"load", "create"}));
  EXPECT_NE(user.Read([&] { return program.main_window(); }), nullptr);
  ASSERT_TRUE(user.Click(ui::kIdCancel));
  ASSERT_EQ(exit_code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(exit_code.get(), 0);
  // The future is ready, so the program has finished its run and the list can be read here
  // directly.
  EXPECT_EQ(program.steps, (std::vector<std::string>{"load", "create", "save"}));
  EXPECT_EQ(program.main_window(), nullptr);
}

}  // namespace
}  // namespace twl::frame
