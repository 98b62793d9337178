// The validation tool's main dialog (template 102, "TREVALO VALIDATION
// TOOL"): a tab control with the "Settings" page and one page per validation
// entry ("#0" to "#15"), the upload file's path, "Create Validation Upload
// File", and loading and saving the record in data files. The pages are
// CTwl_VatTabDialog pages that hand every command to the main dialog; the
// conversions live in validation_data.h.
//
// Threads: the user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Twl-ValidationTool/validation_records.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"
#include "toolkit/upload_builder/upload_writer_job.h"
#include "platform/ui/controls.h"

namespace twl::validation_tool {

inline constexpr int kTabControl = 1904;
inline constexpr int kUploadPathEdit = 1905;
inline constexpr int kUploadPathSelect = 1038;
inline constexpr int kCreateButton = 3;
inline constexpr int kLoadButton = 1036;
inline constexpr int kSaveButton = 1037;
inline constexpr int kSettingsTemplate = 107;
inline constexpr int kEntryTemplate = 106;
// The settings page.
inline constexpr int kCorrectionEdit = 1057;
// An entry page.
inline constexpr int kAvailabilityCombo = 1900;
inline constexpr int kImageNumberEdit = 1017;
inline constexpr int kVoltageEdit = 1018;
inline constexpr int kXOffsetEdit = 1016;
inline constexpr int kYOffsetEdit = 1035;
inline constexpr int kDoubleWidthCombo = 1901;
inline constexpr int kDoubleHeightCombo = 1902;
inline constexpr int kRotationCombo = 1903;
inline constexpr int kCentreCombo = 1904;

inline constexpr size_t kPageCount = 1 + kValidationEntries;

// A tab page: a child dialog without logic that hands every command of its
// controls to the top-level window (and, unlike the tool box's page, no
// scroll message).
class CTwl_VatTabDialog : public platform::ui::Dialog {
 public:
  explicit CTwl_VatTabDialog(platform::ui::DialogTemplate page_template);

 protected:
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
};

class CTwl_VatDlgMain : public frame::FramedMainDialog {
 public:
  CTwl_VatDlgMain();
  ~CTwl_VatDlgMain() override;

  const ValidationRecord& record() const { return record_; }
  const std::string& upload_path() const { return upload_path_; }
  // Page 0 is "Settings", page 1 + k entry k.
  CTwl_VatTabDialog* page(size_t index) const { return pages_[index].get(); }
  int current_page() const { return current_page_; }
  builder::UploadJobOutcome last_outcome() const { return last_outcome_; }

  void ShowRecord();
  void ReadBack();

 protected:
  bool OnInitDialog() override;
  void OnDestroy() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  bool OnNotify(int id, platform::ui::NotifyHeader& header, int64_t& result) override;
  void OnSysCommand(uint32_t command, int64_t parameter) override;

 private:
  void LoadToolState();
  void StoreToolState();
  void ChangePage(int index);
  void SelectUploadFile();
  void CreateUploadFile();
  void LoadPreferences();
  void SavePreferences();
  void SetPageText(size_t page, int id, const std::string& text);
  std::string PageText(size_t page, int id) const;
  platform::ui::ComboBox* PageCombo(size_t page, int id) const;

  ValidationRecord record_{};
  std::string upload_path_;
  std::string data_path_;
  std::array<std::unique_ptr<CTwl_VatTabDialog>, kPageCount> pages_;
  int current_page_ = 0;
  builder::UploadJobOutcome last_outcome_ = builder::UploadJobOutcome::kNotRun;
};

}  // namespace twl::validation_tool
