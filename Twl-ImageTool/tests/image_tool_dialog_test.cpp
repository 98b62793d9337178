// The image tool's dialog driven headless as a person would: slots filled by
// typing and by the file dialog, their status texts, the firmware kind and
// its capacity label, "Create" offered only when it may be, the upload file
// written in the progress dialog and accepted by the upload file check and by
// the simulated printer, failures that leave an existing file alone, and the
// state kept in the profile and in tool-data files.
#include "Twl-ImageTool/image_tool_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "toolkit/upload_builder/testing/simulated_upload.h"
#include "toolkit/upload_builder/testing/tool_testing.h"
#include "common/upload_file/upload_file_reader.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::image_tool {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using builder::testing::FinishProgressDialog;
using builder::testing::ReadFileBytes;
using builder::testing::WriteBlackWhiteFile;
using ui::testing::UiThread;
using ui::testing::User;

constexpr int kSlotEdit = builder::kFirstSlotEdit;
constexpr int kSlotStatus = builder::kFirstSlotStatus;

class ImageToolDialog : public builder::testing::MainDialogTest<CTwl_ImtDlgMain> {
};

TEST_F(ImageToolDialog, SlotStatusesKindAndWhenCreateIsOffered) {
  // A 20 x 3 picture: 9 bytes of rows.
  ASSERT_TRUE(WriteBlackWhiteFile(folder_ / "logo.bmp", 20, 3, [](uint32_t x, uint32_t) { return x < 4; }));
  std::ofstream(folder_ / "notes.bmp") << "not a picture";
  Open();
  EXPECT_EQ(user_.Caption().rfind("TREVALO IMAGE TOOL - ", 0), 0u) << user_.Caption();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(user_.Text(kSlotStatus + i), "UNUSED");
  EXPECT_FALSE(user_.Enabled(builder::kCreateButton));
  EXPECT_EQ(user_.Check(kFirstFirmwareRadio), 1);
  EXPECT_EQ(user_.Text(kCapacityLabel), "100%\n512 KB");

  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 0, (folder_ / "notes.bmp").string()));
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 1, (folder_ / "missing.bmp").string()));
  EXPECT_EQ(user_.Text(kSlotStatus + 0), "FORMAT ERROR");
  EXPECT_EQ(user_.Text(kSlotStatus + 1), "FILE NOT FOUND");
  ASSERT_TRUE(user_.ReplaceText(builder::kUploadPathEdit, (folder_ / "images.TwlBin").string()));
  // No picture loaded: nothing to create.
  EXPECT_FALSE(user_.Enabled(builder::kCreateButton));

  // The file dialog fills slot 15.
  responder_.QueueFileAnswer((folder_ / "logo.bmp").string());
  ASSERT_TRUE(user_.Click(builder::kFirstSlotSelect + 15));
  EXPECT_EQ(user_.Text(kSlotStatus + 15), "IMAGE LOADED");
  EXPECT_EQ(user_.Text(kSlotEdit + 15), (folder_ / "logo.bmp").string());
  ASSERT_EQ(responder_.file_dialogs().size(), 1u);
  EXPECT_EQ(responder_.file_dialogs()[0].title, "SELECT IMAGE FILE TO LOAD FROM ...");
  EXPECT_FALSE(responder_.file_dialogs()[0].save);
  ASSERT_EQ(responder_.file_dialogs()[0].filters.size(), 5u);
  EXPECT_EQ(responder_.file_dialogs()[0].filters[0].description, "Windows Bitmap (*.bmp)");
  EXPECT_TRUE(user_.Enabled(builder::kCreateButton));
  EXPECT_EQ(user_.Position(kOccupationBar), 0);  // 9 of 524288 bytes

  ASSERT_TRUE(user_.Click(kFirstFirmwareRadio + 2));
  EXPECT_EQ(user_.Text(kCapacityLabel), "100%\n3072 KB");
  EXPECT_EQ(user_.Check(kFirstFirmwareRadio), 0);
  EXPECT_EQ(user_.Check(kFirstFirmwareRadio + 2), 1);

  // An emptied upload path takes "Create" away again.
  ASSERT_TRUE(user_.ReplaceText(builder::kUploadPathEdit, ""));
  EXPECT_FALSE(user_.Enabled(builder::kCreateButton));
  Close();
}

TEST_F(ImageToolDialog, CreatesAFileTheCheckAndThePrinterAccept) {
  ASSERT_TRUE(WriteBlackWhiteFile(folder_ / "a.bmp", 33, 5, [](uint32_t x, uint32_t y) { return (x + y) % 3 == 0; }));
  ASSERT_TRUE(WriteBlackWhiteFile(folder_ / "b.bmp", 8, 2, [](uint32_t x, uint32_t) { return x == 0; }));
  Open();
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 2, (folder_ / "a.bmp").string()));
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 9, (folder_ / "b.bmp").string()));
  const fs::path upload = folder_ / "registered-images-of-the-shop.TwlBin";
  responder_.QueueFileAnswer((folder_ / "registered-images-of-the-shop").string());
  ASSERT_TRUE(user_.Click(builder::kUploadPathSelect));
  // The save dialog's name gets the default extension.
  EXPECT_EQ(user_.Text(builder::kUploadPathEdit), upload.string());
  ASSERT_TRUE(user_.Enabled(builder::kCreateButton));

  ASSERT_TRUE(user_.Click(builder::kCreateButton));
  ASSERT_EQ(user_.ActiveTemplateId(), 300);
  std::string status;
  ASSERT_TRUE(FinishProgressDialog(user_, "\nCREATING IMAGE UPLOAD FILE COMPLETED", &status)) << status;
  EXPECT_EQ(user_.Read([&] { return dialog_->last_outcome(); }), builder::UploadJobOutcome::kWritten);

  const std::vector<uint8_t> file = ReadFileBytes(upload);
  const size_t n = (6 + 5 * 5) + (6 + 2);
  ASSERT_EQ(file.size(), n + 345);
  const upload::UploadFileCheckResult check = upload::CheckUploadFile(file);
  ASSERT_TRUE(check.valid());
  EXPECT_EQ(check.info->content_mask, 0x0040);
  EXPECT_NE(check.info->information_text.find("CONTENTS   \tREGISTERED IMAGES\n"), std::string::npos);
  EXPECT_NE(check.info->information_text.find("APPLICATION\tTwl-ImageTool\n"), std::string::npos);
  const std::vector<uint8_t> data(file.begin() + 339, file.begin() + 339 + static_cast<long>(n));
  // Slot 2 first, then slot 9: their heads and rows.
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 6), (std::vector<uint8_t>{1, 2, 33, 0, 5, 0}));
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 31, data.end()), (std::vector<uint8_t>{1, 9, 8, 0, 2, 0, 0x80, 0x80}));

  const builder::testing::SimulatedUploadResult sent = builder::testing::UploadToSimulatedPrinter(file);
  ASSERT_TRUE(sent.exchanged) << sent.failure;
  ASSERT_EQ(sent.kept.count(6), 1u);
  EXPECT_EQ(sent.kept.at(6).first, "registered-images-of");  // 20 characters of the name
  EXPECT_EQ(sent.kept.at(6).second, data);
  Close();
}

TEST_F(ImageToolDialog, TheFirmwareKindsCapacityAndFailuresThatLeaveAnExistingFileAsItWas) {
  const fs::path upload = folder_ / "kept.TwlBin";
  std::ofstream(upload) << "the previous file";
  // 64 x 32766 pictures: 262128 bytes of rows each.
  ASSERT_TRUE(WriteBlackWhiteFile(folder_ / "tall.bmp", 64, 32766, [](uint32_t, uint32_t y) { return y % 2; }));
  ASSERT_TRUE(WriteBlackWhiteFile(folder_ / "small.bmp", 8, 1, [](uint32_t, uint32_t) { return true; }));
  Open();
  ASSERT_TRUE(user_.ReplaceText(builder::kUploadPathEdit, upload.string()));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(user_.ReplaceText(kSlotEdit + i, (folder_ / "tall.bmp").string()));
  // Three of them pass the bound of "Create".
  EXPECT_FALSE(user_.Enabled(builder::kCreateButton));
  EXPECT_EQ(user_.Position(kOccupationBar), 1000);
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 2, ""));
  // Two: 524256 bytes of rows are offered, but with their heads the data
  // pass 512 KB less 30 and the writer refuses them.
  ASSERT_TRUE(user_.Enabled(builder::kCreateButton));
  ASSERT_TRUE(user_.Click(builder::kCreateButton));
  ASSERT_TRUE(FinishProgressDialog(user_, "ERROR\nIMAGE STORAGE CAPACITY EXHAUSTED"));
  EXPECT_EQ(user_.Read([&] { return dialog_->last_outcome(); }), builder::UploadJobOutcome::kFailed);
  // The image area of the QZ firmware with 4 MB of flash memory takes them.
  const fs::path roomy = folder_ / "roomy.TwlBin";
  ASSERT_TRUE(user_.ReplaceText(builder::kUploadPathEdit, roomy.string()));
  ASSERT_TRUE(user_.Click(kFirstFirmwareRadio + 2));
  ASSERT_TRUE(user_.Click(builder::kCreateButton));
  ASSERT_TRUE(FinishProgressDialog(user_, "\nCREATING IMAGE UPLOAD FILE COMPLETED"));
  EXPECT_EQ(ReadFileBytes(roomy).size(), 2 * (6 + 262128) + 345u);

  // A folder that does not exist: the error names the path.
  const fs::path nowhere = folder_ / "no-such-folder" / "x.TwlBin";
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 1, (folder_ / "small.bmp").string()));
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 0, ""));
  ASSERT_TRUE(user_.ReplaceText(builder::kUploadPathEdit, nowhere.string()));
  ASSERT_TRUE(user_.Click(builder::kCreateButton));
  ASSERT_TRUE(FinishProgressDialog(user_, "ERROR\nCOULD NOT CREATE/OPEN FILE \"" + nowhere.string() + "\""));
  EXPECT_FALSE(fs::exists(folder_ / "no-such-folder"));
  Close();

  EXPECT_EQ(ReadFileBytes(upload).size(), std::string("the previous file").size());
  for (const auto& entry : fs::directory_iterator(folder_)) {
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

TEST_F(ImageToolDialog, StateKeptInTheProfileAndInToolDataFiles) {
  ASSERT_TRUE(WriteBlackWhiteFile(folder_ / "one.bmp", 8, 1, [](uint32_t, uint32_t) { return true; }));
  ASSERT_TRUE(WriteBlackWhiteFile(folder_ / "two.bmp", 16, 1, [](uint32_t, uint32_t) { return true; }));
  Open();
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 4, (folder_ / "one.bmp").string()));
  ASSERT_TRUE(user_.ReplaceText(builder::kUploadPathEdit, (folder_ / "out.TwlBin").string()));
  ASSERT_TRUE(user_.Click(kFirstFirmwareRadio + 1));
  // Saved with the default extension.
  responder_.QueueFileAnswer((folder_ / "prefs").string());
  ASSERT_TRUE(user_.Click(builder::kSavePreferencesButton));
  ASSERT_TRUE(fs::exists(folder_ / "prefs.TwlItd"));
  EXPECT_EQ(responder_.file_dialogs().back().title, "SELECT TREVALO IMAGE TOOL DATA FILE TO SAVE INTO ...");

  // Other paths meanwhile, then the file brings the saved ones back and the
  // statuses follow at once.
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 4, ""));
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 5, (folder_ / "two.bmp").string()));
  EXPECT_EQ(user_.Text(kSlotStatus + 5), "IMAGE LOADED");
  responder_.QueueFileAnswer((folder_ / "prefs.TwlItd").string());
  ASSERT_TRUE(user_.Click(builder::kLoadPreferencesButton));
  EXPECT_EQ(user_.Text(kSlotStatus + 4), "IMAGE LOADED");
  EXPECT_EQ(user_.Text(kSlotStatus + 5), "UNUSED");
  EXPECT_EQ(user_.Check(kFirstFirmwareRadio + 1), 1);

  // A tool-data file with a missing block changes nothing.
  std::ofstream(folder_ / "broken.TwlItd") << "[ImageToolData]\r\nBlock-00=00\r\n";
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 6, (folder_ / "two.bmp").string()));
  responder_.QueueFileAnswer((folder_ / "broken.TwlItd").string());
  ASSERT_TRUE(user_.Click(builder::kLoadPreferencesButton));
  EXPECT_EQ(user_.Text(kSlotStatus + 6), "IMAGE LOADED");
  ASSERT_TRUE(user_.ReplaceText(kSlotEdit + 6, ""));

  // Closing stores the state in the profile; the next start shows it again.
  Close();
  Open();
  EXPECT_EQ(user_.Text(kSlotEdit + 4), (folder_ / "one.bmp").string());
  EXPECT_EQ(user_.Text(kSlotStatus + 4), "IMAGE LOADED");
  EXPECT_EQ(user_.Text(builder::kUploadPathEdit), (folder_ / "out.TwlBin").string());
  EXPECT_EQ(user_.Check(kFirstFirmwareRadio + 1), 1);
  EXPECT_EQ(user_.Text(kCapacityLabel), "100%\n1024 KB");
  Close();
}

}  // namespace
}  // namespace twl::image_tool
