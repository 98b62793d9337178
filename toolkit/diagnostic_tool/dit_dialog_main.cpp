/*
 * Drives the diagnostic window from a poll timer. Each tick runs the poller for the chosen
 * printer, and the outcome decides whether the controls, the pages or both are brought up to date.
 * The test buttons only set flags in requests_; TakePrintouts turns these into work for the
 * poller's channel and clears the one-time ones once the channel has opened. The information
 * printout and the report run in a progress dialog instead. Handlers edit the caller's settings_
 * in place, while a clamped copy supplies the numbers that are shown and printed.
 */
#include "toolkit/diagnostic_tool/dit_dialog_main.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Twl-Api/twl_api.h"
#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "Twl-ToolBox2/twl_tb2_lfs.h"
#include "toolkit/answers/block_exchange.h"
#include "toolkit/diagnostic_tool/dit_controls.h"
#include "toolkit/diagnostic_tool/dit_pages.h"
#include "toolkit/diagnostic_tool/dit_resources.h"
#include "toolkit/diagnostic_report/report_job.h"
#include "common/printer_answer_records.h"
#include "common/printer_command_language.h"
#include "toolkit/printer_jobs/printer_job.h"
#include "toolkit/test_printouts/print_file.h"
#include "platform/core/tick.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"

namespace twl::dit {
namespace {

namespace ui = platform::ui;
using polling::RecordFlag;

constexpr uint32_t kPathBufferChars = 260;
// Labels and patterns alternate, each ended by a NUL. The literal's own terminator adds the second
// NUL that closes the list, so a string type that stops at the first NUL would lose the rest.
constexpr char kPrintFileFilter[] = "PRN (*.prn)\0*.PRN\0BIN (*.bin)\0*.BIN\0All(*.*)\0*.*\0";
constexpr char kReportFilter[] = "Excel XML File(*.xml)\0*.xml\0All(*.*)\0*.*\0";

frame::FrameValues DiagnosticFrame() {
  return {.info_entry_text = "Info on TZL DIAGNOSTIC TOOL ...",
          .info_command_id = 0x10,
          .build_text = "Jul 12 2018",
          .large_icon_id = kLargeIcon,
          .small_icon_id = kSmallIcon};
}

// The page font: 16 by 8 pixels, weight 500, proof quality, fixed pitch,
// modern family, no face name.
ui::Font PageFont() {
  ui::Font font;
  font.height = 16;
  font.width = 8;
  font.weight = 500;
  font.quality = 2;
  font.pitch_and_family = 0x31;
  return font;
}

// The information printout in the progress dialog: value 1 is the printer's
// name, value 2 the link the job opens its channel through, value 3 the job.
uint32_t PrintInfoThread(DioContext* context) {
  // The values arrive without their types, so each cast has to match what OnPrintInfo passes in
  // the same place.
  jobs::RunPrinterJob(context, *static_cast<const jobs::PrinterJob*>(context->value3),
                      *static_cast<link::PrinterLink*>(context->value2));
  return 0;
}

bool FileExists(const std::string& path) {
  // The error code overload makes an unreachable path count as missing instead of throwing.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A path setting in the fixed-size buffer the file dialog fills.
std::vector<char> PathBuffer(const std::string& path) {
  std::vector<char> buffer(kPathBufferChars, '\0');
  // At most 259 characters go into the 260 zeroed ones, so the text always ends in a NUL; a path
  // of 300 characters loses its last 41.
  std::memcpy(buffer.data(), path.data(), std::min(path.size(), size_t{kPathBufferChars - 1}));
  return buffer;
}

}  // namespace

// One object is built at the first call and lasts to the end of the program. Its null
// on_file_button makes OnCommand run OnReport for the file button.
const DiagnosticEdition& QzEdition() {
  static const DiagnosticEdition edition{
      .frame = DiagnosticFrame(),
      .page_count = kPageCount,
      .blocks = &polling::QzDiagnosticBlocks,
      .view = &ViewOfPage,
      .speed_text = &SpeedText,
      .seconds_text = &SecondsText,
      .print_info_job = &jobs::QzDiagnosticPrintInfoJob,
      .trackbar_steps = true,
      .file_button = kReportButton,
      .on_file_button = nullptr,
  };
  return edition;
}

std::vector<std::string> ProductLinePrinters() {
  std::vector<std::string> names;
  void* enumeration = Twl_Api_Pe_PrinterEnumStart();
  if (!enumeration) return names;
  // Flag 1 fetches the first name and 0 each further one, until a null ends the list. The names
  // are copied into strings and so outlast the enumeration, which is ended below.
  for (const char* name = Twl_Api_Pe_PrinterEnum(enumeration, 1); name;
       name = Twl_Api_Pe_PrinterEnum(enumeration, 0)) {
    names.emplace_back(name);
  }
  Twl_Api_Pe_PrinterEnumEnd(enumeration);
  return names;
}

// The access parameter is moved from here, so polling_ reads its parts from access_, which must be
// declared ahead of polling_ in the class.
CTzl_DitDlgMain::CTzl_DitDlgMain(DitSettings& settings, PrinterAccess access, const DiagnosticEdition& edition)
    : FramedMainDialog(kMainTemplate, edition.frame),
      settings_(settings),
      access_(std::move(access)),
      edition_(edition),
      polling_(polling::kDiagnosticRecords, edition.blocks(), access_.stored, access_.link, access_.mode) {}

// The window is destroyed while this object is still whole. From a base destructor, virtual calls
// would no longer reach this class, and its pages and settings access would be gone.
CTzl_DitDlgMain::~CTzl_DitDlgMain() { DestroyWindow(); }

bool CTzl_DitDlgMain::OnInitDialog() {
  FramedMainDialog::OnInitDialog();
  requests_ = {};
  ticket_index_ = 0;
  polling_.ChangePrinter();
  // The stored settings come before everything that reads them: the print file check, the list's
  // selection and the trackbar positions. Without a loader the caller's values stand.
  if (access_.load_settings) access_.load_settings(settings_);
  if (!FileExists(settings_.print_file)) settings_.print_file.clear();
  FillPrinterList();
  // The pages have to exist before a tab is selected or a trackbar set up; InitTrackbars goes
  // straight to the Mark Test page.
  CreatePages();
  SelectTab(kTabInfo);
  InitTrackbars();
  UpdateControls();
  // The list may have fallen back to another printer than the saved one, so the name is read back
  // and the poller told again before the timer starts.
  ReadSelectedPrinter();
  polling_.ChangePrinter();
  UpdatePages();
  SetTimer(kPollTimerId, polling::kPollPeriodMs);
  return true;
}

void CTzl_DitDlgMain::FillPrinterList() {
  auto* list = ItemAs<ui::ComboBox>(kPrinterList);
  if (!list || !access_.printers) return;
  const std::vector<std::string> printers = access_.printers();
  list->ResetContent();
  for (const std::string& name : printers) list->AddString(name);
  int selected = -1;
  for (int i = 0; i < list->count(); ++i) {
    if (list->ItemText(i) == settings_.printer_name) selected = i;
  }
  // With printers A and B, a saved B selects 1, an unknown name falls back to 0, and an empty list
  // gives -1, no selection. Of equal names the last one wins.
  list->SetCurSel(selected >= 0 ? selected : (list->count() > 0 ? 0 : -1));
}

void CTzl_DitDlgMain::CreatePages() {
  auto* tabs = ItemAs<ui::TabControl>(kTabControl);
  if (!tabs) return;
  tabs->DeleteAllItems();
  const ui::Font font = PageFont();
  for (size_t i = 0; i < edition_.page_count; ++i) {
    auto page = std::make_unique<CTzl_DitTabDialog>(kPages[i].template_id);
    page->Create(tabs);
    // The tab item carries a bare pointer to the page. Moving the unique_ptr into pages_ below
    // leaves the page at the same address, and pages_ is its owner from then on.
    tabs->InsertItem(static_cast<int>(i), kPages[i].title, reinterpret_cast<uint64_t>(page.get()));
    page->Move(tabs->DisplayRect());
    for (ui::Window* child : page->children()) {
      if (child->id() != ui::kStaticId) child->SetFont(font);
    }
    page->Enable(false);
    page->Show(false);
    pages_[i] = std::move(page);
  }
}

void CTzl_DitDlgMain::InitTrackbars() {
  struct Range {
    int id, min, max, tic, page;
  };
  // Density is held as -100 to +100 percent, but its bar runs from 0 to 200: OnHScroll takes 100
  // off the position and UpdateControls adds it back. Position 85 is thus -15 percent.
  static constexpr Range kRanges[] = {
      {kSpeedTrackbar, kSpeedMin, kSpeedMax, 10, 10},  {kDensityTrackbar, 0, 200, 10, 10},
      {kTimeoutTrackbar, kTimeoutMin, kTimeoutMax, 1, 1}, {kDelayTrackbar, 1, 60, 5, 1},
      {kTicketTrackbar, kNewestTicketIndex, kOldestTicketIndex, 1, 1},
  };
  for (const Range& r : kRanges) {
    for (ui::Window* w : PageControls(r.id)) {
      if (auto* bar = ui::As<ui::Trackbar>(w)) {
        bar->SetRange(r.min, r.max);
        bar->SetTickFrequency(r.tic);
        if (edition_.trackbar_steps) {
          bar->SetLineSize(1);
          bar->SetPageSize(r.page);
        }
      }
    }
  }
  // This bar is fetched from its own page because its id is not unique across the pages. It counts
  // from zero: position 0 reads as "1 x", since FormCountText adds 1.
  if (auto* forms = ui::As<ui::Trackbar>(pages_[kTabMarkTest]->Item(kFormCountTrackbar))) {
    forms->SetRange(0, kFormCountMax);
    forms->SetTickFrequency(1);
    if (edition_.trackbar_steps) {
      forms->SetLineSize(1);
      forms->SetPageSize(1);
    }
  }
}

std::vector<ui::Window*> CTzl_DitDlgMain::PageControls(int id) const {
  std::vector<ui::Window*> found;
  for (const auto& page : pages_) {
    if (!page) continue;
    ui::Window* w = page->Item(id);
    // For the form count id a hit counts only if it is a trackbar, which leaves out other controls
    // with the same number.
    if (w && (id != kFormCountTrackbar || ui::As<ui::Trackbar>(w))) found.push_back(w);
  }
  return found;
}

void CTzl_DitDlgMain::ReadSelectedPrinter() {
  auto* list = ItemAs<ui::ComboBox>(kPrinterList);
  const int selected = list ? list->cur_sel() : -1;
  // No list or no selection gives an empty name.
  settings_.printer_name = selected >= 0 ? list->ItemText(selected) : std::string();
  if (settings_.printer_name.size() > kPrinterNameChars) settings_.printer_name.resize(kPrinterNameChars);
}

void CTzl_DitDlgMain::SelectTab(int tab) {
  auto* tabs = ItemAs<ui::TabControl>(kTabControl);
  if (tabs && tabs->cur_sel() != tab) tabs->SetCurSel(tab);
  if (tab == tab_) return;
  // The index may be -1 or past the edition's pages, so it is checked before pages_ is touched.
  // The old page goes away before the new one appears.
  if (tab_ >= 0 && tab_ < static_cast<int>(edition_.page_count) && pages_[tab_]) {
    pages_[tab_]->Enable(false);
    pages_[tab_]->Show(false);
  }
  tab_ = tab;
  if (tab_ >= 0 && tab_ < static_cast<int>(edition_.page_count) && pages_[tab_]) {
    pages_[tab_]->Enable(true);
    pages_[tab_]->Show(true);
  }
}

bool CTzl_DitDlgMain::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  if (id == kPrinterList && code == ui::notify::kComboSelChange) {
    ReadSelectedPrinter();
    polling_.ChangePrinter();
    UpdatePages();
    UpdateControls();
    return true;
  }
  if (code == ui::notify::kButtonClicked) {
    // The buttons of the Print Test page and the Mark Test page's form count
    // share ids; only a button's click is a command.
    ui::Window* sender = ui::FromHandle(control);
    // A click without a sender window passes as a button's, so a command sent with the id alone
    // still works.
    const bool from_button = sender == nullptr || ui::As<ui::Button>(sender) != nullptr;
    const bool on_mark_page = sender && pages_[kTabMarkTest] && sender->parent() == pages_[kTabMarkTest].get();
    if (from_button && !on_mark_page) {
      switch (id) {
        case kSelectFileButton: OnSelectPrintFile(); return true;
        case kPeriodicButton: OnPeriodic(); return true;
        case kSingleButton: OnSinglePrintout(); return true;
        default: break;
      }
    }
    switch (id) {
      case kMarkTestButton: OnMarkTest(); return true;
      case kPrintInfoButton: OnPrintInfo(); return true;
      default: break;
    }
    if (id == edition_.file_button) {
      // An edition's own handler takes the place of the report. It is followed by UpdateControls,
      // which OnReport calls for itself.
      if (edition_.on_file_button) {
        edition_.on_file_button(*this);
        UpdateControls();
      } else {
        OnReport();
      }
      return true;
    }
  }
  return FramedMainDialog::OnCommand(id, code, control);
}

bool CTzl_DitDlgMain::OnNotify(int id, ui::NotifyHeader& header, int64_t& result) {
  if (id == kTabControl && header.code == ui::nm::kTabSelChange) {
    // Changing tabs cancels the requests still waiting, a periodic series included, and
    // invalidates the mark test answer, even if the selected tab turns out to be the current one.
    requests_.periodic = false;
    requests_.single = false;
    requests_.mark_test = false;
    polling_.blocks().Invalidate(pcl::kAnswerMarkTest);
    const auto* tabs = ItemAs<ui::TabControl>(kTabControl);
    const int selected = tabs ? tabs->cur_sel() : tab_;
    if (selected != tab_) {
      SelectTab(selected);
      UpdatePages();
    }
    UpdateControls();
    return true;
  }
  return FramedMainDialog::OnNotify(id, header, result);
}

void CTzl_DitDlgMain::OnHScroll(ui::ScrollCode code, int position, ui::Window* control) {
  (void)code;
  (void)position;
  auto* bar = ui::As<ui::Trackbar>(control);
  if (!bar) return;
  // The bar's own position is used instead of the arguments. It is clamped to the bar's range and
  // then to the setting's limits, so that the narrowing casts see only values within those limits.
  const int value = std::clamp(bar->position(), bar->min(), bar->max());
  switch (bar->id()) {
    case kSpeedTrackbar: settings_.print_speed_mms = static_cast<uint16_t>(std::clamp(value, kSpeedMin, kSpeedMax)); break;
    case kDensityTrackbar: settings_.print_density_percent = std::clamp(value, 0, 200) - 100; break;
    case kTimeoutTrackbar:
      settings_.presentation_timeout_s = static_cast<uint8_t>(std::clamp(value, kTimeoutMin, kTimeoutMax));
      break;
    case kDelayTrackbar: settings_.printout_delay_s = static_cast<uint8_t>(std::clamp(value, kDelayMin, kDelayMax)); break;
    case kFormCountTrackbar: settings_.form_count = static_cast<uint8_t>(std::clamp(value, 0, kFormCountMax)); break;
    case kTicketTrackbar:
      ticket_index_ = static_cast<uint8_t>(std::clamp<int>(value, kNewestTicketIndex, kOldestTicketIndex));
      // The held answer belongs to the ticket chosen before, so it is invalidated before the pages
      // are redrawn for the new index.
      polling_.blocks().Invalidate(pcl::kAnswerTicketRecord);
      UpdatePages();
      break;
    default: return;
  }
  UpdateControls();
}

void CTzl_DitDlgMain::OnTimer(uint32_t timer_id) {
  if (timer_id == kPollTimerId) {
    Tick();
    return;
  }
  FramedMainDialog::OnTimer(timer_id);
}

void CTzl_DitDlgMain::OnDestroy() {
  // The timer stops first so that no tick meets half-destroyed pages. The selected printer is read
  // and saved while the list still exists.
  KillTimer(kPollTimerId);
  ReadSelectedPrinter();
  SaveOwnSettings();
  for (auto& page : pages_) {
    if (page) page->DestroyWindow();
  }
  FramedMainDialog::OnDestroy();
}

void CTzl_DitDlgMain::Tick() {
  // One time value serves both the poller and the printout plan, so the two judge by the same
  // moment.
  const uint32_t now = platform::TickCount();
  const polling::TickOutcome outcome = polling_.Tick(settings_.printer_name, tab_, ticket_index_, now,
                                                     [this, now] { return TakePrintouts(now); });
  if (outcome.connected_changed) {
    UpdateControls();
    UpdatePages();
    return;
  }
  if (outcome.printouts_handled) UpdateControls();
  if (outcome.new_stamp || outcome.blocks_stored) UpdatePages();
}

polling::PrintoutHandoff CTzl_DitDlgMain::TakePrintouts(uint32_t now) {
  const polling::RecordPoller& records = polling_.records();
  // The plan takes in whether the status record is still valid, along with the delay and the time.
  // The resulting time of the last printout comes back in plan.after and reaches requests_ only
  // through settle.
  const printouts::PrintoutPlan plan =
      printouts::PlanPrintouts(requests_, records.printer_state(), records.valid(polling::kValidStatus),
                               settings_.printout_delay_s, now);
  polling::PrintoutHandoff handoff;
  // The requests settle only once the channel has opened; until then they
  // stay pending, as they would while the port is lent to someone else.
  // Only the requests this plan saw are settled: one made while the channel
  // step was under way waits for the next one.
  const printouts::PrintoutRequests seen = requests_;
  handoff.settle = [this, plan, seen](bool opened) {
    if (!opened) return;
    if (seen.single) requests_.single = false;
    if (seen.mark_test) requests_.mark_test = false;
    requests_.last_printout = plan.after.last_printout;
  };
  // settle is already set, so last_printout is still brought up to date when there is nothing to
  // print; work stays empty.
  if (!plan.handled) return handoff;
  // The settings as they may reach the printer, taken now.
  const DitSettings s = ClampedForPrinter(settings_);
  // The work may run on the channel worker's thread, so it holds copies of the plan and settings
  // and does not reach into the dialog. If both are due, the file is printed before the mark test.
  handoff.work = [plan, s](dx::ByteChannel& channel) {
    if (plan.print) {
      printouts::PrintFileWithSettings(channel, s.print_file, s.print_speed_mms, s.print_density_percent,
                                       s.presentation_timeout_s);
    }
    if (plan.mark_test) answers::SendPaperMarkTest(channel, s.form_count, s.print_speed_mms, s.print_density_percent);
  };
  return handoff;
}

bool CTzl_DitDlgMain::PrintFileExists() const { return FileExists(settings_.print_file); }

void CTzl_DitDlgMain::UpdateControls() {
  // A delay below the minimum is corrected in the settings themselves; the other clamped values go
  // into the copy that is shown.
  if (settings_.printout_delay_s < kDelayMin) settings_.printout_delay_s = kDelayMin;
  const DitSettings shown = ClampedForPrinter(settings_);
  const ToolState state{polling_.records().connected(), requests_.periodic, requests_.single, requests_.mark_test,
                        PrintFileExists()};
  const ControlEnables enables = EnablesOf(state);

  // Covers each page that has the id: other controls with it are enabled or disabled too, but only
  // trackbars take a position.
  auto set_bar = [&](int id, int position, bool enabled) {
    for (ui::Window* w : PageControls(id)) {
      if (auto* bar = ui::As<ui::Trackbar>(w)) bar->SetPosition(position);
      w->Enable(enabled);
    }
  };
  auto set_text = [&](int id, const std::string& text) {
    for (ui::Window* w : PageControls(id)) {
      // An id can belong to a text on one page and to a bar or button on another; these are passed
      // over and keep their captions.
      if (ui::As<ui::Trackbar>(w) || ui::As<ui::Button>(w)) continue;
      if (w->text() != text) w->SetText(text);
    }
  };
  set_bar(kSpeedTrackbar, shown.print_speed_mms, enables.settings);
  set_text(kSpeedText, edition_.speed_text(shown.print_speed_mms));
  set_bar(kDensityTrackbar, shown.print_density_percent + 100, enables.settings);
  set_text(kDensityText, DensityText(shown.print_density_percent));
  set_bar(kTimeoutTrackbar, shown.presentation_timeout_s, enables.settings);
  set_text(kTimeoutText, edition_.seconds_text(shown.presentation_timeout_s));
  set_bar(kDelayTrackbar, shown.printout_delay_s, enables.settings);
  set_text(kDelayText, edition_.seconds_text(shown.printout_delay_s));
  if (CTzl_DitTabDialog* mark = pages_[kTabMarkTest].get()) {
    if (auto* forms = mark->ItemAs<ui::Trackbar>(kFormCountTrackbar)) {
      forms->SetPosition(shown.form_count);
      forms->Enable(enables.settings);
    }
    const std::string forms_text = FormCountText(shown.form_count);
    if (mark->ItemText(kFormCountText) != forms_text) mark->SetItemText(kFormCountText, forms_text);
    mark->EnableItem(kMarkTestButton, enables.mark_test);
  }
  if (CTzl_DitTabDialog* print = pages_[kTabPrintTest].get()) {
    const std::string file_text = PrintFileButtonText(settings_.print_file, state.print_file_exists);
    if (print->ItemText(kSelectFileButton) != file_text) print->SetItemText(kSelectFileButton, file_text);
    print->EnableItem(kSelectFileButton, enables.select_file);
    const std::string periodic_text(PeriodicButtonText(requests_.periodic));
    if (print->ItemText(kPeriodicButton) != periodic_text) print->SetItemText(kPeriodicButton, periodic_text);
    print->EnableItem(kPeriodicButton, enables.periodic);
    print->EnableItem(kSingleButton, enables.single);
  }
  // The ticket bar stays enabled with no printer connected and during a periodic series, unlike
  // the bars for the print settings.
  set_bar(kTicketTrackbar, ticket_index_, true);
  set_text(kTicketText, TicketText(ticket_index_));
  EnableItem(kPrintInfoButton, enables.main_buttons);
  EnableItem(edition_.file_button, enables.main_buttons);
}

PageData CTzl_DitDlgMain::HeldData() const { return DataHeld(false); }

PageData CTzl_DitDlgMain::DataHeld(bool whatever_age) const {
  const polling::RecordPoller& records = polling_.records();
  const polling::BlockPoller& blocks = polling_.blocks();
  auto record = [&](RecordFlag flag) {
    // Pages show only records that are still valid, while LastReceivedData accepts old ones too. A
    // record not held becomes an empty span.
    const bool held = whatever_age ? records.received(flag) : records.valid(flag);
    return held ? records.data(flag) : std::span<const uint8_t>();
  };
  PageData data;
  data.status = record(polling::kValidStatus);
  data.information = record(polling::kValidInformation);
  data.sensors = record(polling::kValidSensors);
  data.flash = record(polling::kValidFlash);
  data.presenter = record(polling::kValidPresenter);
  data.recorded_data = record(polling::kValidRecordedData);
  data.presenter_available = (records.status_bits() & kStatusPresenterAvailable) != 0;
  // Block answers do not depend on whatever_age; they are taken as the block poller holds them.
  data.mark_test = blocks.data(pcl::kAnswerMarkTest);
  data.sensor_info = blocks.data(pcl::kAnswerSensorInfo);
  data.sensor_adjustment = blocks.data(pcl::kAnswerSensorAdjustment);
  data.memory = blocks.data(pcl::kAnswerMemoryInfo);
  data.recording = blocks.data(pcl::kAnswerRecordingInfo);
  data.ticket = blocks.data(pcl::kAnswerTicketRecord);
  return data;
}

PageData CTzl_DitDlgMain::LastReceivedData() {
  // The monitor fetches requested records within a second when its port is
  // free; a printer that does not answer costs the user this wait at most.
  constexpr int kInquiryTries = 25;
  // No pause follows the last try, so 25 tries sleep 24 x 100 = 2400 ms at most, plus the time of
  // the inquiries themselves. The calling thread is blocked meanwhile.
  constexpr uint32_t kInquiryPauseMs = 100;
  const polling::RecordPoller& records = polling_.records();
  for (int attempt = 0; attempt < kInquiryTries; ++attempt) {
    bool missing = false;
    for (const polling::RecordRule& rule : polling::kDiagnosticRecords) {
      if (records.received(rule.flag)) continue;
      // A record tied to a status bit is neither asked for nor counted as missing while the bit is
      // off. The bits are read anew each time, as they can change between tries.
      if (rule.needs_status_bits && (records.status_bits() & rule.needs_status_bits) == 0) continue;
      if (!polling_.InquireRecord(settings_.printer_name, rule.flag)) missing = true;
    }
    if (!missing) break;
    if (attempt + 1 < kInquiryTries) platform::Sleep(kInquiryPauseMs);
  }
  return DataHeld(true);
}

void CTzl_DitDlgMain::UpdatePages() {
  const PageData data = HeldData();

  // Hidden pages are brought up to date as well, not just the one on the selected tab.
  for (size_t tab = 0; tab < edition_.page_count; ++tab) {
    CTzl_DitTabDialog* page = pages_[tab].get();
    if (!page) continue;
    const PageView view = edition_.view(static_cast<int>(tab), data);
    for (const ControlValue& value : view.values) {
      ui::Window* control = page->Item(value.id);
      if (!control) continue;
      // Setting the same text again would repaint it at every tick.
      if (control->text() != value.text) control->SetText(value.text);
      if (control->enabled() != value.enabled) control->Enable(value.enabled);
    }
    for (const LabelLight& label : view.labels) {
      ui::Window* control = page->Item(label.id);
      if (control && control->enabled() != label.lit) control->Enable(label.lit);
    }
  }
  const bool connected = polling_.records().connected();
  const std::string connection = connected ? "CONNECTED" : "DISCONNECTED";
  if (ItemText(kConnectionText) != connection) SetItemText(kConnectionText, connection);
  EnableItem(kConnectionText, connected);
}

void CTzl_DitDlgMain::OnSelectPrintFile() {
  ReadSelectedPrinter();
  std::vector<char> path = PathBuffer(settings_.print_file);
  if (Twl_Tb2_LfsOpenFileName(this, path.data(), kPathBufferChars, "TREVALO DIAGNOSTIC TOOL - SELECT PRINT FILE",
                              kPrintFileFilter, 0)) {
    // Reading up to the first NUL drops the buffer's padding. When the call returns false, the
    // former path stays.
    settings_.print_file = std::string(path.data());
  }
  UpdateControls();
}

void CTzl_DitDlgMain::OnPeriodic() {
  ReadSelectedPrinter();
  requests_.periodic = !requests_.periodic;
  // Starting also requests one printout and clears the time of the last; the button is then
  // disabled until that request settles. Stopping clears only the periodic flag, so a printout
  // already requested stays pending.
  if (requests_.periodic) {
    requests_.single = true;
    requests_.last_printout = 0;
  }
  UpdateControls();
}

void CTzl_DitDlgMain::OnSinglePrintout() {
  ReadSelectedPrinter();
  // This is a flag and not a count: asking again before the request settles adds no second
  // printout.
  requests_.single = true;
  UpdateControls();
}

void CTzl_DitDlgMain::OnMarkTest() {
  ReadSelectedPrinter();
  requests_.mark_test = true;
  UpdateControls();
}

void CTzl_DitDlgMain::SaveOwnSettings() {
  if (access_.save_settings) access_.save_settings(settings_);
}

void CTzl_DitDlgMain::OnPrintInfo() {
  ReadSelectedPrinter();
  // Kept now, so the settings survive whatever befalls the program while the
  // printout runs.
  SaveOwnSettings();
  // A local copy is passed because the call takes a writable pointer, which must not lead into the
  // settings.
  std::string printer = settings_.printer_name;
  const jobs::PrinterJob& job = edition_.print_info_job();
  // The const_cast only lets the job travel as an untyped value; PrintInfoThread casts it back to
  // const.
  Twl_Tb2_DioDoDialogIo(this, nullptr, &PrintInfoThread, printer.data(), &access_.link,
                        const_cast<jobs::PrinterJob*>(&job));
  UpdateControls();
}

void CTzl_DitDlgMain::OnReport() {
  ReadSelectedPrinter();
  std::vector<char> path = PathBuffer(settings_.report_file);
  if (Twl_Tb2_LfsOpenFileName(this, path.data(), kPathBufferChars, "SELECT EXCEL XML FILE ...", kReportFilter, 1)) {
    // The path is stored before the job record is built, because the record points into this
    // string and into the local printer name; neither may change while the job runs. If no file is
    // chosen, the former path stays and no job starts.
    settings_.report_file = std::string(path.data());
    std::string printer = settings_.printer_name;
    ReportJobRecord job{printer.c_str(), settings_.report_file.c_str(), &access_.link, access_.configuration_lists};
    Twl_Tb2_DioDoDialogIo(this, nullptr, &CreateXmlReportThread, printer.data(), &job, nullptr);
  }
  UpdateControls();
}

}  // namespace twl::dit
