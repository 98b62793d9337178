// The upload tool's main dialog on a real (virtual) display, with a chosen
// image upload file and a connected printer's information answer, saved as a
// screenshot for a person to look at.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Twl-UploadTool/upload_dialog.h"
#include "common/printer_answer_records.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_writer.h"
#include "platform/core/tick.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/wx/testing/screenshot.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::upload_tool {
namespace {
namespace ui = platform::ui;

TEST(UploadToolOnTheDisplay, MainDialogWithAFileAndAConnectedPrinter) {
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  platform::testing::ScopedMachineRoot root;
  const std::filesystem::path file = root.path() / "Logos-2024.TwlBin";
  const std::vector<uint8_t> data(5000, 0x5A);
  ASSERT_EQ(upload::WriteUploadFile(file, {upload::kContentImages, upload::kContentsRegisteredImages,
                                           "Twl-ImageTool", data}),
            upload::UploadFileError::kNone);
  ui::ScriptedResponder responder;
  ui::ScopedResponder scoped(&responder);
  responder.QueueFileAnswer(file.string());

  UploadToolEnvironment environment;
  environment.list_printers = [] { return std::vector<std::string>{"Trevalo M37 Counter", "Trevalo M24"}; };
  environment.information_reader = [](const std::string&, std::span<uint8_t> buffer) {
    PrinterInfoResponse r{};
    r.protocol_revision = 3;
    std::strncpy(r.part_number, "M37-QZ-0640", sizeof r.part_number);
    std::strncpy(r.serial_number, "QZ37-004711", sizeof r.serial_number);
    std::strncpy(r.manufacturing_date, "2018-05-14", sizeof r.manufacturing_date);
    r.configuration_code.set(0x00130042);
    r.sensor_code.set(0x000003F1);
    std::strncpy(r.firmware_part_number, "FW-M37-QZ", sizeof r.firmware_part_number);
    std::strncpy(r.firmware_version, "V3.00", sizeof r.firmware_version);
    std::strncpy(r.firmware_build_date, "2018JUN29", sizeof r.firmware_build_date);
    r.firmware_patch_code.set(0x21);
    std::memcpy(buffer.data(), &r, sizeof r);
    return platform::TickCount();
  };
  AddUploadToolIcons();
  CTwlUt_DlgMain dialog(environment);
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  ui::As<ui::Button>(dialog.Item(kUploadFileButton))->Clicked();
  ui::wx::SettleDisplay(800);
  EXPECT_EQ(dialog.ItemText(kConnectionStatus), "CONNECTED");
  EXPECT_EQ(dialog.ItemText(kFileStatus), "VALIDATED");
  ui::wx::testing::SaveAndCheckScreenshot(dialog, "upload_tool.png", {"CONNECTED", "VALIDATED", "QZ37-004711"});
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::upload_tool
