/*
 * Runs the main window: it turns button presses, the command line and chosen files into calls on
 * the printer link, and shows the traffic the link reports back. The command table, the current
 * group and the selected printer are the shared state; the Show and Enable methods copy them to
 * the controls and must be called after a change. A timer polls the printer for incoming bytes.
 * Link calls run on the user-interface thread, so the window waits while one is in progress.
 */
#include "Twl-PrintTerminal/terminal_dialog.h"

#include "Twl-PrintTerminal/commands_dialog.h"
#include "Twl-PrintTerminal/print_file.h"
#include "Twl-PrintTerminal/reset_job.h"
#include "Twl-PrintTerminal/terminal_files.h"
#include "Twl-PrintTerminal/terminal_resources.h"
#include "Twl-PrintTerminal/traffic_log.h"
#include "Twl-ToolBox/twl_tb_ld.h"
#include "Twl-ToolBox/twl_tb_lt.h"
#include "Twl-ToolBox2/twl_tb2_lfs.h"
#include "toolkit/tool_dialogs/tool_dialog_helpers.h"
#include "platform/profile/ini_document.h"
#include "platform/ui/common_dialogs.h"

namespace twl::pt {
namespace {

namespace ui = platform::ui;

twl::frame::FrameValues TerminalFrame() {
  twl::frame::FrameValues values;
  values.info_entry_text = "Info on TREVALO PRINT TERMINAL ...";
  values.build_text = __DATE__;
  values.large_icon_id = kLargeIcon;
  values.small_icon_id = kSmallIcon;
  return values;
}

constexpr const char* kPreferencesFilter = "Trevalo Print Terminal Data (*.TwlPrtd)";

}  // namespace

// The comma expression registers the resources before the base class receives the template that
// needs them. The two callbacks capture `this` and write to the log control; for sent bytes the
// total is simply the size of the block.
CTwl_PtDlgMain::CTwl_PtDlgMain(std::filesystem::path profile, PrinterChannels& channels)
    : FramedMainDialog((AddTerminalResources(), kMainTemplate), TerminalFrame()),
      profile_(std::move(profile)),
      channels_(channels),
      link_(
          channels,
          [this](std::span<const uint8_t> bytes) { AppendHexDump(bytes, kSentMark, bytes.size()); },
          [this](std::span<const uint8_t> chunk, size_t total) { AppendHexDump(chunk, kReceivedMark, total); }) {}

// The base class goes first. The state is then loaded before the controls are filled from it, and
// the timer starts last, so the first tick finds a printer already chosen.
bool CTwl_PtDlgMain::OnInitDialog() {
  FramedMainDialog::OnInitDialog();
  const TerminalFileContent stored = ReadTerminalFile(profile_, true);
  for (const std::string& entry : stored.history) history_.Append(entry);
  commands_ = stored.commands;
  group_ = 0;
  WriteCommandTable(profile_, commands_);
  // Sets the selected printer, on which EnablePrinterActions below depends.
  FillPrinterList(stored.selected_printer);
  ShowCommandButtons();
  ShowHistory();
  EnablePrinterActions();
  if (ui::Window* log = Item(kTrafficLog)) log->SetFont(twl::tools::FixedPitchEditFont());
  SetTimer(kPollTimer, kPollTimerPeriodMs);
  return true;
}

// Selects the stored printer by exact name, else the first in the list. With an empty list the
// selection is -1 and the printer name empty, which the rest of the dialog takes as no printer.
void CTwl_PtDlgMain::FillPrinterList(const std::string& stored) {
  auto* combo = ItemAs<ui::ComboBox>(kPrinterCombo);
  if (combo == nullptr) return;
  combo->ResetContent();
  for (const std::string& name : channels_.ListPrinters()) combo->AddString(name);
  int selected = -1;
  for (int i = 0; i < combo->count(); ++i) {
    if (combo->ItemText(i) == stored) {
      selected = i;
      break;
    }
  }
  if (selected < 0 && combo->count() > 0) selected = 0;
  combo->SetCurSel(selected);
  printer_ = selected >= 0 ? combo->ItemText(selected) : std::string();
}

void CTwl_PtDlgMain::ShowCommandButtons() {
  for (int p = 0; p < kButtonsPerGroup; ++p) {
    // Group 2, position 5 is entry 2 * 24 + 5 = 53, whose built-in default is the 300 mm/sec print
    // speed.
    SetItemText(CommandButtonId(p), ButtonCaption(commands_[static_cast<size_t>(group_ * kButtonsPerGroup + p)].caption));
  }
  for (int g = 0; g < kGroupCount; ++g) SetItemText(kFirstGroupButton + g, GroupButtonCaption(g, group_));
}

void CTwl_PtDlgMain::ShowHistory() {
  auto* combo = ItemAs<ui::ComboBox>(kCommandLine);
  if (combo == nullptr) return;
  // The typed text is kept and put back, so refilling the list does not lose it.
  const std::string text = combo->text();
  combo->ResetContent();
  for (const std::string& entry : history_.entries()) combo->AddString(entry);
  combo->SetText(text);
}

void CTwl_PtDlgMain::EnablePrinterActions() {
  const bool selected = !printer_.empty();
  for (int id : {kSendButton, kResetButton, kSendFileButton}) EnableItem(id, selected);
  for (int p = 0; p < kButtonsPerGroup; ++p) EnableItem(CommandButtonId(p), selected);
}

// Only the name changes here. The link notices the different name at its next operation and closes
// the old printer's channel then.
void CTwl_PtDlgMain::SelectPrinter(const std::string& printer) {
  printer_ = printer;
  SetItemText(kTrafficLog, "");
  EnablePrinterActions();
}

// The send's result is not examined, so a text that did not compile or arrive enters the history
// too. The trimmed text stays in the line, ready to be sent again.
void CTwl_PtDlgMain::SendCommandLine() {
  auto* combo = ItemAs<ui::ComboBox>(kCommandLine);
  if (combo == nullptr) return;
  const std::string text = TrimBlanksAndTabs(combo->text());
  if (!text.empty()) {
    link_.SendCoded(printer_, text);
    last_send_ = Twl_Tb_Lt_GetStampMs();
    history_.Use(text);
    ShowHistory();
  }
  combo->SetText(text);
  combo->SetFocus();
}

// `position` must be 0 to 23, as PositionOfCommandButton gives it. A button without an escape
// sends nothing.
void CTwl_PtDlgMain::PressCommandButton(int position) {
  const PredefinedCommand& command = commands_[static_cast<size_t>(group_ * kButtonsPerGroup + position)];
  if (!command.escape.empty()) link_.SendCoded(printer_, command.escape);
  last_send_ = Twl_Tb_Lt_GetStampMs();
}

void CTwl_PtDlgMain::SelectGroup(int group) {
  group_ = group;
  ShowCommandButtons();
}

void CTwl_PtDlgMain::PollTick() {
  if (Twl_Tb_Lt_IsTimeOutMs(last_poll_, kPollIntervalMs) == 0 || printer_.empty()) return;
  link_.Poll(printer_);
  // Stamped after the poll, so the interval runs from the end of one poll to the start of the
  // next, and a slow poll is not followed at once by another.
  last_poll_ = Twl_Tb_Lt_GetStampMs();
}

// `total` is passed separately because a received chunk may be only part of what its poll has read
// so far.
void CTwl_PtDlgMain::AppendHexDump(std::span<const uint8_t> bytes, char mark, size_t total) {
  auto* log = ItemAs<ui::Edit>(kTrafficLog);
  if (log == nullptr) return;
  log->SetText(AppendTrafficLines(log->text(), FormatTrafficLines(bytes, mark, total)));
  // The caret goes to the start of the last line, so scrolling to it shows the newest traffic. A
  // negative index falls back to the end of the text.
  const long last_line = log->LineIndex(log->LineCount() - 1);
  const size_t caret = last_line < 0 ? log->text().size() : static_cast<size_t>(last_line);
  log->SetSelection(caret, caret);
  log->ScrollCaret();
}

// The commands are replaced as a whole, while the loaded history entries join those already
// present. The profile is not written here.
bool CTwl_PtDlgMain::LoadPreferences(const std::filesystem::path& file) {
  const TerminalFileContent loaded = ReadTerminalFile(file, false);
  commands_ = loaded.commands;
  for (const std::string& entry : loaded.history) history_.Append(entry);
  ShowCommandButtons();
  ShowHistory();
  return true;
}

bool CTwl_PtDlgMain::SavePreferences(const std::filesystem::path& file) {
  return WritePreferenceFile(file, commands_, history_);
}

// The link is opened first and the file loaded second; SendFileBytes then finds the same printer's
// channel open and reuses it.
bool CTwl_PtDlgMain::SendPrintFile(const std::filesystem::path& file) {
  if (!link_.OpenForFile(printer_)) return false;
  void* loaded = Twl_Tb_Ld_LoadDataFromFile(file.c_str());
  if (loaded == nullptr) {
    // No send follows on this path, so the keep-open rule has to be applied here.
    link_.AfterOperation();
    return false;
  }
  uint32_t size = 0;
  const auto* data = static_cast<const uint8_t*>(Twl_Tb_Ld_GetLoadedData(loaded, &size));
  // The result is a vector of its own, so the loaded data can be released before the send.
  const std::vector<uint8_t> bytes = PrintFileBytes(std::span<const uint8_t>(data, size));
  Twl_Tb_Ld_DestroyLoadedData(loaded);
  return link_.SendFileBytes(printer_, bytes);
}

// The group is set before the buttons are redrawn, so the window moves to the group the editor was
// left in.
void CTwl_PtDlgMain::CommandsEdited(int group) {
  group_ = group;
  WriteCommandTable(profile_, commands_);
  ShowCommandButtons();
}

void CTwl_PtDlgMain::EditCommands() {
  // The editor works directly on the window's table. On cancel the profile is not written and the
  // window stays in its group.
  CTwl_PtDlgCommands editor(commands_, group_);
  if (editor.DoModal(this) == ui::kIdOk) {
    CommandsEdited(editor.group());
  } else {
    // Groups left before the cancel keep their changes; show them.
    ShowCommandButtons();
  }
}

void CTwl_PtDlgMain::ChoosePreferencesToLoad() {
  const std::string filter = twl::tools::FileDialogFilter(kPreferencesFilter, "*.TwlPrtd");
  // Loading and saving share this path buffer, so the file chosen for one is still in it for the
  // other.
  if (Twl_Tb2_LfsOpenFileName(this, preferences_path_.data(), kPathCharacters,
                              "SELECT TREVALO PRINT TERMINAL DATA FILE TO LOAD FROM ...", filter.c_str(), 0) != 0) {
    LoadPreferences(preferences_path_.data());
  }
}

void CTwl_PtDlgMain::ChoosePreferencesToSave() {
  const std::string filter = twl::tools::FileDialogFilter(kPreferencesFilter, "*.TwlPrtd");
  if (Twl_Tb2_LfsOpenFileName(this, preferences_path_.data(), kPathCharacters,
                              "SELECT TREVALO PRINT TERMINAL DATA FILE TO SAVE INTO ...", filter.c_str(), 1) != 0) {
    SavePreferences(twl::tools::WithDefaultExtension(preferences_path_.data(), ".TwlPrtd"));
  }
}

void CTwl_PtDlgMain::ChoosePrintFile() {
  const std::string filter = twl::tools::FileDialogFilter("Print File (*.prn)", "*.prn");
  if (Twl_Tb2_LfsOpenFileName(this, print_file_path_.data(), kPathCharacters, "SELECT DATA FILE TO SEND TO PRINTER",
                              filter.c_str(), 0) != 0) {
    SendPrintFile(print_file_path_.data());
  }
}

void CTwl_PtDlgMain::ChooseImage() {
  const std::string filter = twl::tools::FileDialogFilter("Image File (*.jpg;*.bmp;*.png;*.gif;*.tiff;*.tif)",
                                    "*.jpg;*.bmp;*.png;*.gif;*.tiff;*.tif");
  if (Twl_Tb2_LfsOpenFileName(this, image_path_.data(), kPathCharacters, "SELECT IMAGE FILE TO PRINT ON PRINTER",
                              filter.c_str(), 0) != 0) {
    uint32_t error = 0;
    if (!link_.PrintImage(printer_, image_path_.data(), &error)) {
      ui::MessageBox(this, ImageNotPrintedText(image_path_.data(), error), "TREVALO PRINT TERMINAL",
                     ui::mb::kOk | ui::mb::kIconWarning);
    }
  }
}

// The printer list is handled before the test for button clicks, because its selection change has
// another notification code. Command and group buttons are recognised by their number ranges, the
// rest by the switch.
bool CTwl_PtDlgMain::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  if (id == kPrinterCombo) {
    if (code == ui::notify::kComboSelChange) {
      auto* combo = ItemAs<ui::ComboBox>(kPrinterCombo);
      // No selection gives an empty name, which disables the sending buttons.
      SelectPrinter(combo && combo->cur_sel() >= 0 ? combo->ItemText(combo->cur_sel()) : std::string());
    }
    return true;
  }
  if (code != ui::notify::kButtonClicked) return Dialog::OnCommand(id, code, control);
  if (const std::optional<int> position = PositionOfCommandButton(id)) {
    PressCommandButton(*position);
    return true;
  }
  // Button 1153, for example, selects group 3, whose caption then reads "[4]".
  if (id >= kFirstGroupButton && id < kFirstGroupButton + kGroupCount) {
    SelectGroup(id - kFirstGroupButton);
    return true;
  }
  switch (id) {
    case kSendButton:
    // The OK command sends the typed line instead of closing the window.
    case ui::kIdOk:
      SendCommandLine();
      return true;
    case kClearButton:
      SetItemText(kTrafficLog, "");
      return true;
    case kLoadPreferencesButton:
      ChoosePreferencesToLoad();
      return true;
    case kSavePreferencesButton:
      ChoosePreferencesToSave();
      return true;
    case kEditCommandsButton:
      EditCommands();
      return true;
    case kSendFileButton:
      ChoosePrintFile();
      return true;
    case kPrintImageButton:
      ChooseImage();
      return true;
    case kResetButton:
      // The reset opens a channel of its own rather than using the link, so its bytes do not
      // appear in the traffic log.
      if (!printer_.empty()) ResetPrinterWithDialog(this, printer_, channels_);
      return true;
    case kExitButton:
      EndDialog(ui::kIdCancel);
      return true;
    default:
      return Dialog::OnCommand(id, code, control);
  }
}

void CTwl_PtDlgMain::OnTimer(uint32_t timer_id) {
  if (timer_id == kPollTimer) PollTick();
}

// The timer stops first, then the history and printer are saved. A name that is not a valid
// profile value is stored as empty.
void CTwl_PtDlgMain::OnDestroy() {
  KillTimer(kPollTimer);
  WriteHistory(profile_, history_);
  WriteSelectedPrinter(profile_, platform::profile::ValidValue(printer_) ? printer_ : std::string());
}

}  // namespace twl::pt
