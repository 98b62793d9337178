// The command tool's window on a real (virtual) display, connected and not:
// every text fits its control and the toolkit does not complain.
#include <gtest/gtest.h>

#include "Twl-CommandTool/tool_dialog.h"
#include "Twl-ToolBox/twl_tb_lt.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/wx/testing/display_check.h"

namespace twl::cot {
namespace {
namespace check = platform::ui::wx::testing;

// Stands in for the printer library with one fixed name and an answer that is either brand new or
// absent.
class Printers final : public CommandToolPrinters {
 public:
  explicit Printers(bool connected) : connected_(connected) {}
  std::vector<std::string> ListPrinters() override { return {"Trevalo M37 Counter"}; }
  // The clock is read at each question, so the answer's age stays near zero however long the
  // display takes to draw.
  std::optional<uint32_t> InformationStamp(const std::string&) override {
    if (!connected_) return std::nullopt;
    return Twl_Tb_Lt_GetStampMs();
  }
  bool Send(const std::string&, std::span<const uint8_t>) override { return true; }

 private:
  bool connected_;
};

// Both states are laid out because the status text and the Send button differ between them.
// CheckConnection is called directly, so the result does not hang on a timer tick.
TEST(CommandToolOnTheDisplay, EveryTextFits) {
  platform::testing::ScopedMachineRoot root;
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  for (const bool connected : {true, false}) {
    Printers printers(connected);
    CTwl_CotDlgMain dialog(root.path() / "Twl-CommandTool.INI", printers);
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.CheckConnection();
    // ADD_FAILURE reports and goes on, so a problem found while connected does not hide those of
    // the other state.
    for (const std::string& p : check::ProblemsOf(dialog, connected ? "connected" : "not connected")) ADD_FAILURE() << p;
    dialog.DestroyWindow();
  }
}

}  // namespace
}  // namespace twl::cot
