// The main dialog that the print-monitor information tool and the plug-in
// test tool share: a drop-down list (1001) of the printers of the product
// line, the selected printer's name, and a timer (1) whose every tick, like
// every change of the selection, reads and shows the tool's records of the
// selected printer. Each tool gives its template, its frame values, its
// period and how it shows its records.
//
// Threads: everything runs on the tool's user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/dialog_program_frame/dialog_program_frame.h"

namespace twl::watch {

inline constexpr int kPrinterList = 1001;
inline constexpr uint32_t kRefreshTimer = 1;

// The names of the machine's printers of the product line in enumeration
// order; empty when there are none or they cannot be listed.
std::vector<std::string> ProductLinePrinters();

class WatchDialog : public frame::FramedMainDialog {
 public:
  WatchDialog(platform::ui::DialogTemplate dialog_template, frame::FrameValues values, uint32_t period_ms);

  // The selected printer, nothing while none is.
  const std::optional<std::string>& selected_printer() const { return selected_printer_; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  void OnTimer(uint32_t timer_id) override;

  // Reads the records of `printer` (nothing: no printer is selected) and
  // shows them.
  virtual void ShowRecords(const std::optional<std::string>& printer) = 0;

 private:
  void TakeOverSelection();

  uint32_t period_ms_;
  std::optional<std::string> selected_printer_;
};

}  // namespace twl::watch
