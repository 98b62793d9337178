/*
 * Keeps one configuration block, settings_.block, in step with the controls of a tabbed dialog, a
 * printer and data files. Encode carries the controls into form_ and from there into the block and
 * the other settings; Decode carries them back, and Enable greys what the firmware code or the
 * connection rules out. User actions start with Encode, so that fresh edits count, and a later
 * Decode shows what the block really holds. A timer asks the selected printer for its information;
 * the answer feeds the connection watch, which can also start a request by itself.
 */
#include "toolkit/configuration_tool/configuration_tool_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "toolkit/answers/record_decoders.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "Twl-ToolBox/twl_tb_lfs.h"
#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "toolkit/printer_link/printer_link.h"
#include "toolkit/tool_dialogs/tool_dialog_helpers.h"
#include "toolkit/configuration_exchange/configuration_data_file.h"
#include "toolkit/configuration_exchange/configuration_jobs.h"
#include "toolkit/configuration_tool/configuration_tool_pages.h"
#include "platform/core/tick.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"

namespace twl::configuration {
namespace {

namespace ui = platform::ui;

// The stamp that CheckConnection takes as "no answer"; any other value, 0 included, counts as an
// answer.
constexpr uint32_t kNoAnswer = 0xFFFFFFFFu;
// Counts the terminating zero, so the file dialogs start from at most 259 characters of a path.
constexpr size_t kPathBytes = 260;

// The edition makes no difference here: both tools get the same entry, and OnSysCommand swallows
// its command, 16, for the first edition.
frame::FrameValues ValuesOf(Edition) {
  frame::FrameValues values;
  values.info_entry_text = "Info on TREVALO CONFIGURATION TOOL ...";
  values.info_command_id = 16;
  return values;
}

// Runs on the worker, with a link of its own that lives as long as the job. The 0 says nothing of
// the outcome.
uint32_t PrintInfoThread(DioContext* context) {
  link::ApiPrinterLink link;
  jobs::RunPrinterJob(context, ConfigurationPrintInfoJob(), link);
  return 0;
}

uint32_t ResetPrinterThread(DioContext* context) {
  link::ApiPrinterLink link;
  jobs::RunPrinterJob(context, ConfigurationResetJob(), link);
  return 0;
}

// Builds the zero-separated list a file dialog expects: description, pattern, then an extra zero
// as the end mark. "Data" with extension "abc" gives Data, 0, *.abc, 0, 0. The zeros are part of
// the string, so it must be passed on as a pointer to its start and not be measured by strlen.
std::string Filter(Edition edition) {
  const std::string description(DataFileFilterText(edition));
  std::string filter = description;
  filter.push_back('\0');
  filter += "*." + std::string(DataFileExtension(edition));
  filter.push_back('\0');
  filter.push_back('\0');
  return filter;
}

}  // namespace

// The initial settings give the accessors something to return until OnInitDialog loads the stored
// state.
ConfigurationToolDialog::ConfigurationToolDialog(Edition edition, std::filesystem::path profile)
    : frame::FramedMainDialog(kMainTemplate, ValuesOf(edition)),
      edition_(edition),
      profile_(std::move(profile)),
      settings_(InitialToolSettings(edition)) {}

// The pages are raw pointers owned by this dialog. They are released here and not in OnDestroy,
// whose Encode still reads their controls.
ConfigurationToolDialog::~ConfigurationToolDialog() {
  for (CTwl_Tb2TabDialog* page : pages_) Twl_Tb2_DtbDestroyTabDlg(page);
}

// The order matters: the stored state first, then the pages, then the lists, and the values last,
// since each step uses the one before.
bool ConfigurationToolDialog::OnInitDialog() {
  frame::FramedMainDialog::OnInitDialog();
  settings_ = LoadToolState(profile_, edition_);

  auto* tab = ItemAs<ui::TabControl>(kTabControl);
  const std::span<const ToolPage> pages = ToolPages(edition_);
  // The position of a page in pages_ is the page number in the field keys, so pages must be
  // created in the order of ToolPages, without gaps.
  for (size_t i = 0; i < pages.size(); ++i) {
    if (tab) tab->InsertItem(static_cast<int>(i), pages[i].tab_text);
    CTwl_Tb2TabDialog* page = Twl_Tb2_DtbCreateTabDlg(tab ? static_cast<ui::Window*>(tab) : this, pages[i].template_id);
    if (tab) page->Move(tab->DisplayRect());
    // Labels carry the static id and keep the dialog font; the other controls get the page font,
    // for which their widths were worked out.
    for (ui::Window* control : page->children()) {
      if (control->id() != ui::kStaticId) control->SetFont(PageFont());
    }
    // Page 0 is the one shown, in line with the initial visible_page_.
    page->Show(i == 0);
    pages_.push_back(page);
  }
  if (tab) tab->SetCurSel(0);
  // Settled before FillLists, which selects the firmware entry by this code.
  settings_.firmware_code = FirmwareCodeAtStart(edition_, settings_.firmware_code);

  // Lists need their entries before Decode can select one. The Encode after it reads back what the
  // controls took on, so block and controls agree from the start; a refused field already brings
  // its warning here.
  FillLists();
  Decode();
  Enable();
  Encode();
  Enable();
  Decode();
  Encode();
  // Enable and Decode ask the watch whether there is a connection, so it is reset before them.
  watch_.Reset();
  Enable();
  Decode();
  // Started last, so that the first check finds pages and lists in place.
  SetTimer(kConnectionTimer, kConnectionPeriodMs);
  return true;
}

void ConfigurationToolDialog::FillLists() {
  if (auto* printers = ItemAs<ui::ComboBox>(kPrinterList)) {
    printers->ResetContent();
    for (const std::string& name : tools::ProductLinePrinters()) printers->AddString(name);
    // A remembered printer that is no longer listed gives -1; the first printer is then selected,
    // or nothing if the list is empty.
    const int restored = printers->FindStringExact(-1, settings_.printer_name);
    printers->SetCurSel(restored >= 0 ? restored : (printers->count() > 0 ? 0 : -1));
  }
  if (auto* firmware = ItemAs<ui::ComboBox>(kFirmwareList)) {
    firmware->ResetContent();
    for (const ListEntry& entry : FirmwareList(edition_)) firmware->AddString(entry.text);
    firmware->SetCurSel(FirmwareEntryOf(edition_, settings_.firmware_code));
  }
  // The control type and the field's data decide together: a combo box with a list source is
  // filled, a text edit gets its length limit, and number edits get no limit here.
  for (const ConfigurationField& field : LayoutOf(edition_).fields) {
    auto* page = pages_[field.key.page];
    if (auto* list = page->ItemAs<ui::ComboBox>(field.key.control); list && field.list) {
      list->ResetContent();
      for (const ListEntry& entry : field.list()) list->AddString(entry.text);
    } else if (auto* edit = page->ItemAs<ui::Edit>(field.key.control); edit && field.kind == FieldKind::kText) {
      edit->SetLimitText(field.limit);
    }
  }
  // The tool page is the last one in both editions; its two lists belong to the tool and not to
  // the block.
  CTwl_Tb2TabDialog* tool_page = pages_.back();
  for (const int id : {kInquireOnConnectList, kResetAfterUploadList}) {
    if (auto* list = tool_page->ItemAs<ui::ComboBox>(id)) {
      list->ResetContent();
      for (const ListEntry& entry : EnabledDefaultList()) list->AddString(entry.text);
    }
  }
}

// With nothing selected the stored name is returned, so an Encode while the list is empty does not
// wipe the remembered printer.
std::string ConfigurationToolDialog::SelectedPrinter() const {
  auto* printers = ItemAs<ui::ComboBox>(kPrinterList);
  if (!printers || printers->cur_sel() < 0) return settings_.printer_name;
  return printers->ItemText(printers->cur_sel());
}

// Takes the selection index from a combo box and the text from any other control; the other half
// of the value stays as it was.
void ConfigurationToolDialog::ReadForm() {
  for (const ConfigurationField& field : LayoutOf(edition_).fields) {
    auto* page = pages_[field.key.page];
    ControlValue& value = form_[field.key];
    if (auto* list = page->ItemAs<ui::ComboBox>(field.key.control)) {
      value.selection = list->cur_sel();
    } else {
      value.text = page->ItemText(field.key.control);
    }
  }
}

// The reverse of ReadForm. A selection is an index, so it fits only the entries in the order
// FillLists added them.
void ConfigurationToolDialog::WriteForm() {
  for (const ConfigurationField& field : LayoutOf(edition_).fields) {
    auto* page = pages_[field.key.page];
    const ControlValue& value = form_[field.key];
    if (auto* list = page->ItemAs<ui::ComboBox>(field.key.control)) {
      list->SetCurSel(value.selection);
    } else {
      page->SetItemText(field.key.control, value.text);
    }
  }
}

// Takes over the whole dialog, hidden pages included. Warnings come at the end, when the settings
// are complete; the Decode that callers run afterwards replaces a refused entry by what the block
// holds.
void ConfigurationToolDialog::Encode() {
  ReadForm();
  const std::vector<FieldRefusal> refusals = EncodeConfigurationBlock(edition_, form_, settings_.block);
  settings_.printer_name = SelectedPrinter();
  if (auto* firmware = ItemAs<ui::ComboBox>(kFirmwareList)) {
    settings_.firmware_code = FirmwareCodeOf(edition_, firmware->cur_sel());
  }
  CTwl_Tb2TabDialog* tool_page = pages_.back();
  // Entry 1 means yes; entry 0 and no selection (-1) both mean no.
  if (auto* list = tool_page->ItemAs<ui::ComboBox>(kInquireOnConnectList)) settings_.inquire_on_connect = list->cur_sel() == 1;
  if (auto* list = tool_page->ItemAs<ui::ComboBox>(kResetAfterUploadList)) settings_.reset_after_upload = list->cur_sel() == 1;
  for (const FieldRefusal& refusal : refusals) {
    ui::MessageBox(this, refusal.message, ToolCaption(edition_), ui::mb::kOk | ui::mb::kIconWarning);
  }
}

// Overwrites the controls, so edits not yet encoded are lost.
void ConfigurationToolDialog::Decode() {
  DecodeConfigurationBlock(edition_, settings_.block, form_);
  WriteForm();
  if (auto* firmware = ItemAs<ui::ComboBox>(kFirmwareList)) {
    // The QZ tool shows entry 0 whatever the stored code, and the next Encode then stores the code
    // of that entry.
    firmware->SetCurSel(edition_ == Edition::kQz ? 0 : FirmwareEntryOf(edition_, settings_.firmware_code));
  }
  CTwl_Tb2TabDialog* tool_page = pages_.back();
  if (auto* list = tool_page->ItemAs<ui::ComboBox>(kInquireOnConnectList)) list->SetCurSel(settings_.inquire_on_connect ? 1 : 0);
  if (auto* list = tool_page->ItemAs<ui::ComboBox>(kResetAfterUploadList)) list->SetCurSel(settings_.reset_after_upload ? 1 : 0);
  RefreshInformation();
}

// Goes by the stored firmware code and not by the list, so a new selection takes effect only after
// Encode.
void ConfigurationToolDialog::Enable() {
  const uint16_t code = settings_.firmware_code;
  for (const ConfigurationField& field : LayoutOf(edition_).fields) {
    pages_[field.key.page]->EnableItem(field.key.control, ControlEnabled(edition_, field.key, code));
  }
  const bool connected = watch_.connected();
  for (const InfoValue& value : PrinterInfoValues()) pages_[0]->EnableItem(value.id, code >= 1000 && connected);
  EnableItem(kRequestButton, connected);
  EnableItem(kSendButton, connected);
  EnableItem(kPrintInfoButton, connected);
  EnableItem(kResetButton, connected);
}

void ConfigurationToolDialog::RefreshInformation() {
  const bool connected = watch_.connected();
  SetItemText(kStatusText, connected ? "CONNECTED" : "DISCONNECTED");
  EnableItem(kStatusText, connected);
  const answers::DecodedInformation info = answers::DecodeInformation(information_);
  // Paired by position with PrinterInfoValues: text 0 goes to value 0, and so on through ten. A
  // change in either order must be made in both.
  const std::string* texts[] = {&info.part_number,         &info.serial_number,     &info.manufacturing_date,
                                &info.configuration_code,  &info.sensor_code,       &info.feature_code,
                                &info.firmware_part_number, &info.firmware_version, &info.firmware_build_date,
                                &info.firmware_patch_code};
  const std::span<const InfoValue> values = PrinterInfoValues();
  for (size_t i = 0; i < values.size(); ++i) {
    // Without a connection or a valid answer each value reads <INVALID>, even while information_
    // still holds an older answer. With both, an empty serial number reads <UNDEFINED>.
    std::string text = "<INVALID>";
    if (connected && info.valid()) text = texts[i]->empty() || *texts[i] == "UNDEFINED" ? "<UNDEFINED>" : *texts[i];
    pages_[0]->SetItemText(values[i].id, text);
  }
}

void ConfigurationToolDialog::CheckConnection() {
  const std::string printer = SelectedPrinter();
  std::array<uint8_t, 109> answer{};
  const uint32_t stamp = Twl_Tb_Dat_GetPrinterInfo(printer.c_str(), answer.data(), answer.size());
  // Stays empty without an answer, which tells the watch so; the last information received is then
  // kept.
  std::optional<uint32_t> kept;
  if (stamp != kNoAnswer) {
    kept = stamp;
    information_ = answer;
  }
  const ConnectionCheck check = watch_.Tick(platform::TickCount(), kept, settings_.inquire_on_connect);
  if (check.refresh) {
    RefreshInformation();
    Enable();
  }
  // Posted as a press of the button, so the timer handler returns before the request starts and
  // the request takes the usual way through OnCommand.
  if (check.request_due) {
    ui::PostMessage(handle(), {ui::msg::kCommand, ui::PackCommand(kRequestButton, 0), 0});
  }
}

void ConfigurationToolDialog::SaveState() { SaveToolState(profile_, edition_, settings_); }

void ConfigurationToolDialog::RequestFromPrinter() {
  Encode();
  Decode();
  // The answer goes into a separate block, so a failed request leaves the current configuration
  // untouched.
  std::vector<uint8_t> block(settings_.block.size(), 0);
  const std::string printer = SelectedPrinter();
  if (RunConfigurationRequest(this, printer.c_str(), block)) settings_.block = block;
  Decode();
  Enable();
  // Reported after a failure too.
  watch_.RequestEnded();
}

void ConfigurationToolDialog::SendToPrinter() {
  Encode();
  Decode();
  const std::string printer = SelectedPrinter();
  if (RunConfigurationUpload(this, printer.c_str(), settings_.block, settings_.reset_after_upload)) Decode();
}

// The proposed file name comes from a text inside the block: bytes 4 to 36 for QZ, 21 to 37 for
// the first edition, cut at the first zero. The chosen path reaches the profile with the next
// SaveState.
void ConfigurationToolDialog::SaveToFile() {
  Encode();
  SaveState();
  Decode();
  const size_t name_offset = edition_ == Edition::kQz ? 4 : 21;
  const size_t name_length = edition_ == Edition::kQz ? 33 : 17;
  const std::string_view name(reinterpret_cast<const char*>(settings_.block.data() + name_offset), name_length);
  std::string proposal = ProposedDataFileName(settings_.last_data_file, name.substr(0, name.find('\0')), edition_);
  char path[kPathBytes] = {};
  // One byte less than the buffer, which is zeroed, so a long proposal is cut but stays
  // terminated.
  std::strncpy(path, proposal.c_str(), sizeof path - 1);
  const std::string filter = Filter(edition_);
  if (!Twl_Tb_Lfs_OpenFileName(this, path, sizeof path, std::string(kSaveDialogTitle).c_str(), filter.c_str(), 1)) {
    return;
  }
  const std::string chosen = WithDataFileExtension(path, edition_);
  settings_.last_data_file = chosen;
  if (!WriteConfigurationDataFile(chosen, settings_.block)) {
    ui::MessageBox(this, "The file\n" + chosen + "\ncould not be written.", ToolCaption(edition_),
                   ui::mb::kOk | ui::mb::kIconError);
  }
}

void ConfigurationToolDialog::LoadFromFile() {
  char path[kPathBytes] = {};
  std::strncpy(path, settings_.last_data_file.c_str(), sizeof path - 1);
  const std::string filter = Filter(edition_);
  if (!Twl_Tb_Lfs_OpenFileName(this, path, sizeof path, std::string(kLoadDialogTitle).c_str(), filter.c_str(), 0)) {
    return;
  }
  settings_.last_data_file = path;
  // Read into a separate block; a refused file changes the remembered path but not the
  // configuration.
  std::vector<uint8_t> block(settings_.block.size());
  const DataFileVerdict verdict = ReadConfigurationDataFile(path, edition_, block);
  if (verdict != DataFileVerdict::kLoaded) {
    ui::MessageBox(this, DataFileMessage(verdict, edition_, path), ToolCaption(edition_),
                   ui::mb::kOk | ui::mb::kIconWarning);
    return;
  }
  settings_.block = block;
  // The round trip through the controls brings the loaded block to what the pages can express, and
  // the second Decode shows that result.
  Decode();
  Encode();
  Decode();
}

// The outcome of the job is not looked at, as no setting depends on it.
void ConfigurationToolDialog::RunPrinterJob(DioWorkerProc worker) {
  Encode();
  SaveState();
  Decode();
  const std::string printer = SelectedPrinter();
  Twl_Tb2_DioDoDialogIo(this, nullptr, worker, const_cast<char*>(printer.c_str()), nullptr, nullptr);
}

void ConfigurationToolDialog::ShowPage(int index) {
  // Also turns away -1, the index of a tab control without a selection.
  if (index == visible_page_ || index < 0 || static_cast<size_t>(index) >= pages_.size()) return;
  pages_[static_cast<size_t>(visible_page_)]->Show(false);
  visible_page_ = index;
  pages_[static_cast<size_t>(index)]->Show(true);
}

// Other notifications of the three lists, such as dropping down, break out of the switch and go to
// the base class.
bool ConfigurationToolDialog::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  switch (id) {
    case kRequestButton: RequestFromPrinter(); return true;
    case kSendButton: SendToPrinter(); return true;
    case kLoadButton: LoadFromFile(); return true;
    case kSaveButton: SaveToFile(); return true;
    case kPrintInfoButton: RunPrinterJob(PrintInfoThread); return true;
    case kResetButton: RunPrinterJob(ResetPrinterThread); return true;
    case kFirmwareList:
      if (code != ui::notify::kComboSelChange) break;
      // Encode stores the new firmware code first, since Enable decides by it.
      Encode();
      Enable();
      Decode();
      return true;
    case kPrinterList:
      if (code != ui::notify::kComboSelChange) break;
      Encode();
      // The connection state belonged to the previous printer. It is cleared before Enable and
      // Decode show it.
      watch_.Reset();
      Enable();
      Decode();
      return true;
    case kInquireOnConnectList:
      if (code != ui::notify::kComboSelChange) break;
      Encode();
      Decode();
      Enable();
      return true;
    default: break;
  }
  return frame::FramedMainDialog::OnCommand(id, code, control);
}

bool ConfigurationToolDialog::OnNotify(int id, ui::NotifyHeader& header, int64_t& result) {
  if (id == kTabControl && header.code == ui::nm::kTabSelChange) {
    // Encode and SaveState come before the page switch, so each change of tab also stores the
    // edits in the profile.
    Encode();
    SaveState();
    if (auto* tab = ItemAs<ui::TabControl>(kTabControl)) ShowPage(tab->cur_sel());
    Decode();
    Enable();
    result = 0;
    return true;
  }
  return frame::FramedMainDialog::OnNotify(id, header, result);
}

void ConfigurationToolDialog::OnTimer(uint32_t timer_id) {
  if (timer_id == kConnectionTimer) CheckConnection();
}

// The low four bits of a system command are reserved for the system and masked off, so 16 to 31
// all match the info entry.
void ConfigurationToolDialog::OnSysCommand(uint32_t command, int64_t parameter) {
  // The first-edition tool has the entry but no about box behind it.
  if (edition_ == Edition::kFirst && (command & ~0xFu) == 16) return;
  frame::FramedMainDialog::OnSysCommand(command, parameter);
}

void ConfigurationToolDialog::OnDestroy() {
  // Stopped first, so that no check comes in while Encode may be showing a warning.
  KillTimer(kConnectionTimer);
  Encode();
  SaveState();
  Decode();
}

}  // namespace twl::configuration
