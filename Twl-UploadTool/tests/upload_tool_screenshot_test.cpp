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
#include "toolkit/testing/stored_information.h"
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
  // Queued before the click on the file button, because that click opens the file dialog and takes
  // this answer.
  responder.QueueFileAnswer(file.string());

  // Neither an application nor an opener is set, so no kept state is loaded or stored, and the
  // dialog starts from StartState with the first listed printer chosen.
  UploadToolEnvironment environment;
  environment.list_printers = [] { return std::vector<std::string>{"Trevalo M37 Counter", "Trevalo M24"}; };
  // Copies one whole answer into the caller's buffer and returns the tick at which it counts as
  // received. That tick is the current one at each read, so the connection cannot lapse while the
  // window settles.
  environment.information_reader = [](const std::string&, std::span<uint8_t> buffer) {
    const PrinterInfoResponse answer = tools::testing::DistinctInformation(0x21);
    std::memcpy(buffer.data(), &answer, sizeof answer);
    return platform::TickCount();  // answered at every read
  };
  AddUploadToolIcons();
  CTwlUt_DlgMain dialog(environment);
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  // Calls the button's click handling directly; the dialog is shown with Create and Show, not run
  // as a modal dialog with a user.
  ui::As<ui::Button>(dialog.Item(kUploadFileButton))->Clicked();
  ui::wx::SettleDisplay(800);
  EXPECT_EQ(dialog.ItemText(kConnectionStatus), "CONNECTED");
  EXPECT_EQ(dialog.ItemText(kFileStatus), "VALIDATED");
  // The serial number comes from the printer's answer, so it speaks for the information fields
  // beside the two status texts.
  ui::wx::testing::SaveAndCheckScreenshot(dialog, "upload_tool.png", {"CONNECTED", "VALIDATED", tools::testing::kShownTexts.serial_number});
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::upload_tool
