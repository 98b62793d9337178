// Every dialog of the terminal on a real (virtual) display: each template as
// such, the main window and the command editor as the program makes them.
// Every text fits its control and the toolkit does not complain.
#include <gtest/gtest.h>
#include <wx/combobox.h>

#include <functional>

#include "Twl-PrintTerminal/commands_dialog.h"
#include "Twl-PrintTerminal/terminal_dialog.h"
#include "Twl-PrintTerminal/terminal_files.h"
#include "Twl-PrintTerminal/terminal_resources.h"
#include "Twl-PrintTerminal/tests/fake_channels.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/input.h"
#include "platform/ui/wx/testing/display_check.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::pt {
namespace {
namespace ui = platform::ui;
namespace check = platform::ui::wx::testing;

TEST(TerminalOnTheDisplay, EveryDialogFits) {
  platform::testing::ScopedMachineRoot root;
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  AddTerminalResources();
  for (const std::string& p : check::ResourceSetProblems(ui::ProgramResources(), "terminal")) ADD_FAILURE() << p;

  testing::FakeChannels channels;
  CTwl_PtDlgMain dialog(root.path() / "Twl-PrintTerminal.INI", channels);
  ASSERT_TRUE(dialog.Create(nullptr));
  for (const std::string& p : check::ProblemsOf(dialog, "main window")) ADD_FAILURE() << p;
  dialog.DestroyWindow();

  CommandTable table = ReadTerminalFile(root.path() / "none.INI", true).commands;
  for (int group = 0; group < 3; ++group) {
    CTwl_PtDlgCommands editor(table, group);
    ASSERT_TRUE(editor.Create(nullptr));
    for (const std::string& p : check::ProblemsOf(editor, "command editor " + std::to_string(group))) ADD_FAILURE() << p;
    editor.DestroyWindow();
  }
}

// On the display: however a command is sent, the command line has the
// keyboard focus with the caret after its text.
TEST(TerminalOnTheDisplay, SendingLeavesTheCaretAtTheEndOfTheCommandLine) {
  platform::testing::ScopedMachineRoot root;
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  AddTerminalResources();
  testing::FakeChannels channels;
  CTwl_PtDlgMain dialog(root.path() / "Twl-PrintTerminal.INI", channels);
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  ui::Window& line = *dialog.Item(kCommandLine);
  const struct {
    const char* what;
    std::function<bool()> send;
  } rows[] = {
      {"SEND clicked", [&] { return ui::input::Click(*dialog.Item(kSendButton)); }},
      {"Enter pressed", [&] { return ui::input::Focus(line) && ui::input::PressEnter(dialog); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(ui::input::Focus(*dialog.Item(kPrinterCombo)));
    ASSERT_TRUE(ui::input::ReplaceText(line, "#1:66"));
    ASSERT_TRUE(row.send());
    ui::wx::SettleDisplay(100);
    auto* combo = dynamic_cast<wxComboBox*>(ui::wx::MirrorOf(line));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(wxWindow::FindFocus(), combo);
    EXPECT_EQ(combo->GetInsertionPoint(), combo->GetLastPosition());
  }
  for (const std::string& complaint : check::TakeToolkitComplaints()) ADD_FAILURE() << complaint;
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::pt
