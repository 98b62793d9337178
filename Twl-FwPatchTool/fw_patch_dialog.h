// The firmware patch tool's main dialog (template 102, "TREVALO FIRMWARE
// PATCH TOOL"): the printer combo and its connection, the printer's
// information answer (whose patch code tells the mask in force), the six
// patch check boxes, and the buttons that send the mask, load and save it in
// a data file, print the information page and reset the printer.
//
// Threads: the dialog lives on the program's user-interface thread; its jobs
// run on the progress dialog's worker.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Twl-FwPatchTool/fw_patch_state.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"
#include "toolkit/information_answer/information_answer.h"
#include "toolkit/printer_link/printer_link.h"
#include "toolkit/printer_jobs/printer_job.h"
#include "platform/ui/application.h"

namespace twl::fw_patch {

enum ControlId : int {
  kPrinterCombo = 1000,
  kConnectionStatus = 1002,
  kPartNumber = 1025,
  kManufacturingDate = 1026,
  kSerialNumber = 1027,
  kConfigurationCode = 1028,
  kSensorCode = 1029,
  kFirmwarePartNumber = 1030,
  kFirmwareVersion = 1031,
  kFirmwareBuildDate = 1032,
  kFirmwarePatchCode = 1033,
  kSendButton = 1034,
  kLoadButton = 1036,
  kSaveButton = 1037,
  kPrintInfoButton = 1038,
  kResetButton = 1039,
  kFeatureCode = 1042,
  kFirstPatchCheck = 1046,  // patch 1; patch n is 1045 + n
};

inline constexpr int kMainTemplateId = 102;
inline constexpr uint32_t kConnectedLimitMs = 10001;
inline constexpr uint32_t kPollTimerId = 1;
inline constexpr uint32_t kPollPeriodMs = 1000;

platform::ui::DialogTemplate FwPatchToolTemplate();
twl::frame::FrameValues FwPatchToolFrameValues();
void AddFwPatchToolIcons();

struct FwPatchToolEnvironment {
  platform::ui::Application* application = nullptr;  // the profile; null: state not kept
  link::PrinterLink* opener = nullptr;
  info::InformationReader information_reader = info::ReadStoredInformation;
  std::function<std::vector<std::string>()> list_printers;
};

class CTwl_FptDlgMain final : public twl::frame::FramedMainDialog {
 public:
  explicit CTwl_FptDlgMain(FwPatchToolEnvironment environment);

  const FwPatchToolState& state() const { return state_; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  void OnTimer(uint32_t timer_id) override;
  void OnDestroy() override;

 private:
  void ReadBack();
  void StoreToolState();
  void ShowMask();
  void RefreshFields();
  void UpdateEnabling();
  int RunJob(const jobs::PrinterJob& job);
  void SendPatch();
  void LoadFromFile();
  void SaveToFile();

  FwPatchToolEnvironment environment_;
  FwPatchToolState state_;
  info::InformationAnswerWatch watch_;
};

}  // namespace twl::fw_patch
