// The command tool's window on a real (virtual) display, connected, with a
// slot of commands, saved as a screenshot for a person to look at.
#include <gtest/gtest.h>

#include "Twl-CommandTool/tool_dialog.h"
#include "Twl-ToolBox/twl_tb_lt.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/wx/testing/screenshot.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::cot {
namespace {
namespace ui = platform::ui;

// A printer that is connected at every check: each answer carries the current time as its stamp.
class ConnectedPrinter final : public CommandToolPrinters {
 public:
  std::vector<std::string> ListPrinters() override { return {"Trevalo M37 Counter"}; }
  std::optional<uint32_t> InformationStamp(const std::string&) override { return Twl_Tb_Lt_GetStampMs(); }
  bool Send(const std::string&, std::span<const uint8_t>) override { return true; }
};

TEST(CommandToolOnTheDisplay, MainWindowWithASlot) {
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  platform::testing::ScopedMachineRoot root;
  ConnectedPrinter printers;
  CTwl_CotDlgMain dialog(root.path() / "Twl-CommandTool.INI", printers);
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  // Slots count from 0, so index 2 is the slot shown as 3. This must come before the text is set,
  // because SelectSlot ends by filling the edit from the newly chosen slot.
  dialog.SelectSlot(2);
  // Lines end in CR LF for the edit; the backslash and n after the closing quote stay two
  // characters of the slot's own text.
  dialog.SetItemText(kSlotEdit,
                     "// information printout, then a sample line\r\nESC [f2 01 00]\r\nESC [21 01] \">>> SLOT 3 <<<\"\\n\r\n"
                     "ESC [F0 05 01] #1:-25\r\nESC [f0 06 01 02]\r\n");
  dialog.CheckConnection();
  // Gives the window time to be drawn before the picture is taken.
  ui::wx::SettleDisplay(800);
  EXPECT_EQ(dialog.ItemText(kStatusText), "CONNECTED");
  ui::wx::testing::SaveAndCheckScreenshot(dialog, "command_tool.png", {"CONNECTED", ">>> SLOT 3 <<<"});
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::cot
