// The wide font tool: square glyphs cut from the two accepted picture sizes
// into block data of the exact lengths, the file sizes that follow, the
// picture size check of the dialog, and an upload file accepted by the file
// check and by the simulated printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>

#include "Twl-WideFontTool/wide_font_tool_dialog.h"
#include "Twl-WideFontTool/wide_font_upload_data.h"
#include "toolkit/upload_builder/testing/simulated_upload.h"
#include "toolkit/upload_builder/testing/tool_testing.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"
#include "common/upload_file/upload_file_writer.h"
#include "common/upload_pictures/glyph_grids.h"
#include "common/upload_pictures/testing/function_grid.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::wide_font_tool {
namespace {

using pictures::testing::FunctionGrid;

namespace fs = std::filesystem;
namespace ui = platform::ui;
using Bytes = std::vector<uint8_t>;

// Cell 17 of a 20 x 20 set holds an L (left column, bottom row); the gaps
// are black and must not show in any glyph.
bool TwentyWithAnL(uint32_t x, uint32_t y) {
  // A cell is 20 glyph pixels and one gap pixel, so the pitch is 21 and a remainder of 20 falls in
  // the gap.
  if (x % 21 == 20 || y % 21 == 20) return true;
  // Indices run along the rows of 16 cells, so column 1 of row 1 is index 1 * 16 + 1 = 17.
  if (x / 21 != 1 || y / 21 != 1) return false;
  return x % 21 == 0 || y % 21 == 19;
}

TEST(WideFontBlockData, GlyphsInIndexOrderAndTheFileSizes) {
  // At a pitch of 21, 336 x 11340 holds 16 x 540 = 8640 glyphs of 20 rows x 3 bytes, which is
  // 518400 bytes. At a pitch of 25, 400 x 11375 holds 16 x 455 = 7280 glyphs of 24 x 3 bytes,
  // which is 524160. The upload file adds 345 bytes to either.
  const struct {
    uint32_t width, height;
    size_t data_bytes, file_bytes;
  } cases[] = {{336, 11340, 518400, 518745}, {400, 11375, 524160, 524505}};
  for (const auto& c : cases) {
    const FunctionGrid picture(c.width, c.height, [](uint32_t, uint32_t) { return false; });
    const builder::BlockDataResult result = BuildWideFontBlockData(picture);
    ASSERT_TRUE(result.error.empty());
    EXPECT_EQ(result.data.size(), c.data_bytes);
    Bytes file;
    ASSERT_EQ(upload::BuildUploadFile({upload::kContentWideFont, upload::kContentsWideFont, "Twl-WideFontTool-V1.00",
                                       result.data},
                                      "wide", {2026, 1, 2, 3, 4, 5}, file),
              upload::UploadFileError::kNone);
    EXPECT_EQ(file.size(), c.file_bytes);
  }

  const FunctionGrid picture(336, 11340, TwentyWithAnL);
  const builder::BlockDataResult result = BuildWideFontBlockData(picture);
  // Walks the data in steps of 60 bytes, one glyph each. A gap pixel read as part of a glyph, or a
  // glyph stored at the wrong index, shows up as a nonzero byte outside glyph 17.
  for (size_t k = 0; k < 8640; ++k) {
    const auto glyph = result.data.begin() + static_cast<long>(k * 60);
    if (k != 17) {
      ASSERT_TRUE(std::all_of(glyph, glyph + 60, [](uint8_t b) { return b == 0; })) << k;
      continue;
    }
    // The leftmost pixel is the highest bit of a row's first byte, so the L's left column gives
    // 0x80 in each of the upper 19 rows.
    for (int row = 0; row < 19; ++row) {
      EXPECT_EQ(Bytes(glyph + row * 3, glyph + row * 3 + 3), (Bytes{0x80, 0x00, 0x00})) << row;
    }
    // The bottom row has 20 black pixels: two full bytes and the upper four bits of the third. The
    // lower four bits are padding and stay zero.
    EXPECT_EQ(Bytes(glyph + 57, glyph + 60), (Bytes{0xFF, 0xFF, 0xF0}));
  }
}

// The callback's return value is a stop request: false lets the build go on, true ends it and sets
// stopped.
TEST(WideFontBlockData, OtherSizesAreRefusedAndProgressFollowsTheCellRows) {
  // One pixel row more than the accepted height, which shows that the size must match exactly.
  const FunctionGrid wrong(336, 11341, [](uint32_t, uint32_t) { return false; });
  EXPECT_FALSE(BuildWideFontBlockData(wrong).error.empty());
  const FunctionGrid picture(400, 11375, [](uint32_t, uint32_t) { return false; });
  std::vector<int> seen;
  ASSERT_TRUE(BuildWideFontBlockData(picture, [&](int per_mille) {
                seen.push_back(per_mille);
                return false;
              }).error.empty());
  // One report for each of the 455 cell rows. The first comes after glyph 15 with the value 2, the
  // last after glyph 7279 with 999, so 1000 is not reported. The count is asserted first because
  // the next lines read the first and last element.
  ASSERT_EQ(seen.size(), 455u);
  EXPECT_EQ(seen[0], 15 * 1000 / 7280);
  EXPECT_EQ(seen.back(), 7279 * 1000 / 7280);
  // The first value to reach 500 comes after glyph 3647, the end of the 228th row (3647 * 1000 /
  // 7280 = 500); the row before gives 498.
  EXPECT_TRUE(BuildWideFontBlockData(picture, [](int per_mille) { return per_mille >= 500; }).stopped);
}

TEST(WideFontToolDialog, SizeCheckAndAFileThePrinterKeeps) {
  platform::testing::ScopedMachineRoot root;
  const fs::path folder = root.path() / "wide";
  fs::create_directories(folder);
  ASSERT_TRUE(builder::testing::WriteBlackWhiteFile(folder / "set.TwlWcs", 336, 11340, TwentyWithAnL));
  ASSERT_TRUE(builder::testing::WriteBlackWhiteFile(folder / "tall.bmp", 336, 11341, TwentyWithAnL));
  ui::ScriptedResponder responder;
  ui::ScopedResponder scoped(&responder);
  ui::testing::UiThread thread;
  ui::testing::User user(thread);
  CTwl_WftDlgMain dialog;
  // DoModal runs on the user-interface thread while this thread plays the user, so the dialog's
  // state is read through user rather than directly.
  std::future<int> result = thread.Start([&] { return dialog.DoModal(); });
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == 102; }));
  EXPECT_EQ(user.Caption().rfind("TREVALO WIDE FONT TOOL - ", 0), 0u);
  const std::vector<ui::Menu::Entry> menu = user.Read([&] { return dialog.SystemMenu()->entries(); });
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.back().text, "Info on TREVALO FONT TOOL ...");

  const fs::path upload = folder / "wide.TwlBin";
  // The upload path is entered before any picture. The create button needs both, so its being
  // disabled below is due to the refused picture alone.
  ASSERT_TRUE(user.ReplaceText(builder::kUploadPathEdit, upload.string()));
  ASSERT_TRUE(user.ReplaceText(builder::kFirstSlotEdit, (folder / "tall.bmp").string()));
  EXPECT_EQ(user.Text(builder::kFirstSlotStatus), "FORMAT ERROR");
  EXPECT_FALSE(user.Enabled(builder::kCreateButton));
  // The answer must be queued before the click, because the click opens the file dialog that takes
  // it.
  responder.QueueFileAnswer((folder / "set.TwlWcs").string());
  ASSERT_TRUE(user.Click(builder::kFirstSlotSelect));
  EXPECT_EQ(responder.file_dialogs().back().filters.at(0).description,
            "Trevalo 20x20 or 24x24 Wide Character Set (*.TwlWcs)");
  EXPECT_EQ(user.Text(builder::kFirstSlotStatus), "FONT LOADED");
  ASSERT_TRUE(user.Enabled(builder::kCreateButton));

  ASSERT_TRUE(user.Click(builder::kCreateButton));
  std::string status;
  ASSERT_TRUE(builder::testing::FinishProgressDialog(user, "\nCREATING FONT UPLOAD FILE COMPLETED", &status)) << status;
  const Bytes file = builder::testing::ReadFileBytes(upload);
  ASSERT_EQ(file.size(), 518745u);
  const upload::UploadFileCheckResult check = upload::CheckUploadFile(file);
  ASSERT_TRUE(check.valid());
  EXPECT_EQ(check.info->content_mask, 0x0020);
  EXPECT_NE(check.info->information_text.find("CONTENTS   \tWIDE FONT\n"), std::string::npos);
  EXPECT_NE(check.info->information_text.find("APPLICATION\tTwl-WideFontTool-V1.00\n"), std::string::npos);
  // The block data starts at byte 339 of the file; 339 + 518400 leaves 6 bytes after it. The
  // simulated printer must end up with exactly these bytes.
  const Bytes data(file.begin() + 339, file.begin() + 339 + 518400);
  const builder::testing::SimulatedUploadResult sent = builder::testing::UploadToSimulatedPrinter(file);
  ASSERT_TRUE(sent.exchanged) << sent.failure;
  ASSERT_EQ(sent.kept.count(5), 1u);
  EXPECT_EQ(sent.kept.at(5).second, data);

  ASSERT_TRUE(user.Click(builder::kExitButton));
  // DoModal has to return before the test ends, since dialog is destroyed before thread is.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace twl::wide_font_tool
