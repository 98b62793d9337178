// The plug-in test tool's main dialog (template 102): the printer list and,
// once a second, the selected printer's job record, printer information and
// printer status as the print monitor's plug-in stores them
// (plugin_record_texts.h). Its caption carries the release as written; there
// is no "Info on" entry and so no about box.
//
// Threads: the tool's user-interface thread.
#pragma once

#include <optional>
#include <string>

#include "toolkit/record_watch/watch_dialog.h"

namespace twl::pmpt {

inline constexpr int kMainTemplate = 102;
inline constexpr uint32_t kRefreshPeriodMs = 1000;

platform::ui::DialogTemplate MainTemplate();
frame::FrameValues MainFrameValues();

// Adds the tool's icons and picture to the program's resources; before the
// dialog is made.
void AddProgramPictures();

class CTwl_Pmpt_DlgMain final : public watch::WatchDialog {
 public:
  CTwl_Pmpt_DlgMain();

 protected:
  bool OnInitDialog() override;
  void ShowRecords(const std::optional<std::string>& printer) override;
};

}  // namespace twl::pmpt
