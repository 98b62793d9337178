/*
 * Shows the main setup window and opens a modal dialog for each of its four action buttons,
 * handing it the procedures to run. The title and the version label are built from the version
 * record of the running program's file; when that cannot be read, both show only their fixed
 * heads. Skins are attached to the controls when the dialog is initialised and detached when the
 * window is destroyed, which the destructor brings about while the skin set still exists.
 */
#include "Twl-SetupWindow/setup_dialog_main.h"

#include <new>

#include "Twl-SetupWindow/setup_dialog_resources.h"
#include "common/version_record.h"
#include "platform/ui/application.h"

namespace twl::setup {
namespace ui = platform::ui;

namespace {

constexpr const char* kSetupCaption = "TREVALO DRIVER SETUP";
constexpr const char* kVersionLabelHead = "DRIVER VERSION\n";
// The tool-tip requests the dialog answers come from controls of these ids.
constexpr int kLastToolId = 40000;

// "R8-V2.04", with the beta letters and " BETA" for a beta.
std::string ReleaseParts(const SetupVersion& v) {
  std::string text;
  if (!v.release.empty()) text += "R" + v.release;
  if (!v.version.empty()) text += "-V" + v.version;
  if (v.beta) text += v.beta_letters + " BETA";
  return text;
}

}  // namespace

// An empty path, a missing record and an allocation failure all give no value, which the title and
// the label treat as an unknown version. Other exceptions pass through.
std::optional<SetupVersion> ReadSetupVersion(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  std::unique_ptr<VersionRecord> record;
  try {
    record = ReadVersionRecord(path);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!record) return std::nullopt;
  SetupVersion v;
  v.release = record->release_text;
  v.version = record->version_text;
  v.beta = record->beta_flag != 0;
  v.beta_letters = record->beta_letters;
  // A null result leaves the date empty, and the title and the label then drop it together with
  // its separator.
  if (const char* date = FindVersionString(*record, "ModuleDate")) v.module_date = date;
  return v;
}

std::string SetupTitle(const std::optional<SetupVersion>& version) {
  std::string caption = kSetupCaption;
  if (!version) return caption;
  caption += " - " + ReleaseParts(*version);
  if (!version->module_date.empty()) caption += " - " + version->module_date;
  return caption;
}

// The head ends in a line break, so release 8 and version 2.04 without a date give "DRIVER
// VERSION" with "R8-V2.04" below it.
std::string VersionLabelText(const std::optional<SetupVersion>& version) {
  std::string label = kVersionLabelHead;
  if (!version) return label;
  label += ReleaseParts(*version);
  if (!version->module_date.empty()) label += "\n" + version->module_date;
  return label;
}

std::optional<std::string_view> MainDialogToolTip(int control_id) {
  switch (control_id) {
    case kRemoveButton:
      return "By selecting this button,\n this tool will uninstall all tRevalo driver files within windows  XP/7/8";
    case kInstallM24Button:
      return "By selecting this button,\n this tool will install tRevalo M24 driver files within windows XP/7/8";
    case kUpdateButton:
      return "By selecting this button,\n this tool will update all installed tRevalo driver files within windows  "
             "XP/7/8";
    case kInstallM37Button:
      return "By selecting this button,\n this tool will install tRevalo M37 driver files within windows  XP/7/8";
    default:
      return std::nullopt;
  }
}

CTwl_SetupWindow_DlgMain::CTwl_SetupWindow_DlgMain(SetupProcedures& procedures, std::filesystem::path program_file)
    : Dialog(kMainDialogTemplate, SetupResources()),
      procedures_(procedures),
      program_file_(std::move(program_file)),
      large_icon_(SetupResources().FindIcon(kLargeIcon)),
      small_icon_(SetupResources().FindIcon(kSmallIcon)) {}

// The skins go with the window, before the set that owns them.
CTwl_SetupWindow_DlgMain::~CTwl_SetupWindow_DlgMain() { DestroyWindow(); }

void CTwl_SetupWindow_DlgMain::ShowSetupTitle() { SetText(SetupTitle(ReadSetupVersion(program_file_))); }

bool CTwl_SetupWindow_DlgMain::OnInitDialog() {
  Dialog::OnInitDialog();
  EnableToolTips(true);
  ShowSetupTitle();
  SetIcon(large_icon_, true);
  SetIcon(small_icon_, false);
  SetItemText(kVersionLabel, VersionLabelText(ReadSetupVersion(program_file_)));
  skins_.AddStatic(Item(kVersionLabel), skin_style::kRight | skin_style::kGrey);
  // The label above and each id skinned here must also stand in the list of OnDestroy, which
  // detaches the same six controls.
  for (int id : {kInstallM24Button, kInstallM37Button, kRemoveButton, kUpdateButton, kExitButton}) {
    skins_.AddButton(Item(id));
  }
  return true;
}

bool CTwl_SetupWindow_DlgMain::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  if (code != ui::notify::kButtonClicked) return Dialog::OnCommand(id, code, control);
  switch (id) {
    case kInstallM24Button:
    case kInstallM37Button: {
      // Both install buttons share this branch, and the id picks the model. The dialog lives on
      // the stack, so DoModal has to return before the handler ends.
      CTwl_PtDlgInstall dialog(procedures_, id == kInstallM24Button ? kModelM24 : kModelM37);
      dialog.DoModal(this);
      return true;
    }
    case kUpdateButton: {
      CTwl_PtDlgReInstall dialog(procedures_);
      dialog.DoModal(this);
      return true;
    }
    case kRemoveButton: {
      CTwl_PtDlgUninstall dialog(procedures_);
      dialog.DoModal(this);
      return true;
    }
    case kExitButton:
      OnOK();
      return true;
    default:
      return Dialog::OnCommand(id, code, control);
  }
}

bool CTwl_SetupWindow_DlgMain::OnNotify(int id, ui::NotifyHeader& header, int64_t& result) {
  if (header.code != ui::nm::kToolTipText) return Dialog::OnNotify(id, header, result);
  // The cast relies on the code check above: only a tool-tip request has the larger record behind
  // its header.
  auto& request = reinterpret_cast<ui::ToolTipTextRecord&>(header);
  if (!request.tool_is_window) return false;
  const ui::Window* tool = ui::FromHandle(request.tool);
  if (tool && tool->id() >= 0 && tool->id() <= kLastToolId) {
    if (const auto tip = MainDialogToolTip(tool->id())) request.text = std::string(*tip);
  }
  // Also reached for a control without a tip: the request counts as answered and its text stays as
  // it was.
  result = 1;
  return true;
}

void CTwl_SetupWindow_DlgMain::OnPaint(ui::DrawingSurface& surface) {
  if (!minimized() || !small_icon_) return;
  const ui::Rect client = ClientRect();
  // The added 1 rounds an odd remainder up: a client width of 37 with an icon 16 wide gives (37 -
  // 16 + 1) / 2 = 11, and a width of 36 gives 10.
  surface.DrawIcon({client.left + (client.width() - small_icon_->width + 1) / 2,
                    client.top + (client.height() - small_icon_->height + 1) / 2},
                   small_icon_);
}

void CTwl_SetupWindow_DlgMain::OnDestroy() {
  for (int id : {kVersionLabel, kInstallM24Button, kInstallM37Button, kRemoveButton, kUpdateButton, kExitButton}) {
    skins_.Detach(Item(id));
  }
}

// Returns only once the main dialog has closed; the procedures must stay alive until then.
int RunSetupDialog(SetupProcedures& procedures) {
  CTwl_SetupWindow_DlgMain dialog(procedures, ui::RunningProgramPath());
  return dialog.DoModal(nullptr);
}

}  // namespace twl::setup
