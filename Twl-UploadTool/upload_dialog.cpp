/*
 * Builds the tool's main window and keeps it in step with the chosen file and printer. A timer
 * polls the printer's information answer, and Refresh turns that answer and the file into texts
 * and enabled buttons. What is kept between runs lives in state_, which ReadBack fills from the
 * controls before a handler uses or stores it. Upload and reset run as worker jobs with a progress
 * dialog, while the information printout is written directly on the calling thread. On opening,
 * the state must be loaded before the controls are filled, because filling the printer list reads
 * them back.
 */
#include "Twl-UploadTool/upload_dialog.h"

#include <array>
#include <cstring>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "Twl-ToolBox2/twl_tb2_lfs.h"
#include "Twl-UploadTool/upload_file_view.h"
#include "Twl-UploadTool/upload_worker.h"
#include "toolkit/printer_jobs/printer_job.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"

namespace twl::upload_tool {
namespace {

namespace ui = platform::ui;
namespace style = platform::ui::style;
using ui::ControlKind;

constexpr uint32_t kVisible = style::kVisible;
constexpr uint32_t kPush = kVisible | style::kTabStop | style::kPushButton;
constexpr uint32_t kValue = kVisible | style::kSunken | style::kTextLeft;

const std::vector<uint8_t> kInformationPrintout = {0x1B, 0xF2, 0x01, 0x00};
const std::vector<uint8_t> kEndOfPrint = {0x1B, 0xF0, 0x06, 0x01, 0x02};
// Both limits are spent on the calling thread by PrintInformationDirectly: up to 5 s for opening
// and 1 s for each of two writes, during which the window does not react.
constexpr uint32_t kOpenTimeoutMs = 5000;
constexpr uint32_t kPrintInfoWriteMs = 1000;

// The upload file dialog's filter: the tools' upload files, then anything.
constexpr char kUploadFilter[] = "Twl-UploadFile (*.Tw*Bin)\0*.Tw*Bin\0All(*.*)\0*.*\0";

// One unit lower and two units less high than a value, which centres it beside the field: at y =
// 37 the label spans 38 to 47 and the value 37 to 48.
ui::ControlTemplate Label(int x, int y, int width, const char* text) {
  return {ControlKind::kStatic, ui::kStaticId, {x, y + 1, width, 9}, text, kVisible | style::kTextLeft};
}
// Starts as <INVALID>, the same text that an unreadable file gives, until Refresh writes the first
// real value.
ui::ControlTemplate Value(int id, int x, int y, int width) {
  return {ControlKind::kStatic, id, {x, y, width, 11}, "<INVALID>", kValue};
}

}  // namespace

ui::DialogTemplate UploadToolTemplate() {
  ui::DialogTemplate t;
  t.id = kMainTemplateId;
  t.width = 400;
  t.height = 318;
  // Only the beginning of the caption seen on screen, where " - R" and more follows it.
  t.caption = "TREVALO UPLOAD TOOL";
  t.style |= style::kMinimizeBox | style::kAppWindow;
  // Refresh finds the fields by the ids given here. A new printer field needs a row here and one
  // in the table in Refresh.
  t.controls = {
      {ControlKind::kGroupBox, ui::kStaticId, {7, 4, 386, 114}, "Printer", kVisible},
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
      Label(200, 37, 94, "Firmware part number:"),
      Value(kFirmwarePartNumber, 296, 37, 90),
      Label(200, 50, 94, "Firmware version:"),
      Value(kFirmwareVersion, 296, 50, 90),
      Label(200, 63, 94, "Firmware build date:"),
      Value(kFirmwareBuildDate, 296, 63, 90),
      Label(200, 76, 94, "Firmware patch code:"),
      Value(kFirmwarePatchCode, 296, 76, 90),
      {ControlKind::kButton, kPrintInfoButton, {204, 100, 88, 14}, "Print &Info", kPush},
      {ControlKind::kButton, kResetButton, {298, 100, 88, 14}, "Rese&t Printer", kPush},

      {ControlKind::kGroupBox, ui::kStaticId, {7, 122, 386, 172}, "Upload file", kVisible},
      {ControlKind::kButton, kUploadFileButton, {14, 134, 372, 26}, "UPLOAD FILE", kPush | style::kMultiLine},
      Label(14, 166, 54, "Status:"),
      Value(kFileStatus, 70, 166, 316),
      Label(14, 179, 54, "Contents:"),
      Value(kFileContents, 70, 179, 316),
      Label(14, 192, 54, "Generated:"),
      Value(kFileGenerated, 70, 192, 316),
      Label(14, 205, 54, "Information:"),
      {ControlKind::kStatic, kFileInfo, {70, 205, 316, 58}, "<INVALID>", kValue},
      {ControlKind::kButton, kHandshakeFreeCheck, {14, 264, 372, 16},
       "Secure handshake-free upload (slow upload; also required for upload onto early firmware versions "
       "V1.00a-V1.00d)",
       kVisible | style::kTabStop | style::kAutoCheckBox | style::kMultiLine},
      {ControlKind::kButton, kResetAfterUploadCheck, {14, 281, 372, 10},
       "Reset printer after upload (changes only become effective after reset)",
       kVisible | style::kTabStop | style::kAutoCheckBox},

      {ControlKind::kButton, kUploadButton, {7, 299, 300, 15}, "UPLOAD TO PRINTER", kPush},
      {ControlKind::kButton, ui::kIdCancel, {313, 299, 80, 15}, "E&xit", kPush},
  };
  return t;
}

twl::frame::FrameValues UploadToolFrameValues() {
  twl::frame::FrameValues values;
  values.info_entry_text = "Info on TREVALO UPLOAD TOOL ...";
  // The day this source file was compiled; building only other files again leaves it unchanged.
  values.build_text = __DATE__;
  return values;
}

void AddUploadToolIcons() {
  // A local static is initialised once, so repeated calls, as from several tests in one process,
  // add the icons a single time.
  static const bool added = [] {
    ui::ProgramResources().AddIcon(128, ui::Image::Filled(32, 32, ui::Rgb(40, 52, 76)));
    ui::ProgramResources().AddIcon(129, ui::Image::Filled(16, 16, ui::Rgb(231, 0, 24)));
    return true;
  }();
  (void)added;
}

// Returns true only if the channel opened, both commands were written in full and the channel
// closed without error.
bool PrintInformationDirectly(link::PrinterLink& opener, const std::string& printer) {
  std::unique_ptr<link::PrinterChannel> channel = opener.Open(printer, kOpenTimeoutMs);
  if (!channel) return false;
  // The end of print is sent only after a complete first command; a short write skips it.
  const bool printed = channel->Write(kInformationPrintout, kPrintInfoWriteMs) == kInformationPrintout.size() &&
                       channel->Write(kEndOfPrint, kPrintInfoWriteMs) == kEndOfPrint.size();
  // Close stands first so that it runs even when printing failed. With the operands swapped, a
  // failed write would skip it.
  return channel->Close() && printed;
}

// The parameter is moved from, so watch_ takes its reader from the member. This relies on
// environment_ being declared before watch_ in the class.
CTwlUt_DlgMain::CTwlUt_DlgMain(UploadToolEnvironment environment)
    : FramedMainDialog(UploadToolTemplate(), UploadToolFrameValues()),
      environment_(std::move(environment)),
      state_(StartState()),
      watch_(kConnectedLimitMs, environment_.information_reader) {}

bool CTwlUt_DlgMain::OnInitDialog() {
  FramedMainDialog::OnInitDialog();
  // Back to the defaults first, which then stand if there is no application or the stored state is
  // refused.
  state_ = StartState();
  // Taken before the first Refresh, which overwrites the button. This text is the base for each
  // later SELECT or SELECTED wording.
  upload_button_text_ = ItemText(kUploadFileButton);
  SetTimer(kPollTimerId, kPollPeriodMs);
  if (environment_.application) LoadState(*environment_.application, state_);
  loaded_file_ = LoadUploadFile(UploadPath(state_));
  // Both boxes must be set before FillPrinterCombo, which ends in ReadBack: boxes still unticked
  // would overwrite the loaded choices with 0.
  if (auto* box = ItemAs<ui::Button>(kHandshakeFreeCheck)) box->SetCheck(state_.handshake_free ? 1 : 0);
  if (auto* box = ItemAs<ui::Button>(kResetAfterUploadCheck)) box->SetCheck(state_.reset_after_upload ? 1 : 0);
  FillPrinterCombo();
  // Polled once before the first drawing, so an answer that is already there shows at once and not
  // only after the first timer tick.
  watch_.Poll(PrinterName(state_));
  Refresh();
  return true;
}

void CTwlUt_DlgMain::FillPrinterCombo() {
  auto* combo = ItemAs<ui::ComboBox>(kPrinterCombo);
  if (!combo) return;
  combo->ResetContent();
  const std::vector<std::string> printers =
      environment_.list_printers ? environment_.list_printers() : std::vector<std::string>();
  for (const std::string& printer : printers) combo->AddString(printer);
  const int stored = combo->FindStringExact(-1, PrinterName(state_));
  // The kept printer if it is still listed, else the first one, else no selection for an empty
  // list. In the last case ReadBack leaves the kept name alone, so it is not lost while no printer
  // is listed.
  combo->SetCurSel(stored >= 0 ? stored : (combo->count() > 0 ? 0 : -1));
  ReadBack();
}

// Copies the controls into state_. A missing control or an empty selection leaves its value as it
// was.
void CTwlUt_DlgMain::ReadBack() {
  if (auto* combo = ItemAs<ui::ComboBox>(kPrinterCombo); combo && combo->cur_sel() >= 0) {
    SetPrinterName(state_, combo->ItemText(combo->cur_sel()));
  }
  if (auto* box = ItemAs<ui::Button>(kHandshakeFreeCheck)) state_.handshake_free = box->check() ? 1 : 0;
  if (auto* box = ItemAs<ui::Button>(kResetAfterUploadCheck)) state_.reset_after_upload = box->check() ? 1 : 0;
  state_.firmware_code.set(kFirmwareCode);
}

void CTwlUt_DlgMain::StoreToolState() {
  if (environment_.application) StoreState(*environment_.application, state_);
}

void CTwlUt_DlgMain::Refresh() {
  // The file is checked anew each time: it may have changed on disk.
  loaded_file_ = LoadUploadFile(UploadPath(state_));
  const UploadFileFields file = FileFields(loaded_file_);
  SetItemText(kUploadFileButton, UploadButtonText(upload_button_text_, UploadPath(state_)));
  SetItemText(kFileStatus, file.status);
  SetItemText(kFileContents, file.contents);
  SetItemText(kFileGenerated, file.generated);
  SetItemText(kFileInfo, file.info);

  const bool connected = watch_.connected();
  // A copy, and the table below points into it, so it must live until the loop is done.
  const info::InformationFieldTexts texts = watch_.texts();
  // The count of 9 must match the rows: with fewer rows the remaining text pointers would be null
  // and the loop would read through them.
  const std::array<std::pair<int, const std::string*>, 9> fields = {{
      {kPartNumber, &texts.part_number},
      {kSerialNumber, &texts.serial_number},
      {kManufacturingDate, &texts.manufacturing_date},
      {kConfigurationCode, &texts.configuration_code},
      {kSensorCode, &texts.sensor_code},
      {kFirmwarePartNumber, &texts.firmware_part_number},
      {kFirmwareVersion, &texts.firmware_version},
      {kFirmwareBuildDate, &texts.firmware_build_date},
      {kFirmwarePatchCode, &texts.firmware_patch_code},
  }};
  for (const auto& [id, text] : fields) {
    SetItemText(id, *text);
    EnableItem(id, connected);
  }
  SetItemText(kConnectionStatus, connected ? "CONNECTED" : "DISCONNECTED");
  EnableItem(kConnectionStatus, connected);
  // The upload needs both a printer that answers and a valid file; the other two buttons need only
  // the printer.
  EnableItem(kUploadButton, connected && file.valid);
  EnableItem(kPrintInfoButton, connected);
  EnableItem(kResetButton, connected);
}

void CTwlUt_DlgMain::OnTimer(uint32_t timer_id) {
  if (timer_id != kPollTimerId) {
    FramedMainDialog::OnTimer(timer_id);
    return;
  }
  // Refresh reads the file from disk, so it runs only when Poll reports true and not at each tick.
  if (watch_.Poll(PrinterName(state_))) Refresh();
}

bool CTwlUt_DlgMain::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  switch (id) {
    case kPrinterCombo:
      if (code != ui::notify::kComboSelChange) return false;
      ReadBack();
      // Drops the former printer's answer before drawing. Otherwise its values would stand beside
      // the new name until the limit ran out.
      watch_.Forget();
      Refresh();
      return true;
    case kUploadFileButton:
      if (code == ui::notify::kButtonClicked) SelectUploadFile();
      return true;
    case kUploadButton:
      if (code == ui::notify::kButtonClicked) UploadToPrinter();
      return true;
    case kPrintInfoButton:
      if (code == ui::notify::kButtonClicked) PrintInformation();
      return true;
    case kResetButton:
      if (code == ui::notify::kButtonClicked) ResetPrinter();
      return true;
    default:
      return FramedMainDialog::OnCommand(id, code, control);
  }
}

void CTwlUt_DlgMain::SelectUploadFile() {
  ReadBack();
  char path[kUploadPathBytes];
  // The dialog starts from the path chosen so far. The buffer has the size of the kept field, so a
  // chosen path is limited to that length.
  std::memcpy(path, state_.upload_path, sizeof path);
  // Without a choice the function leaves here, and the earlier file stays selected.
  if (!Twl_Tb2_LfsOpenFileName(this, path, sizeof path, "SELECT TREVALO UPLOAD FILE ...", kUploadFilter, 0)) return;
  // Guarantees an end for the text even if the path filled the whole buffer.
  path[sizeof path - 1] = '\0';
  SetUploadPath(state_, path);
  Refresh();
}

void CTwlUt_DlgMain::UploadToPrinter() {
  ReadBack();
  StoreToolState();
  // Reads the file again, so the check below judges it as it is now and not as it was when the
  // button was enabled.
  Refresh();
  if (!FileFields(loaded_file_).valid || !environment_.opener) return;
  UploadRequest request;
  request.path = UploadPath(state_);
  request.handshake_free = state_.handshake_free != 0;
  request.reset_after_upload = state_.reset_after_upload != 0;
  request.opener = environment_.opener;
  request.pause = environment_.pause;
  std::string printer = PrinterName(state_);
  // The worker gets pointers to the local request and printer name, so this call must not return
  // before the worker is done with them.
  Twl_Tb2_DioDoDialogIo(this, nullptr, &UploadFileThread, printer.data(), &request, nullptr);
  Refresh();
}

void CTwlUt_DlgMain::PrintInformation() {
  ReadBack();
  StoreToolState();
  if (environment_.opener) PrintInformationDirectly(*environment_.opener, PrinterName(state_));
}

// Needs no file and so has no check of one. The request holds the job's description and the
// opener, and PrinterJobThread carries out its steps.
void CTwlUt_DlgMain::ResetPrinter() {
  ReadBack();
  StoreToolState();
  if (!environment_.opener) return;
  jobs::PrinterJobRequest request{&jobs::UploadToolResetJob(), environment_.opener};
  std::string printer = PrinterName(state_);
  Twl_Tb2_DioDoDialogIo(this, nullptr, &jobs::PrinterJobThread, printer.data(), &request, nullptr);
}

void CTwlUt_DlgMain::OnDestroy() {
  // Before the base class, while the controls can still be read; this stores changes that no
  // button press has stored yet.
  ReadBack();
  StoreToolState();
  FramedMainDialog::OnDestroy();
}

}  // namespace twl::upload_tool
