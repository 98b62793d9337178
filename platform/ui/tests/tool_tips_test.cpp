// Tool-tip texts asked of a control's dialog.
#include "platform/ui/tool_tips.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/user.h"
#include "recording_dialog.h"

namespace platform::ui::testing {
namespace {

// Gives a tip for the Apply button only, and counts the requests.
class TippingDialog : public RecordingDialog {
 public:
  int requests = 0;

 protected:
  bool OnNotify(int id, NotifyHeader& h, int64_t& result) override {
    if (h.code != nm::kToolTipText) return RecordingDialog::OnNotify(id, h, result);
    ++requests;
    auto& record = reinterpret_cast<ToolTipTextRecord&>(h);
    EXPECT_EQ(record.tool, h.from);
    if (id == kApply) record.text = "Applies\n the settings";
    result = 1;
    return true;
  }
};

TEST(ToolTips, AreAskedOfTheDialogOnlyWhileItsTipsAreOn) {
  User user;
  TippingDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  EXPECT_FALSE(dialog.tool_tips_enabled());
  EXPECT_EQ(ToolTipTextOf(*dialog.Item(kApply)), std::nullopt);
  EXPECT_EQ(dialog.requests, 0);

  dialog.EnableToolTips(true);
  EXPECT_EQ(ToolTipTextOf(*dialog.Item(kApply)), "Applies\n the settings");
  // Handled without a text: no tip.
  EXPECT_EQ(ToolTipTextOf(*dialog.Item(kName)), std::nullopt);
  EXPECT_EQ(dialog.requests, 2);
  // The dialog itself has no dialog above it.
  EXPECT_EQ(ToolTipTextOf(dialog), std::nullopt);
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace platform::ui::testing
