// The upload tool's main dialog (template 102, "TREVALO UPLOAD TOOL"): the
// printer combo and its connection, the upload file with its check, contents,
// build moment and information text, the printer's information answer, the
// two upload options and the buttons that run the upload, the information
// printout and the reset.
//
// The dialog holds only the display and the tool state; the upload and the
// reset run as workers of the progress dialog (upload_worker.h), the file
// view and the answer texts are plain functions.
//
// Threads: the dialog lives on the program's user-interface thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Twl-UploadTool/upload_tool_state.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"
#include "toolkit/information_answer/information_answer.h"
#include "toolkit/printer_link/printer_link.h"
#include "Twl-UploadTool/worker_dialog.h"
#include "platform/ui/application.h"

namespace twl::upload_tool {

// Control ids of template 102.
enum ControlId : int {
  kPrinterCombo = 1000,
  kConnectionStatus = 1022,
  kUploadFileButton = 1032,
  kUploadButton = 1033,
  kResetButton = 1041,
  kPrintInfoButton = 1042,
  kPartNumber = 1067,
  kManufacturingDate = 1068,
  kSerialNumber = 1069,
  kConfigurationCode = 1070,
  kSensorCode = 1071,
  kFirmwarePartNumber = 1072,
  kFirmwareVersion = 1073,
  kFirmwareBuildDate = 1074,
  kFileContents = 1075,
  kFileStatus = 1076,
  kFileGenerated = 1077,
  kHandshakeFreeCheck = 1078,
  kFileInfo = 1079,
  kFirmwarePatchCode = 1080,
  kResetAfterUploadCheck = 1081,
};

inline constexpr int kMainTemplateId = 102;
inline constexpr uint32_t kConnectedLimitMs = 15001;
inline constexpr uint32_t kPollTimerId = 1;
inline constexpr uint32_t kPollPeriodMs = 1000;

platform::ui::DialogTemplate UploadToolTemplate();
twl::frame::FrameValues UploadToolFrameValues();
// Adds the program's icons to its resources (once).
void AddUploadToolIcons();

// What the dialog reaches outside itself; the program gives the real ones,
// tests their own.
struct UploadToolEnvironment {
  platform::ui::Application* application = nullptr;  // the profile; null: state not kept
  link::PrinterLink* opener = nullptr;
  info::InformationReader information_reader = info::ReadStoredInformation;
  // The printers of the product line, in the order the enumeration gives.
  std::function<std::vector<std::string>()> list_printers;
  PauseFunction pause;  // the workers' pauses; empty: real time
};

class CTwlUt_DlgMain final : public twl::frame::FramedMainDialog {
 public:
  explicit CTwlUt_DlgMain(UploadToolEnvironment environment);

  const UploadToolState& state() const { return state_; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  void OnTimer(uint32_t timer_id) override;
  void OnDestroy() override;

 private:
  void ReadBack();
  void StoreToolState();
  void FillPrinterCombo();
  void Refresh();
  void SelectUploadFile();
  void UploadToPrinter();
  void PrintInformation();
  void ResetPrinter();

  UploadToolEnvironment environment_;
  UploadToolState state_;
  std::string upload_button_text_;
  std::optional<std::vector<uint8_t>> loaded_file_;
  info::InformationAnswerWatch watch_;
};

// Runs the information printout on the calling thread: open (flags 0,
// 5000 ms), 1B F2 01 00 (1000 ms), end of print 1B F0 06 01 02 (1000 ms),
// close. True when every write went out whole.
bool PrintInformationDirectly(link::PrinterLink& opener, const std::string& printer);

}  // namespace twl::upload_tool
