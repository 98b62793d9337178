// The QZ diagnostic tool's main dialog: the printer list, the connection
// state, the thirteen pages, the buttons of the information printout and the
// report, and the 250 ms timer that keeps everything current (the shared
// polling of common/status_polling, with this tool's records, blocks and
// printouts). The logic lives in plain functions (dit_pages.h,
// dit_controls.h, the polling and printout libraries); this class wires the
// dialog's messages to them.
//
// Threads: the user-interface thread; the polling's channel step runs on its
// worker thread and the information printout on the progress dialog's.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tzl-DiagnosticTool/dit_settings.h"
#include "Tzl-DiagnosticTool/dit_tab_dialog.h"
#include "common/dialog_program_frame.h"
#include "common/printer_link/printer_link.h"
#include "common/status_polling/status_polling.h"
#include "common/test_printouts/printout_schedule.h"

namespace twl::dit {

inline constexpr uint32_t kPollTimerId = 1;

// What the dialog reaches the printer through: the stored records, the link
// for the tick's channel and the printout jobs, and the list of printers of
// the product line. The program uses the tool box and the access library.
struct PrinterAccess {
  polling::StoredRecords& stored;
  link::PrinterLink& link;
  polling::ChannelWorker::Mode mode = polling::ChannelWorker::Mode::kThread;
  std::function<std::vector<std::string>()> printers;
  // Runs the report job for (printer, report path); empty while the tool has
  // none.
  std::function<void(const std::string&, const std::string&)> report;
};

// The printers of the product line through the access library's enumeration.
std::vector<std::string> ProductLinePrinters();

class CTzl_DitDlgMain final : public frame::FramedMainDialog {
 public:
  CTzl_DitDlgMain(DitSettings& settings, PrinterAccess access);
  ~CTzl_DitDlgMain() override;

  int selected_tab() const { return tab_; }
  const printouts::PrintoutRequests& requests() const { return requests_; }
  const polling::StatusPolling& polling() const { return polling_; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  bool OnNotify(int id, platform::ui::NotifyHeader& header, int64_t& result) override;
  void OnHScroll(platform::ui::ScrollCode code, int position, platform::ui::Window* control) override;
  void OnTimer(uint32_t timer_id) override;
  void OnDestroy() override;

 private:
  void FillPrinterList();
  void CreatePages();
  void InitTrackbars();
  void ReadSelectedPrinter();
  void SelectTab(int tab);
  void Tick();
  polling::PrintoutHandoff TakePrintouts(uint32_t now);
  void UpdateControls();
  void UpdatePages();
  void OnSelectPrintFile();
  void OnPeriodic();
  void OnSinglePrintout();
  void OnMarkTest();
  void OnPrintInfo();
  void OnReport();
  bool PrintFileExists() const;
  // The same control on each page that has it.
  std::vector<platform::ui::Window*> PageControls(int id) const;

  DitSettings& settings_;
  PrinterAccess access_;
  polling::StatusPolling polling_;
  printouts::PrintoutRequests requests_;
  uint8_t ticket_index_ = 0;
  int tab_ = -1;
  std::array<std::unique_ptr<CTzl_DitTabDialog>, 13> pages_;
};

}  // namespace twl::dit
