// The QZ diagnostic tool's main dialog: the printer list, the connection
// state, the thirteen pages, the buttons of the information printout and the
// report, and the 250 ms timer that keeps everything current (the shared
// polling of toolkit/status_polling, with this tool's records, blocks and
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

#include "toolkit/diagnostic_tool/dit_pages.h"
#include "toolkit/diagnostic_tool/dit_resources.h"
#include "toolkit/diagnostic_tool/dit_settings.h"
#include "toolkit/diagnostic_tool/dit_tab_dialog.h"
#include "toolkit/diagnostic_report/report_sections.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"
#include "toolkit/printer_jobs/printer_job.h"
#include "toolkit/printer_link/printer_link.h"
#include "toolkit/status_polling/status_polling.h"
#include "toolkit/test_printouts/printout_schedule.h"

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
  // The configuration block's list texts for the report; null while the
  // tool has none (those rows then read "UNDEFINED").
  const ConfigurationListTexts* configuration_lists = nullptr;
  // Where the dialog keeps its settings itself (the first edition): read
  // when it opens, written when it closes and before each information
  // printout. Empty where the program keeps them.
  std::function<void(DitSettings&)> load_settings;
  std::function<void(const DitSettings&)> save_settings;
};

class CTzl_DitDlgMain;

// What sets the two editions' diagnostic tools apart, as data: the frame,
// the number of pages (the first edition's ten are the QZ tool's first ten),
// the blocks, the page texts, the settings texts, the information printout
// and the file button beside "Print &Info".
struct DiagnosticEdition {
  frame::FrameValues frame;
  size_t page_count = kPageCount;
  std::vector<polling::BlockRule> (*blocks)() = nullptr;
  PageView (*view)(int tab, const PageData& data) = nullptr;
  std::string (*speed_text)(int speed) = nullptr;
  std::string (*seconds_text)(int seconds) = nullptr;
  const jobs::PrinterJob& (*print_info_job)() = nullptr;
  // Whether the trackbars get the line and page sizes of the QZ tool; the
  // first edition's keep the control's defaults.
  bool trackbar_steps = true;
  int file_button = kReportButton;
  // The file button's handler; null: the QZ report (PrinterAccess::report).
  void (*on_file_button)(CTzl_DitDlgMain& dialog) = nullptr;
};
const DiagnosticEdition& QzEdition();

// The printers of the product line through the access library's enumeration.
std::vector<std::string> ProductLinePrinters();

class CTzl_DitDlgMain final : public frame::FramedMainDialog {
 public:
  CTzl_DitDlgMain(DitSettings& settings, PrinterAccess access, const DiagnosticEdition& edition = QzEdition());
  ~CTzl_DitDlgMain() override;

  int selected_tab() const { return tab_; }
  const printouts::PrintoutRequests& requests() const { return requests_; }
  const polling::StatusPolling& polling() const { return polling_; }
  DitSettings& settings() { return settings_; }
  // The records and blocks held now, each empty while not valid.
  PageData HeldData() const;
  // The last copy received of each record, whatever its valid flag or age;
  // a record never received since the printer was chosen is inquired first
  // (waiting a few seconds at most for the print monitor to fetch it) and
  // stays empty when it still has none. A presenter's record is inquired
  // only while the status says one is fitted. The blocks as HeldData.
  PageData LastReceivedData();
  // The printer's name from the list into the settings.
  void ReadSelectedPrinter();

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  bool OnNotify(int id, platform::ui::NotifyHeader& header, int64_t& result) override;
  void OnHScroll(platform::ui::ScrollCode code, int position, platform::ui::Window* control) override;
  void OnTimer(uint32_t timer_id) override;
  void OnDestroy() override;

 private:
  // The records valid now, or (`whatever_age`) every record received.
  PageData DataHeld(bool whatever_age) const;
  void FillPrinterList();
  void CreatePages();
  void InitTrackbars();
  void SaveOwnSettings();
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
  const DiagnosticEdition& edition_;
  polling::StatusPolling polling_;
  printouts::PrintoutRequests requests_;
  uint8_t ticket_index_ = 0;
  int tab_ = -1;
  std::array<std::unique_ptr<CTzl_DitTabDialog>, 13> pages_;
};

}  // namespace twl::dit
