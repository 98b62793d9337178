// The terminal's main window on a real (virtual) display with traffic in its
// log, saved as a screenshot for a person to look at.
#include <gtest/gtest.h>

#include "Twl-PrintTerminal/commands_dialog.h"
#include "Twl-PrintTerminal/terminal_dialog.h"
#include "Twl-PrintTerminal/terminal_files.h"
#include "Twl-PrintTerminal/terminal_resources.h"
#include "Twl-PrintTerminal/tests/fake_channels.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/wx/testing/screenshot.h"

namespace twl::pt {
namespace {
namespace ui = platform::ui;

TEST(TerminalOnTheDisplay, MainWindowWithTraffic) {
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  platform::testing::ScopedMachineRoot root;
  testing::FakeChannels channels;
  CTwl_PtDlgMain dialog(root.path() / "Twl-PrintTerminal.INI", channels);
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  for (const char* command : {"ESC [f2 01 00]", "GS [61 02]", "ESC [21 01] \">>> 12X24 FONT SAMPLE [OK] <<<\"\\n"}) {
    dialog.SetItemText(kCommandLine, command);
    dialog.SendCommandLine();
  }
  dialog.PressCommandButton(8);
  std::vector<uint8_t> answer = {0x1B, 0xFF, 0x02, 0x34};
  for (int i = 0; i < 52; ++i) answer.push_back(static_cast<uint8_t>(i < 20 ? "M37-QZ 8.2.4 TREVALO"[i] : i));
  dialog.AppendHexDump(answer, '<', answer.size());
  ui::wx::testing::SaveAndCheckScreenshot(dialog, "print_terminal.png", {"M37-QZ 8.2.4 TREVALO"});
  dialog.DestroyWindow();
}

// Run as a process of its own (see CMakeLists.txt): the display shows the
// first top-level window of a process.
TEST(TerminalOnTheDisplay, CommandEditor) {
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  AddTerminalResources();
  platform::testing::ScopedMachineRoot root;
  CommandTable table = ReadTerminalFile(root.path() / "none.INI", true).commands;
  CTwl_PtDlgCommands editor(table, 2);  // speeds and densities
  ASSERT_TRUE(editor.Create(nullptr));
  editor.Show(true);
  ui::wx::testing::SaveAndCheckScreenshot(editor, "print_terminal_commands.png");
  editor.DestroyWindow();
}

}  // namespace
}  // namespace twl::pt
