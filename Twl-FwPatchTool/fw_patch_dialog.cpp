/*
 * Builds and runs a dialog that shows a selected printer's data and sends it a mask of firmware
 * patches chosen by check boxes. `state_` holds the printer name, the mask and the data file path;
 * the controls are copied into it before a job, a save or closing, and the mask is copied back to
 * the boxes after a load or a successful send. A timer polls the printer through `watch_`, whose
 * answers fill the fields and decide which controls are enabled. Printer jobs share one path,
 * which needs an opener from the environment.
 */
#include "Twl-FwPatchTool/fw_patch_dialog.h"

#include <array>
#include <cstring>

#include "Twl-ToolBox/twl_tb_lfs.h"
#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"

namespace twl::fw_patch {
namespace {

namespace ui = platform::ui;
namespace style = platform::ui::style;
using ui::ControlKind;

constexpr uint32_t kVisible = style::kVisible;
constexpr uint32_t kPush = kVisible | style::kTabStop | style::kPushButton;
constexpr uint32_t kValue = kVisible | style::kSunken | style::kTextLeft;

// Pairs of text and pattern, each string ended by a zero. The literal's own closing zero follows
// the last written one and ends the list with an empty string.
constexpr char kLoadFilter[] = "Trevalo Firmware Patch Tool Data (*.TwFptd)\0*.TwlFptd\0All(*.*)\0*.*\0";
constexpr char kSaveFilter[] = "Trevalo Firmware Patch Tool Data (*.TwlFptd)\0*.TwlFptd\0All(*.*)\0*.*\0";

struct Patch {
  const char* label;
  const char* explanation;
};
// Order matters: entry i is shown at check box kFirstPatchCheck + i, and its label names the mask
// bit 1 << i, from 0x01 for the first to 0x20 for the sixth. A reordered entry would describe a
// different bit from the one its box stands for.
constexpr std::array<Patch, kPatchCount> kPatches = {{
    {"Enable firwmare patch #1  (0x00000001, 2007OCT18)",
     "From firmware R1-V1.00e-BETA. For controller prototype boards only; not for boards made after "
     "October 2007."},
    {"Enable firwmare patch #2 (0x00000002, 2008JUL09)",
     "From firmware R3-V1.02a-BETA. For early printers with an inverted print-head up/down switch; not for "
     "printers made after June 2008."},
    {"Enable firwmare patch #3 (0x00000004, 2011JAN10)",
     "From firmware V1.03a-BETA. Initialises the widths of the narrow and wide barcode stripes as firmware "
     "R2-V1.01 did."},
    {"Enable firwmare patch #4 (0x00000008, 2011JUL22)",
     "From firmware V1.03g-BETA. Paper-jam detect distance 3,5 cm longer, where sunlight disturbs the chute "
     "sensor and tickets reach 7 cm; no effect without a chute sensor or with a presenter."},
    {"Enable firwmare patch #5 (0x00000010, 2018JAN22)",
     "From firmware V2.01b-BETA. The printer stays in printing mode after power down or reset; no effect with a "
     "presenter unit."},
    {"Enable firwmare patch #6 (0x00000020, 2018JAN22)",
     "From firmware V3.00-FINAL. Disables the reference position adjustment for cutter, entry sensor and exit "
     "sensor."},
}};

// Takes the same y as the value beside it: one unit lower and 9 high, the label sits centred
// against the 11-unit field. At y 37 it covers 38 to 47, the field 37 to 48.
ui::ControlTemplate Label(int x, int y, int width, const char* text) {
  return {ControlKind::kStatic, ui::kStaticId, {x, y + 1, width, 9}, text, kVisible | style::kTextLeft};
}
ui::ControlTemplate Value(int id, int x, int y, int width) {
  return {ControlKind::kStatic, id, {x, y, width, 11}, "<INVALID>", kValue};
}

}  // namespace

ui::DialogTemplate FwPatchToolTemplate() {
  ui::DialogTemplate t;
  t.id = kMainTemplateId;
  t.width = 400;
  t.height = 346;
  t.caption = "TREVALO FIRMWARE PATCH TOOL";
  t.style |= style::kMinimizeBox | style::kAppWindow;
  t.controls = {
      {ControlKind::kGroupBox, ui::kStaticId, {7, 4, 386, 100}, "Printer", kVisible},
      Label(14, 16, 40, "Printer:"),
      {ControlKind::kComboBox, kPrinterCombo, {56, 15, 200, 120}, "",
       kVisible | style::kTabStop | style::kVScroll | style::kComboDropDownList},
      {ControlKind::kStatic, kConnectionStatus, {264, 15, 122, 12}, "DISCONNECTED",
       kVisible | style::kSunken | style::kTextCentre},
      Label(14, 37, 80, "Part number:"),
      Value(kPartNumber, 96, 37, 100),
      Label(14, 50, 80, "Serial number:"),
      Value(kSerialNumber, 96, 50, 100),
      Label(14, 63, 80, "Date of manufacture:"),
      Value(kManufacturingDate, 96, 63, 100),
      Label(14, 76, 80, "Configuration code:"),
      Value(kConfigurationCode, 96, 76, 100),
      Label(14, 89, 80, "Sensor code:"),
      Value(kSensorCode, 96, 89, 100),
      Label(200, 37, 94, "Feature code:"),
      Value(kFeatureCode, 296, 37, 90),
      Label(200, 50, 94, "Firmware part number:"),
      Value(kFirmwarePartNumber, 296, 50, 90),
      Label(200, 63, 94, "Firmware version:"),
      Value(kFirmwareVersion, 296, 63, 90),
      Label(200, 76, 94, "Firmware build date:"),
      Value(kFirmwareBuildDate, 296, 76, 90),
      Label(200, 89, 94, "Firmware patch code:"),
      Value(kFirmwarePatchCode, 296, 89, 90),
      {ControlKind::kGroupBox, ui::kStaticId, {7, 108, 386, 192}, "Firmware patches", kVisible},
  };
  // Each patch takes 30 units: a 10-unit box, then its explanation from y + 11 to y + 28. The
  // sixth starts at 270 and ends at 298, just inside the group box that ends at 300. A seventh
  // would need a taller group box and the buttons moved down.
  for (size_t i = 0; i < kPatchCount; ++i) {
    const int y = 120 + static_cast<int>(i) * 30;
    t.controls.push_back({ControlKind::kButton, kFirstPatchCheck + static_cast<int>(i), {14, y, 372, 10},
                          kPatches[i].label, kVisible | style::kTabStop | style::kAutoCheckBox});
    t.controls.push_back({ControlKind::kStatic, ui::kStaticId, {26, y + 11, 360, 17}, kPatches[i].explanation,
                          kVisible | style::kTextLeft});
  }
  const std::vector<ui::ControlTemplate> buttons = {
      {ControlKind::kButton, kSendButton, {7, 306, 190, 15}, "&Send Firmware Patch to Printer", kPush},
      {ControlKind::kButton, kLoadButton, {203, 306, 92, 15}, "Load from File", kPush},
      {ControlKind::kButton, kSaveButton, {301, 306, 92, 15}, "Save to File", kPush},
      {ControlKind::kButton, kPrintInfoButton, {7, 326, 92, 15}, "Print &Info", kPush},
      {ControlKind::kButton, kResetButton, {105, 326, 92, 15}, "Rese&t Printer", kPush},
      {ControlKind::kButton, ui::kIdCancel, {301, 326, 92, 15}, "E&xit", kPush},
  };
  t.controls.insert(t.controls.end(), buttons.begin(), buttons.end());
  return t;
}

// `__DATE__` is the day this source file was compiled, so a build that reuses its object file
// keeps the older date.
twl::frame::FrameValues FwPatchToolFrameValues() {
  twl::frame::FrameValues values;
  values.info_entry_text = "Info on TREVALO FIRMWARE PATCH TOOL ...";
  values.build_text = __DATE__;
  return values;
}

void AddFwPatchToolIcons() {
  // The initialiser of a static local runs once, so repeated calls don't add the icons again.
  static const bool added = [] {
    ui::ProgramResources().AddIcon(128, ui::Image::Filled(32, 32, ui::Rgb(40, 52, 76)));
    ui::ProgramResources().AddIcon(129, ui::Image::Filled(16, 16, ui::Rgb(231, 0, 24)));
    return true;
  }();
  (void)added;
}

// `watch_` takes its reader from the member because the parameter has already been moved from.
// Members are initialised in declaration order, so `environment_` has to be declared before
// `watch_`.
CTwl_FptDlgMain::CTwl_FptDlgMain(FwPatchToolEnvironment environment)
    : FramedMainDialog(FwPatchToolTemplate(), FwPatchToolFrameValues()),
      environment_(std::move(environment)),
      state_(StartState()),
      watch_(kConnectedLimitMs, environment_.information_reader) {}

bool CTwl_FptDlgMain::OnInitDialog() {
  FramedMainDialog::OnInitDialog();
  // Starts from fresh values again, so whatever the profile doesn't supply has its start value and
  // not one left from an earlier showing.
  state_ = StartState();
  if (environment_.application) LoadState(*environment_.application, state_);
  if (auto* combo = ItemAs<ui::ComboBox>(kPrinterCombo)) {
    const std::vector<std::string> printers =
        environment_.list_printers ? environment_.list_printers() : std::vector<std::string>();
    for (const std::string& printer : printers) combo->AddString(printer);
    const int stored = combo->FindStringExact(-1, PrinterName(state_));
    // Prefers the stored printer, then the first in the list. With an empty list nothing is
    // selected, and ReadBack then leaves the stored name alone.
    combo->SetCurSel(stored >= 0 ? stored : (combo->count() > 0 ? 0 : -1));
  }
  // The mask has to reach the boxes before ReadBack, which builds the mask from them; the other
  // way round, the unticked boxes would wipe the loaded mask. ReadBack in turn comes before the
  // poll, so that a fallback to the first printer is the one polled.
  ShowMask();
  ReadBack();
  watch_.Forget();
  watch_.Poll(PrinterName(state_));
  RefreshFields();
  SetTimer(kPollTimerId, kPollPeriodMs);
  return true;
}

// Copies the controls into `state_`. Without a selection the printer name stays, but a check box
// that doesn't exist counts as unticked and clears its patch.
void CTwl_FptDlgMain::ReadBack() {
  if (auto* combo = ItemAs<ui::ComboBox>(kPrinterCombo); combo && combo->cur_sel() >= 0) {
    SetPrinterName(state_, combo->ItemText(combo->cur_sel()));
  }
  std::array<bool, kPatchCount> boxes{};
  for (size_t i = 0; i < kPatchCount; ++i) {
    const auto* box = ItemAs<ui::Button>(kFirstPatchCheck + static_cast<int>(i));
    boxes[i] = box && box->check() != 0;
  }
  state_.firmware_patch_mask.set(MaskOfBoxes(boxes));
}

void CTwl_FptDlgMain::StoreToolState() {
  if (environment_.application) StoreState(*environment_.application, state_);
}

void CTwl_FptDlgMain::ShowMask() {
  const std::array<bool, kPatchCount> boxes = BoxesOfMask(state_.firmware_patch_mask.value());
  for (size_t i = 0; i < kPatchCount; ++i) {
    if (auto* box = ItemAs<ui::Button>(kFirstPatchCheck + static_cast<int>(i))) box->SetCheck(boxes[i] ? 1 : 0);
  }
}

// The table points into `texts`, a local that outlives the loop. A new field needs its id here and
// in the list in UpdateEnabling.
void CTwl_FptDlgMain::RefreshFields() {
  const info::InformationFieldTexts texts = watch_.texts();
  const std::array<std::pair<int, const std::string*>, 10> fields = {{
      {kPartNumber, &texts.part_number},
      {kSerialNumber, &texts.serial_number},
      {kManufacturingDate, &texts.manufacturing_date},
      {kConfigurationCode, &texts.configuration_code},
      {kSensorCode, &texts.sensor_code},
      {kFeatureCode, &texts.feature_code},
      {kFirmwarePartNumber, &texts.firmware_part_number},
      {kFirmwareVersion, &texts.firmware_version},
      {kFirmwareBuildDate, &texts.firmware_build_date},
      {kFirmwarePatchCode, &texts.firmware_patch_code},
  }};
  for (const auto& [id, text] : fields) SetItemText(id, *text);
  SetItemText(kConnectionStatus, watch_.connected() ? "CONNECTED" : "DISCONNECTED");
  UpdateEnabling();
}

// Two levels: being connected is enough for Print Info and Reset, while sending a patch and the
// printer fields also need the firmware code in `state_` to be at least kFirmwareCode.
void CTwl_FptDlgMain::UpdateEnabling() {
  const bool connected = watch_.connected();
  const bool usable = connected && state_.firmware_code.value() >= kFirmwareCode;
  for (int id : {kPartNumber, kSerialNumber, kManufacturingDate, kConfigurationCode, kSensorCode, kFeatureCode,
                 kFirmwarePartNumber, kFirmwareVersion, kFirmwareBuildDate, kFirmwarePatchCode}) {
    EnableItem(id, usable);
  }
  EnableItem(kConnectionStatus, connected);
  EnableItem(kSendButton, usable);
  EnableItem(kPrintInfoButton, connected);
  EnableItem(kResetButton, connected);
}

void CTwl_FptDlgMain::OnTimer(uint32_t timer_id) {
  if (timer_id != kPollTimerId) {
    FramedMainDialog::OnTimer(timer_id);
    return;
  }
  // The fields are redrawn only when Poll returns true, which spares a redraw on the other ticks.
  if (watch_.Poll(PrinterName(state_))) RefreshFields();
}

// The tool's own buttons count as handled even for notifications other than a click, so those
// don't reach the base class. Exit has no case here and goes to the base class.
bool CTwl_FptDlgMain::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  const bool clicked = code == ui::notify::kButtonClicked;
  switch (id) {
    case kPrinterCombo:
      if (code != ui::notify::kComboSelChange) return false;
      ReadBack();
      // Drops what was read from the previous printer, so its data isn't shown under the new name.
      // The next timer tick polls the new one, whose name ReadBack has just put into `state_`.
      watch_.Forget();
      RefreshFields();
      return true;
    case kSendButton:
      if (clicked) SendPatch();
      return true;
    case kLoadButton:
      if (clicked) LoadFromFile();
      return true;
    case kSaveButton:
      if (clicked) SaveToFile();
      return true;
    case kPrintInfoButton:
      if (clicked) {
        // RunJob takes the printer name from `state_`, so the controls are read first. Storing
        // before the job keeps the choice whatever the job's result.
        ReadBack();
        StoreToolState();
        RunJob(jobs::FwPatchToolPrintInfoJob());
      }
      return true;
    case kResetButton:
      if (clicked) {
        ReadBack();
        StoreToolState();
        RunJob(jobs::FwPatchToolResetJob());
      }
      return true;
    default:
      return FramedMainDialog::OnCommand(id, code, control);
  }
}

// Returns the job dialog's result, or 2 when the environment has no opener; SendPatch treats only
// 1 as success. The request and the name buffer are locals passed by pointer, so they must not be
// used after the call returns.
int CTwl_FptDlgMain::RunJob(const jobs::PrinterJob& job) {
  if (!environment_.opener) return 2;
  jobs::PrinterJobRequest request{&job, environment_.opener};
  std::string printer = PrinterName(state_);
  return Twl_Tb2_DioDoDialogIo(this, nullptr, &jobs::PrinterJobThread, printer.data(), &request, nullptr);
}

void CTwl_FptDlgMain::SendPatch() {
  ReadBack();
  const jobs::PrinterJob job = jobs::FwPatchToolSendPatchJob(state_.firmware_patch_mask.value());
  if (RunJob(job) == 1) {
    ShowMask();
    // Polls at once so that the printer's new patch code needn't wait for the timer. The result is
    // ignored because the fields are redrawn either way.
    watch_.Poll(PrinterName(state_));
    RefreshFields();
  }
}

void CTwl_FptDlgMain::LoadFromFile() {
  char path[sizeof state_.data_file_path];
  // Works on a copy, so a cancelled dialog leaves the stored path untouched. The array has the
  // size of the state's field, so a chosen path can't outgrow it.
  std::memcpy(path, state_.data_file_path, sizeof path);
  if (!Twl_Tb_Lfs_OpenFileName(this, path, sizeof path,
                               "SELECT TREVALO FIRMWARE PATCH TOOL DATA FILE TO LOAD FROM ...", kLoadFilter, 0)) {
    return;
  }
  // Guarantees a terminated string even if the name fills the whole buffer.
  path[sizeof path - 1] = '\0';
  SetDataFilePath(state_, path);
  // A file that is not a mask file leaves the boxes as they are.
  if (const std::optional<uint32_t> mask = ReadMaskFile(path)) state_.firmware_patch_mask.set(*mask);
  ShowMask();
  RefreshFields();
}

void CTwl_FptDlgMain::SaveToFile() {
  ReadBack();
  // Happens before the file dialog, so the ticks are kept in the profile even if the user cancels.
  // The path chosen below is stored by a later call, at the latest on closing.
  StoreToolState();
  char path[sizeof state_.data_file_path];
  std::memcpy(path, state_.data_file_path, sizeof path);
  if (!Twl_Tb_Lfs_OpenFileName(this, path, sizeof path,
                               "SELECT TREVALO FIRMWARE PATCH TOOL DATA FILE TO SAVE INTO ...", kSaveFilter, 1)) {
    return;
  }
  path[sizeof path - 1] = '\0';
  const std::string target = WithDataFileExtension(path);
  // Keeps the name with its extension, the one really written, so the next file dialog starts from
  // that file.
  SetDataFilePath(state_, target);
  WriteMaskFile(target, state_.firmware_patch_mask.value());
}

void CTwl_FptDlgMain::OnDestroy() {
  // Has to run while the check boxes still exist, because missing ones would be read as unticked
  // and an empty mask stored. The base class therefore gets its turn last.
  ReadBack();
  StoreToolState();
  FramedMainDialog::OnDestroy();
}

}  // namespace twl::fw_patch
