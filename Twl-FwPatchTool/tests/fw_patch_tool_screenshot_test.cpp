// The firmware patch tool's main dialog on a real (virtual) display, with a
// connected printer whose information answer carries patch code 0x21 and the
// kept mask of patches 1 and 6, saved as a screenshot for a person to look at.
#include <gtest/gtest.h>

#include <cstring>

#include "Twl-FwPatchTool/fw_patch_dialog.h"
#include "common/printer_answer_records.h"
#include "toolkit/testing/stored_information.h"
#include "platform/core/tick.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/program_profile_store.h"
#include "platform/ui/wx/testing/screenshot.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::fw_patch {
namespace {
namespace ui = platform::ui;

TEST(FwPatchToolOnTheDisplay, MainDialogWithAConnectedPrinter) {
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  platform::testing::ScopedMachineRoot root;
  ui::Application application;
  application.SetProfileStore(std::make_unique<ui::ProgramProfileStore>("Twl-FwPatchTool"));
  FwPatchToolState kept = StartState();
  kept.firmware_patch_mask.set(0x21);
  ASSERT_TRUE(StoreState(application, kept));

  FwPatchToolEnvironment environment;
  environment.application = &application;
  environment.list_printers = [] { return std::vector<std::string>{"Trevalo M37 Counter"}; };
  environment.information_reader = [](const std::string&, std::span<uint8_t> buffer) {
    const PrinterInfoResponse answer = tools::testing::DistinctInformation(0x21);
    std::memcpy(buffer.data(), &answer, sizeof answer);
    return platform::TickCount();  // answered at every read
  };
  AddFwPatchToolIcons();
  CTwl_FptDlgMain dialog(environment);
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  ui::wx::SettleDisplay(800);
  EXPECT_EQ(dialog.ItemText(kConnectionStatus), "CONNECTED");
  EXPECT_EQ(dialog.ItemText(kFirmwarePatchCode), "[00000021]");
  ui::wx::testing::SaveAndCheckScreenshot(dialog, "fw_patch_tool.png", {"CONNECTED", "[00000021]"});
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::fw_patch
