/*
 * Fills the printer list once, when the dialog opens, and keeps the chosen name in
 * selected_printer_. Start and selection changes go through TakeOverSelection, which re-reads the
 * list; a timer tick reuses the stored name. All three end in the derived class's ShowRecords.
 */
#include "toolkit/record_watch/watch_dialog.h"

#include "Twl-Api/twl_api.h"
#include "platform/ui/message.h"

namespace twl::watch {

namespace ui = platform::ui;

std::vector<std::string> ProductLinePrinters() {
  std::vector<std::string> names;
  void* enumeration = Twl_Api_Pe_PrinterEnumStart();
  if (enumeration == nullptr) return names;
  // Only the first call passes 1; later calls pass 0 to continue the enumeration.
  uint8_t restart = 1;
  while (const char* name = Twl_Api_Pe_PrinterEnum(enumeration, restart)) {
    names.emplace_back(name);
    restart = 0;
  }
  Twl_Api_Pe_PrinterEnumEnd(enumeration);
  return names;
}

WatchDialog::WatchDialog(ui::DialogTemplate dialog_template, frame::FrameValues values, uint32_t period_ms)
    : FramedMainDialog(std::move(dialog_template), std::move(values)), period_ms_(period_ms) {}

bool WatchDialog::OnInitDialog() {
  FramedMainDialog::OnInitDialog();
  if (auto* list = ItemAs<ui::ComboBox>(kPrinterList)) {
    list->ResetContent();
    for (const std::string& name : ProductLinePrinters()) list->AddString(name);
    list->SetCurSel(0);
  }
  // Shows the first records at once instead of after a whole timer period.
  TakeOverSelection();
  SetTimer(kRefreshTimer, period_ms_);
  return true;
}

bool WatchDialog::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  if (id == kPrinterList && code == ui::notify::kComboSelChange) {
    TakeOverSelection();
    return true;
  }
  return FramedMainDialog::OnCommand(id, code, control);
}

void WatchDialog::OnTimer(uint32_t /*timer_id*/) { ShowRecords(selected_printer_); }

void WatchDialog::TakeOverSelection() {
  // Cleared first, so a missing list or no selection leaves nothing; ShowRecords is still called
  // and must handle that.
  selected_printer_.reset();
  const auto* list = ItemAs<ui::ComboBox>(kPrinterList);
  if (list && list->cur_sel() >= 0) selected_printer_ = list->ItemText(list->cur_sel());
  ShowRecords(selected_printer_);
}

}  // namespace twl::watch
