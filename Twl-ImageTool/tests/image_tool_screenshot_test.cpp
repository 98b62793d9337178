// The image tool's main dialog on a real (virtual) display with three slots
// filled (one loaded, one not a picture, one missing), the QZ 2 MB firmware
// picked and an upload path: saved as a screenshot for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Twl-ImageTool/image_tool_dialog.h"
#include "toolkit/upload_builder/testing/tool_testing.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/input.h"
#include "platform/ui/wx/testing/screenshot.h"

namespace twl::image_tool {
namespace {

namespace ui = platform::ui;

TEST(ImageToolOnTheDisplay, MainDialogWithLoadedSlots) {
  platform::testing::ScopedMachineRoot root;
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  const std::filesystem::path folder = root.path();
  ASSERT_TRUE(builder::testing::WriteBlackWhiteFile(folder / "logo.bmp", 400, 300, [](uint32_t x, uint32_t y) {
    return (x / 20 + y / 20) % 2 == 0;
  }));
  std::ofstream(folder / "notes.bmp") << "text";

  CTwl_ImtDlgMain dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.Item(builder::kFirstSlotEdit), (folder / "logo.bmp").string()));
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.Item(builder::kFirstSlotEdit + 1), (folder / "notes.bmp").string()));
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.Item(builder::kFirstSlotEdit + 5), (folder / "gone.bmp").string()));
  ASSERT_TRUE(ui::input::ReplaceText(*dialog.Item(builder::kUploadPathEdit), (folder / "images.TwlBin").string()));
  ASSERT_TRUE(ui::input::Click(*dialog.Item(kFirstFirmwareRadio + 1)));
  EXPECT_EQ(dialog.ItemText(builder::kFirstSlotStatus), "IMAGE LOADED");
  EXPECT_EQ(dialog.ItemText(kCapacityLabel), "100%\n1024 KB");
  ui::wx::testing::SaveAndCheckScreenshot(dialog, "image_tool.png", {"IMAGE LOADED", "1024 KB"});
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::image_tool
