// The validation tool's dialog driven headless: values typed on the pages
// read back on a change of page and shown clamped, the "Info on" entry that
// opens nothing, an upload file of 1926 bytes accepted by the file check and
// by the simulated printer, data files and the state kept in the profile.
#include "Twl-ValidationTool/validation_tool_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "Twl-ValidationTool/validation_data.h"
#include "toolkit/upload_builder/testing/simulated_upload.h"
#include "toolkit/upload_builder/testing/tool_testing.h"
#include "common/upload_file/upload_file_reader.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::validation_tool {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using Bytes = std::vector<uint8_t>;

class ValidationToolDialog : public builder::testing::MainDialogTest<CTwl_VatDlgMain> {
 protected:
  // A person picks a tab (the tab control shares its id with a page's combo).
  void PickTab(int index) {
    user_.Read([&] {
      dialog_->ItemAs<ui::TabControl>(kTabControl)->Pick(index);
      return 0;
    });
  }
  ValidationRecord Record() {
    return user_.Read([&] { return dialog_->record(); });
  }
};

TEST_F(ValidationToolDialog, PagesReadBackShowClampedAndWriteTheUploadFile) {
  Open();
  EXPECT_EQ(user_.Caption().rfind("TREVALO VALIDATION TOOL - ", 0), 0u);
  EXPECT_EQ(user_.Read([&] { return dialog_->ItemAs<ui::TabControl>(kTabControl)->count(); }), 17);
  EXPECT_EQ(user_.Text(kCorrectionEdit), "0.0 mm");
  // The "Info on" entry is there but opens nothing.
  ASSERT_TRUE(user_.SystemCommand(16));
  EXPECT_EQ(user_.ActiveTemplateId(), 102);

  ASSERT_TRUE(user_.ReplaceText(kCorrectionEdit, "-4.2"));
  PickTab(3);  // entry #2
  EXPECT_EQ(user_.Read([&] { return dialog_->current_page(); }), 3);
  EXPECT_EQ(Record().top_of_ticket_correction, -30);
  EXPECT_EQ(user_.Text(kImageNumberEdit), "0");
  EXPECT_EQ(user_.ItemText(kRotationCombo, 1), "ROTATE  90 DEGREES");
  ASSERT_TRUE(user_.PickItem(kAvailabilityCombo, 1));
  ASSERT_TRUE(user_.ReplaceText(kImageNumberEdit, "300"));
  ASSERT_TRUE(user_.ReplaceText(kXOffsetEdit, "12.34"));
  ASSERT_TRUE(user_.ReplaceText(kYOffsetEdit, "0.3"));
  ASSERT_TRUE(user_.ReplaceText(kVoltageEdit, "2.4"));
  ASSERT_TRUE(user_.PickItem(kRotationCombo, 2));
  ASSERT_TRUE(user_.PickItem(kDoubleHeightCombo, 1));
  ASSERT_TRUE(user_.PickItem(kDoubleWidthCombo, 1));
  // The centre list shares its id with the tab control: picked on its page.
  ASSERT_TRUE(user_.Read([&] { return ui::input::PickItem(*dialog_->page(3)->Item(kCentreCombo), 1); }));
  PickTab(0);
  const ValidationRecord record = Record();
  EXPECT_EQ(user_.Read([&] { return dialog_->page(0)->ItemText(kCorrectionEdit); }), "-3.0 mm");
  const ValidationEntry& entry = record.entries[2];
  EXPECT_EQ(entry.availability, 1);
  EXPECT_EQ(entry.image_number, 44);
  EXPECT_EQ(entry.x_offset.value(), 123);
  EXPECT_EQ(entry.y_offset.value(), 3);
  EXPECT_EQ(entry.sensor_voltage, 24);
  EXPECT_EQ(entry.flags, 0xA3);  // centre, 180 degrees, double height and width
  EXPECT_EQ(user_.Read([&] { return dialog_->page(3)->ItemText(kXOffsetEdit); }), "12.3 mm");
  EXPECT_EQ(record.entries[3].availability, 0);

  const fs::path upload = folder_ / "validation";
  responder_.QueueFileAnswer(upload.string());
  ASSERT_TRUE(user_.Click(kUploadPathSelect));
  EXPECT_EQ(user_.Text(kUploadPathEdit), upload.string() + ".TwlBin");
  EXPECT_EQ(responder_.file_dialogs().back().title, "SELECT BINARY UPLOAD FILE TO CREATE ... ");
  ASSERT_TRUE(user_.Click(kCreateButton));
  std::string status;
  ASSERT_TRUE(builder::testing::FinishProgressDialog(user_, "\nCREATING VALIDATION UPLOAD FILE COMPLETED", &status))
      << status;

  const Bytes file = builder::testing::ReadFileBytes(upload.string() + ".TwlBin");
  ASSERT_EQ(file.size(), 1926u);
  const upload::UploadFileCheckResult check = upload::CheckUploadFile(file);
  ASSERT_TRUE(check.valid());
  EXPECT_EQ(check.info->content_mask, 0x0800);
  EXPECT_EQ(check.info->size, 1615u);
  EXPECT_NE(check.info->information_text.find("CONTENTS   \tTICKET VALIDATION\n"), std::string::npos);
  EXPECT_NE(check.info->information_text.find("APPLICATION\tTwl-ValidationTool\n"), std::string::npos);
  const Bytes data(file.begin() + 339, file.begin() + 339 + 1581);
  EXPECT_EQ(data, ValidationUploadBytes(record));
  const builder::testing::SimulatedUploadResult sent = builder::testing::UploadToSimulatedPrinter(file);
  ASSERT_TRUE(sent.exchanged) << sent.failure;
  ASSERT_EQ(sent.kept.count(11), 1u);
  EXPECT_EQ(sent.kept.at(11).second, data);
  Close();

  // The record and the upload path come back with the next start.
  Open();
  EXPECT_EQ(Record().entries[2].image_number, 44);
  EXPECT_EQ(Record().top_of_ticket_correction, -30);
  EXPECT_EQ(user_.Text(kUploadPathEdit), upload.string() + ".TwlBin");
  Close();
}

TEST_F(ValidationToolDialog, DataFilesSaveAndLoadTheRecord) {
  Open();
  ASSERT_TRUE(user_.ReplaceText(kCorrectionEdit, "1.5"));
  responder_.QueueFileAnswer((folder_ / "shop").string());
  ASSERT_TRUE(user_.Click(kSaveButton));
  ASSERT_TRUE(fs::exists(folder_ / "shop.TwlCftd"));
  EXPECT_EQ(responder_.file_dialogs().back().title, "SELECT TREVALO CONFIGURATION TOOL DATA FILE TO SAVE INTO ...");

  ASSERT_TRUE(user_.ReplaceText(kCorrectionEdit, "-1"));
  responder_.QueueFileAnswer((folder_ / "shop.TwlCftd").string());
  ASSERT_TRUE(user_.Click(kLoadButton));
  EXPECT_EQ(user_.Text(kCorrectionEdit), "1.5 mm");
  EXPECT_EQ(Record().top_of_ticket_correction, 15);

  // A file without the record leaves the record as it was (and shown).
  std::ofstream(folder_ / "empty.TwlCftd") << "[ValidationData]\r\n";
  responder_.QueueFileAnswer((folder_ / "empty.TwlCftd").string());
  ASSERT_TRUE(user_.Click(kLoadButton));
  EXPECT_EQ(Record().top_of_ticket_correction, 15);
  EXPECT_EQ(user_.Text(kCorrectionEdit), "1.5 mm");
  Close();
}

}  // namespace
}  // namespace twl::validation_tool
