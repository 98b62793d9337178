// The font tool's dialog driven headless: character sets kept only when
// their grid fits the slot's glyph size, the font group, and a secondary
// font's upload file accepted by the upload file check and by the simulated
// printer; the group kept in the profile.
#include "Twl-FontTool/font_tool_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "toolkit/upload_builder/testing/simulated_upload.h"
#include "toolkit/upload_builder/testing/tool_testing.h"
#include "common/upload_file/upload_file_reader.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::font_tool {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using builder::testing::FinishProgressDialog;
using builder::testing::ReadFileBytes;
using builder::testing::WriteBlackWhiteFile;

// Control ids of the slots are consecutive, so adding the slot number (0 for 08x16 up to 3 for
// 20x40) gives that slot's control.
constexpr int kSlotEdit = builder::kFirstSlotEdit;
constexpr int kSlotStatus = builder::kFirstSlotStatus;

class FontToolDialog : public builder::testing::MainDialogTest<CTwl_FntDlgMain> {
 protected:
  static std::string Fixture(const char* name) { return std::string(TWL_FONT_FIXTURES) + "/" + name; }
};

// Feeds files to the slots through their path edits and reads the status texts, then checks the
// request that a slot's select button sends to the file dialog.
TEST_F(FontToolDialog, GridChecksOfEachSlot) {
  auto blank = [](uint32_t, uint32_t) { return false; };
  // Each cell is one pixel larger than its glyph: 32 columns of 9 by 8 rows of 17 make 288 x 136.
  // The next file's 137 rows are no multiple of 17. 416 x 200 is 32 x 13 by 8 x 25, a 12x24 set.
  ASSERT_TRUE(WriteBlackWhiteFile(folder_ / "ok.bmp", 288, 136, blank));
  ASSERT_TRUE(WriteBlackWhiteFile(folder_ / "one-row-more.bmp", 288, 137, blank));
  ASSERT_TRUE(WriteBlackWhiteFile(folder_ / "big.bmp", 416, 200, blank));
  Open();
  // `rfind` with position 0 matches only at the start, so the rest of the caption is left open.
  EXPECT_EQ(user_.Caption().rfind("TREVALO FONT TOOL - ", 0), 0u);
  EXPECT_EQ(user_.Check(kPrimaryRadio), 1);
  const struct {
    int slot;
    fs::path file;
    const char* status;
  } cases[] = {
      {0, folder_ / "ok.bmp", "FONT LOADED"},
      {0, folder_ / "one-row-more.bmp", "FORMAT ERROR"},
      {0, folder_ / "big.bmp", "FORMAT ERROR"},  // a 12x24 set in the 08x16 slot
      {1, folder_ / "big.bmp", "FONT LOADED"},
      {2, Fixture("dejavu-sans-mono.08x16.TwlCs"), "FORMAT ERROR"},
      {2, Fixture("dejavu-sans-mono.16x32.TwlCs"), "FONT LOADED"},
      {3, folder_ / "nothing.TwlCs", "FILE NOT FOUND"},
  };
  // The cases share one open dialog and their order matters: slot 0 goes from loaded to an error,
  // and slot 2 from an error to loaded, so a stale status would show.
  for (const auto& c : cases) {
    ASSERT_TRUE(user_.ReplaceText(kSlotEdit + c.slot, c.file.string()));
    EXPECT_EQ(user_.Text(kSlotStatus + c.slot), c.status) << c.file;
  }
  // The open dialog offers the slot's own pattern first.
  responder_.QueueFileAnswer(std::nullopt);
  // Slot 1 is the 12x24 size, hence the 12x24 pattern expected as the first filter. The answer has
  // to be queued before this click, which opens the file dialog.
  ASSERT_TRUE(user_.Click(builder::kFirstSlotSelect + 1));
  const std::vector<ui::FileDialogRequest> requests = responder_.file_dialogs();
  ASSERT_EQ(requests.size(), 1u);
  const ui::FileDialogRequest& request = requests[0];
  EXPECT_EQ(request.title, "SELECT FONT FILE TO LOAD FROM ...");
  ASSERT_EQ(request.filters.size(), 7u);
  EXPECT_EQ(request.filters[0], (ui::FileFilter{"Trevalo 12x24 Character Set (*.12x24.TwlCs)", "*.12x24.TwlCs"}));
  EXPECT_EQ(request.filters[1], (ui::FileFilter{"Trevalo Character Set (*.TwlCs)", "*.TwlCs"}));
  EXPECT_EQ(request.filters[6], (ui::FileFilter{"All(*.*)", "*.*"}));
  Close();
}

// Follows one file from the dialog to the simulated printer, then reopens the dialog to see what
// was stored. The second half depends on the first, as both use the same profile.
TEST_F(FontToolDialog, ASecondaryFontFileThatThePrinterKeeps) {
  Open();
  // Nothing is entered yet. The button is expected to be enabled only after the two sets and the
  // upload path below.
  EXPECT_FALSE(user_.Enabled(builder::kCreateButton));
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 0, Fixture("dejavu-sans-mono.08x16.TwlCs")));
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 2, Fixture("dejavu-sans-mono.16x32.TwlCs")));
  const fs::path upload = folder_ / "dejavu.TwlBin";
  ASSERT_TRUE(user_.ReplaceText(builder::kUploadPathEdit, upload.string()));
  ASSERT_TRUE(user_.Enabled(builder::kCreateButton));
  // The group has to be chosen before Create, since it decides the block type and with it the
  // content mask and the kept entry checked below.
  ASSERT_TRUE(user_.Click(kSecondaryRadio));
  ASSERT_TRUE(user_.Click(builder::kCreateButton));
  std::string status;
  ASSERT_TRUE(FinishProgressDialog(user_, "\nCREATING FONT UPLOAD FILE COMPLETED", &status)) << status;

  const std::vector<uint8_t> file = ReadFileBytes(upload);
  // The last loaded size decides the length: 16x32 starts at 0x6000 and has 352 glyphs of 64
  // bytes, 22528 in all. The empty 12x24 slot still takes up its space in between.
  const size_t n = 0x6000 + 22528;
  // Of the 345 bytes around the block data, 339 come before it and 6 after, which is why the slice
  // below starts at 339.
  ASSERT_EQ(file.size(), n + 345);
  const upload::UploadFileCheckResult check = upload::CheckUploadFile(file);
  ASSERT_TRUE(check.valid());
  // 0x0008 is bit 3, the same number as the key under which the simulated printer keeps the font.
  EXPECT_EQ(check.info->content_mask, 0x0008);
  EXPECT_NE(check.info->information_text.find("CONTENTS   \tREGISTERED FONTS\n"), std::string::npos);
  EXPECT_NE(check.info->information_text.find("APPLICATION\tTwl-FontTool-V1.00\n"), std::string::npos);
  const std::vector<uint8_t> data(file.begin() + 339, file.begin() + 339 + static_cast<long>(n));
  const std::vector<uint8_t> small = ReadFileBytes(Fixture("dejavu-sans-mono.08x16.glyphs"));
  // Compares just the start of the data, as many bytes as the 08x16 glyph file holds; that size
  // sits at offset 0.
  EXPECT_TRUE(std::equal(small.begin(), small.end(), data.begin()));

  const builder::testing::SimulatedUploadResult sent = builder::testing::UploadToSimulatedPrinter(file);
  ASSERT_TRUE(sent.exchanged) << sent.failure;
  ASSERT_EQ(sent.kept.count(3), 1u);
  // The kept name equals the upload file's name without its extension.
  EXPECT_EQ(sent.kept.at(3).first, "dejavu");
  EXPECT_EQ(sent.kept.at(3).second, data);
  Close();

  // The group and the paths come back with the next start.
  Open();
  // The group was never set in this second session, so it can only come from the stored state.
  // Slot 1 had no path and stays unused.
  EXPECT_EQ(user_.Check(kSecondaryRadio), 1);
  EXPECT_EQ(user_.Check(kPrimaryRadio), 0);
  EXPECT_EQ(user_.Text(kSlotStatus + 2), "FONT LOADED");
  EXPECT_EQ(user_.Text(kSlotStatus + 1), "UNUSED");
  Close();
}

}  // namespace
}  // namespace twl::font_tool
