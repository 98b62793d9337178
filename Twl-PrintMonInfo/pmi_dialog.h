// The print-monitor information tool's main dialog (template 102): the
// printer list and, twenty times a second, the selected printer's monitor
// state record in its value fields (print_mon_info_texts.h), each field
// written only when its text changes so the display does not flicker.
//
// Threads: the tool's user-interface thread.
#pragma once

#include <optional>
#include <string>

#include "toolkit/record_watch/watch_dialog.h"

namespace twl::pmi {

inline constexpr int kMainTemplate = 102;
inline constexpr uint32_t kRefreshPeriodMs = 50;

platform::ui::DialogTemplate MainTemplate();
frame::FrameValues MainFrameValues();

// Adds the tool's icons and picture to the program's resources; before the
// dialog is made.
void AddProgramPictures();

class CTwl_Pmi_DlgMain final : public watch::WatchDialog {
 public:
  CTwl_Pmi_DlgMain();

 protected:
  void ShowRecords(const std::optional<std::string>& printer) override;
};

}  // namespace twl::pmi
