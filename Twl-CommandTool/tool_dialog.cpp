/*
 * Runs the tool's window around one CommandToolState, which is read from the profile at the start
 * and written back when the window goes. StoreControls copies the chosen printer and the edit's
 * text into the state before a command uses them, and ShowSlot copies the current slot back after
 * a switch or a load. A timer fetches the stamp of the printer's latest information answer, and
 * its age decides whether the window shows a connection and allows sending. Sending compiles the
 * current slot and writes the bytes through a channel opened for that one job.
 */
#include "Twl-CommandTool/tool_dialog.h"

#include <cstring>
#include <mutex>

#include "Twl-Api/twl_api.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "Twl-ToolBox/twl_tb_lfs.h"
#include "Twl-ToolBox/twl_tb_lt.h"
#include "toolkit/tool_dialogs/tool_dialog_helpers.h"
#include "platform/core/format.h"
#include "platform/ui/message.h"

namespace twl::cot {
namespace {

namespace ui = platform::ui;
namespace style = platform::ui::style;
using ui::ControlKind;

constexpr uint32_t kPush = style::kVisible | style::kTabStop | style::kPushButton;
// Returned in place of a stamp when there is no answer; InformationStamp turns it into an empty
// optional.
constexpr uint32_t kNoAnswer = 0xFFFFFFFFu;
constexpr uint32_t kInformationLength = 109;

ui::Image ToolIcon(int size) {
  ui::Image icon = ui::Image::Filled(size, size, ui::Rgb(110, 30, 30));
  // Ten small slots in two rows.
  for (int slot = 0; slot < 10; ++slot) {
    // Multiplies before dividing, so the rounding does not add up from slot to slot. At size 32
    // the columns start at 4, 8, 13, 18 and 23, and the last slot ends at column 26, inside the
    // picture.
    const int x0 = size / 8 + (slot % 5) * size * 3 / 20;
    const int y0 = slot < 5 ? size / 4 : size * 9 / 16;
    for (int y = y0; y < y0 + size / 5; ++y) {
      for (int x = x0; x < x0 + size / 10 + 1; ++x) icon.pixels[static_cast<size_t>(y * size + x)] = 0xFFF0E0C0u;
    }
  }
  return icon;
}

// Registers the template and icons once per process, however many dialogs are constructed.
void AddToolResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::ProgramResources().AddDialog(ToolTemplate());
    ui::ProgramResources().AddIcon(128, ToolIcon(32));
    ui::ProgramResources().AddIcon(129, ToolIcon(16));
  });
}

twl::frame::FrameValues ToolFrame() {
  twl::frame::FrameValues values;
  values.info_entry_text = "Info on Trevalo Command Tool ...";
  values.build_text = __DATE__;
  return values;
}

}  // namespace

ui::DialogTemplate ToolTemplate() {
  ui::DialogTemplate t;
  t.id = kToolTemplate;
  t.width = 460;
  t.height = 330;
  t.caption = "TREVALO COMMAND TOOL";
  t.style |= style::kMinimizeBox | style::kAppWindow;
  t.controls = {
      {ControlKind::kGroupBox, ui::kStaticId, {7, 4, 250, 30}, "Printer &Selection ", style::kVisible},
      {ControlKind::kComboBox, kPrinterCombo, {14, 15, 236, 100}, "",
       style::kVisible | style::kTabStop | style::kComboDropDownList | style::kVScroll},
      {ControlKind::kGroupBox, ui::kStaticId, {262, 4, 86, 30}, "Status", style::kVisible},
      {ControlKind::kStatic, kStatusText, {266, 17, 78, 10}, "DISCONNECTED", style::kVisible | style::kTextCentre},
      {ControlKind::kButton, kLoadButton, {353, 4, 100, 14}, "Load Preferences from File", kPush},
      {ControlKind::kButton, kSaveButton, {353, 20, 100, 14}, "Save Preferences to File", kPush},
      {ControlKind::kGroupBox, ui::kStaticId, {7, 38, 446, 262}, "Emulation &Commands", style::kVisible},
      {ControlKind::kEdit, kSlotEdit, {14, 50, 432, 222},  "",
       style::kVisible | style::kTabStop | style::kBorder | style::kEditMultiLine | style::kEditWantReturn |
           style::kVScroll | style::kHScroll | style::kEditAutoVScroll | style::kEditAutoHScroll},
      {ControlKind::kButton, kPrintToFileButton, {248, 308, 65, 14}, "Print to File", kPush},
      {ControlKind::kButton, kSendButton, {318, 308, 65, 14}, "Send to Printer", kPush},
      {ControlKind::kButton, kExitButton, {388, 308, 65, 14}, "E&xit", kPush},
  };
  // The ids follow one another, which ShowSlot and OnCommand rely on to turn a button into a slot
  // index and back. The captions here are replaced by ShowSlot. The last button ends at 14 + 9 *
  // 43 + 40 = 441, inside the group box that ends at 453.
  for (int slot = 0; slot < 10; ++slot) {
    t.controls.push_back({ControlKind::kButton, kFirstSlotButton + slot, {14 + slot * 43, 278, 40, 14},
                          platform::Format("#&%d", slot + 1), kPush});
  }
  return t;
}

std::vector<std::string> ApiCommandToolPrinters::ListPrinters() { return twl::tools::ProductLinePrinters(); }

// Only the stamp counts here; the answer itself is read into a local buffer and dropped.
std::optional<uint32_t> ApiCommandToolPrinters::InformationStamp(const std::string& printer) {
  uint8_t answer[kInformationLength];
  const uint32_t stamp = Twl_Tb_Dat_GetPrinterInfo(printer.c_str(), answer, kInformationLength);
  if (stamp == kNoAnswer) return std::nullopt;
  return stamp;
}

bool ApiCommandToolPrinters::Send(const std::string& printer, std::span<const uint8_t> bytes) {
  void* channel = Twl_Api_Pio_PrinterOpen(printer.c_str(), 0, 5000);
  if (channel == nullptr) return false;
  const int written = Twl_Api_Pio_PrinterWrite(channel, bytes.data(), static_cast<uint32_t>(bytes.size()), 10000);
  Twl_Api_Pio_PrinterClose(channel);
  // A negative result is ruled out before the cast, which would turn it into a huge number. A
  // partly written slot counts as failed.
  return written >= 0 && static_cast<size_t>(written) == bytes.size();
}

CTwl_CotDlgMain::CTwl_CotDlgMain(std::filesystem::path profile, CommandToolPrinters& printers)
    : FramedMainDialog((AddToolResources(), kToolTemplate), ToolFrame()),
      profile_(std::move(profile)),
      printers_(printers),
      state_(std::make_unique<CommandToolState>()) {}

bool CTwl_CotDlgMain::OnInitDialog() {
  FramedMainDialog::OnInitDialog();
  // Loading leaves a field alone when its entry is missing or has the wrong length, so the state
  // has to start from zeros.
  std::memset(state_.get(), 0, sizeof *state_);
  LoadFromProfile(profile_, *state_);
  if (auto* combo = ItemAs<ui::ComboBox>(kPrinterCombo)) {
    for (const std::string& name : printers_.ListPrinters()) combo->AddString(name);
    const std::string stored = FieldText(state_->printer);
    int selected = -1;
    for (int i = 0; i < combo->count(); ++i) {
      if (combo->ItemText(i) == stored) selected = i;
      if (selected >= 0) break;
    }
    // A stored printer that is no longer listed gives way to the first one; with no printers at
    // all the selection stays -1 and an empty name is stored.
    if (selected < 0 && combo->count() > 0) selected = 0;
    combo->SetCurSel(selected);
  }
  if (ui::Window* edit = Item(kSlotEdit)) edit->SetFont(twl::tools::FixedPitchEditFont());
  // Leaves room for the NUL in the slot's field.
  if (auto* edit = ItemAs<ui::Edit>(kSlotEdit)) edit->SetLimitText(kSlotBytes - 1);
  // Must come before StoreControls, which would otherwise overwrite the loaded slot with the still
  // empty edit. StoreControls in turn must precede CheckConnection, which asks about the printer
  // name in the state.
  ShowSlot();
  StoreControls();
  connected_ = true;  // so the first check shows the state
  ShowConnected(false);
  SetTimer(kCheckTimer, kCheckPeriodMs);
  CheckConnection();
  return true;
}

// Writes the edit's text to whichever slot is current, so it has to run while current_slot still
// belongs to the text on display.
void CTwl_CotDlgMain::StoreControls() {
  auto* combo = ItemAs<ui::ComboBox>(kPrinterCombo);
  SetField(state_->printer, combo && combo->cur_sel() >= 0 ? combo->ItemText(combo->cur_sel()) : std::string());
  SetField(state_->slots[state_->current_slot], ItemText(kSlotEdit));
}

void CTwl_CotDlgMain::ShowSlot() {
  SetItemText(kSlotEdit, FieldText(state_->slots[state_->current_slot]));
  for (size_t slot = 0; slot < kSlotCount; ++slot) {
    const int n = static_cast<int>(slot) + 1;
    // Brackets mark the current slot: with slot 5 chosen its button reads "[&5]" and the first one
    // "&1".
    SetItemText(kFirstSlotButton + static_cast<int>(slot),
                slot == state_->current_slot ? platform::Format("[&%d]", n) : platform::Format("&%d", n));
  }
}

// Stores the old slot before the index moves; the other way round, its text would land in the new
// slot. An index past the end selects the last slot.
void CTwl_CotDlgMain::SelectSlot(size_t slot) {
  StoreControls();
  state_->current_slot = static_cast<uint8_t>(slot < kSlotCount ? slot : kSlotCount - 1);
  ShowSlot();
}

void CTwl_CotDlgMain::ShowConnected(bool connected) {
  // Skips the controls when nothing changed, which works only as long as connected_ matches what
  // they show.
  if (connected == connected_) return;
  connected_ = connected;
  SetItemText(kStatusText, connected ? "CONNECTED" : "DISCONNECTED");
  EnableItem(kStatusText, connected);
  EnableItem(kSendButton, connected);
}

// Without a new answer the last stamp is kept, so one failed read does not disconnect; the
// connection ends when that stamp grows too old.
void CTwl_CotDlgMain::CheckConnection() {
  if (const std::optional<uint32_t> stamp = printers_.InformationStamp(FieldText(state_->printer))) stamp_ = *stamp;
  ShowConnected(Twl_Tb_Lt_GetAgeMs(stamp_) < kConnectedAgeMs);
}

void CTwl_CotDlgMain::PrinterChanged() {
  StoreControls();
  // The former printer's stamp would otherwise let the new one pass as connected before it has
  // answered.
  stamp_ = 0;
  ShowConnected(false);
}

// Sends nothing and returns false when the slot is empty or does not compile.
bool CTwl_CotDlgMain::SendToPrinter() {
  StoreControls();
  const std::string text = FieldText(state_->slots[state_->current_slot]);
  if (text.empty()) return false;
  const std::optional<std::vector<uint8_t>> bytes = CompileSlot(text);
  return bytes && printers_.Send(FieldText(state_->printer), *bytes);
}

bool CTwl_CotDlgMain::PrintToFile(const std::filesystem::path& file) {
  StoreControls();
  return WritePrintFile(file, FieldText(state_->slots[state_->current_slot]));
}

// Also updates the profile, but the result tells only about the data file.
bool CTwl_CotDlgMain::SavePreferences(const std::filesystem::path& file) {
  StoreControls();
  SaveToProfile(profile_, *state_);
  return SaveDataFile(file, *state_);
}

// A failed load leaves state and edit as they were. After a good one the controls must not be
// stored first, as the old text would replace the slot just loaded.
bool CTwl_CotDlgMain::LoadPreferences(const std::filesystem::path& file) {
  if (!LoadDataFile(file, *state_)) return false;
  ShowSlot();
  return true;
}

void CTwl_CotDlgMain::ChoosePrintFile() {
  StoreControls();
  const std::string filter = twl::tools::FileDialogFilter("Print file (*.prn)", "*.prn");
  // The dialog writes the chosen path straight into the state, so it is kept in the profile later.
  // The default extension is added only for the file being written, not to the stored path.
  if (Twl_Tb_Lfs_OpenFileName(this, state_->print_file_path, kPathBytes, "SELECT TS BINARY FILE TO CREATE ...",
                              filter.c_str(), 1) != 0) {
    PrintToFile(twl::tools::WithDefaultExtension(state_->print_file_path, ".prn"));
  }
}

void CTwl_CotDlgMain::ChooseDataFileToSave() {
  StoreControls();
  // Runs before the dialog, so the slots reach the profile even when no file is chosen.
  SaveToProfile(profile_, *state_);
  const std::string filter = twl::tools::FileDialogFilter("Trevalo Command Tool Data (*.TwlCotd)", "*.TwlCotd");
  if (Twl_Tb_Lfs_OpenFileName(this, state_->data_file_path, kPathBytes,
                              "SELECT Trevalo Command Tool DATA FILE TO SAVE INTO ...", filter.c_str(), 1) != 0) {
    SaveDataFile(twl::tools::WithDefaultExtension(state_->data_file_path, ".TwlCotd"), *state_);
  }
}

void CTwl_CotDlgMain::ChooseDataFileToLoad() {
  const std::string filter = twl::tools::FileDialogFilter("Trevalo Command Tool Data (*.TwlCotd)", "*.TwlCotd");
  if (Twl_Tb_Lfs_OpenFileName(this, state_->data_file_path, kPathBytes,
                              "SELECT Trevalo Command Tool DATA FILE TO LOAD FROM ...", filter.c_str(), 0) != 0) {
    LoadPreferences(state_->data_file_path);
  } else {
    ShowSlot();
  }
}

bool CTwl_CotDlgMain::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  if (id == kPrinterCombo) {
    if (code == ui::notify::kComboSelChange) PrinterChanged();
    return true;
  }
  // Notifications other than clicks, such as those of the edit, go to the base class; below this
  // line the id alone decides.
  if (code != ui::notify::kButtonClicked) return Dialog::OnCommand(id, code, control);
  if (id >= kFirstSlotButton && id < kFirstSlotButton + static_cast<int>(kSlotCount)) {
    SelectSlot(static_cast<size_t>(id - kFirstSlotButton));
    return true;
  }
  switch (id) {
    case kSendButton:
      SendToPrinter();
      return true;
    case kPrintToFileButton:
      ChoosePrintFile();
      return true;
    case kSaveButton:
      ChooseDataFileToSave();
      return true;
    case kLoadButton:
      ChooseDataFileToLoad();
      return true;
    case kExitButton:
      EndDialog(ui::kIdCancel);
      return true;
    case ui::kIdOk:
      return true;  // Enter belongs to the edit's lines, not to closing
    default:
      return Dialog::OnCommand(id, code, control);
  }
}

void CTwl_CotDlgMain::OnTimer(uint32_t timer_id) {
  if (timer_id == kCheckTimer) CheckConnection();
}

// Exit only ends the dialog; the last edits are saved here, while the controls can still be read.
void CTwl_CotDlgMain::OnDestroy() {
  KillTimer(kCheckTimer);
  StoreControls();
  SaveToProfile(profile_, *state_);
}

}  // namespace twl::cot
