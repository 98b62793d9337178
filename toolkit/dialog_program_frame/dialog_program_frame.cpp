/*
 * Runs a program as one modal dialog and dresses that dialog with the version, icons and about
 * entry. InitInstance loads the settings, has the derived program create the dialog, and blocks in
 * DoModal until it closes. While the dialog starts, OnInitDialog sets the icons, extends the
 * caption and appends the menu entry whose command OnSysCommand later recognises. The frame values
 * are held by the dialog and are read by all these steps.
 */
#include "toolkit/dialog_program_frame/dialog_program_frame.h"

#include "Twl-ToolBox2/module_version.h"
#include "Twl-ToolBox2/twl_tb2_dab.h"
#include "platform/ui/message.h"

namespace twl::frame {

std::string TitleSuffix(const VersionParts& parts) {
  std::string suffix = " - ";
  if (parts.release) suffix += "R" + *parts.release;
  if (parts.version) suffix += "-V" + *parts.version;
  if (parts.beta) {
    // The letters follow the version without a separator, so version "2.04" with letters "a" gives
    // "-V2.04a BETA".
    if (parts.beta_letters) suffix += *parts.beta_letters;
    suffix += " BETA";
  }
  if (parts.module_date) suffix += " - " + *parts.module_date;
  return suffix;
}

void ShowTitleWithVersion(platform::ui::Dialog& dialog) {
  // The suffix is appended to whatever the caption holds now, so a second call would show the
  // version twice.
  const std::string caption = dialog.text();
  const std::string path = platform::ui::RunningProgramPath();
  if (path.empty()) return;
  const std::optional<twl::tb2::ModuleVersionTexts> record = twl::tb2::ReadModuleVersionTexts(path);
  if (!record) return;
  VersionParts parts;
  parts.release = record->release;
  parts.version = record->version;
  parts.beta = record->beta;
  if (!record->beta_letters.empty()) parts.beta_letters = record->beta_letters;
  parts.module_date = record->module_date;
  dialog.SetText(caption + TitleSuffix(parts));
}

// The icon lookups read values_, not the moved-from parameter; this works because values_ is
// declared before both icons and is therefore initialised first.
FramedMainDialog::FramedMainDialog(int template_id, FrameValues values, const platform::ui::ResourceSet& resources)
    : Dialog(template_id, resources),
      values_(std::move(values)),
      large_icon_(values_.large_icon_id ? resources.FindIcon(values_.large_icon_id) : nullptr),
      small_icon_(values_.small_icon_id ? resources.FindIcon(values_.small_icon_id) : nullptr) {}

FramedMainDialog::FramedMainDialog(platform::ui::DialogTemplate dialog_template, FrameValues values)
    : Dialog(std::move(dialog_template)),
      values_(std::move(values)),
      large_icon_(values_.large_icon_id ? platform::ui::ProgramResources().FindIcon(values_.large_icon_id) : nullptr),
      small_icon_(values_.small_icon_id ? platform::ui::ProgramResources().FindIcon(values_.small_icon_id)
                                        : nullptr) {}

bool FramedMainDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  SetIcon(large_icon_, true);
  SetIcon(small_icon_, false);
  ShowTitleWithVersion(*this);
  if (platform::ui::Menu* menu = SystemMenu(); menu && !values_.info_entry_text.empty()) {
    menu->AppendSeparator();
    menu->AppendString(values_.info_command_id, values_.info_entry_text);
  }
  return true;
}

void FramedMainDialog::OnSysCommand(uint32_t command, int64_t parameter) {
  // Clearing the low four bits turns 0x13 into 0x10, which matches the default id. An
  // info_command_id with one of those bits set would never match.
  if ((command & 0xFFF0u) == values_.info_command_id) {
    Twl_Tb2_DabDoDialogAbout(this, nullptr, nullptr, nullptr, nullptr, nullptr, values_.build_text.c_str(), nullptr,
                             nullptr);
    return;
  }
  Dialog::OnSysCommand(command, parameter);
}

void FramedMainDialog::OnPaint(platform::ui::DrawingSurface& surface) {
  if (!minimized()) {
    OnPaintNormal(surface);
    return;
  }
  Send(platform::ui::msg::kEraseIconBackground, 0, reinterpret_cast<int64_t>(&surface));
  const platform::ui::Size icon = platform::ui::SystemIconSize();
  const platform::ui::Rect client = ClientRect();
  surface.DrawIcon({(client.width() - icon.width + 1) / 2, (client.height() - icon.height + 1) / 2}, small_icon_);
}

bool DialogProgram::InitInstance() {
  // The system's common controls and COM need no start here.
  LoadSettings();
  std::unique_ptr<platform::ui::Dialog> dialog = CreateMainDialog();
  if (dialog) {
    set_main_window(dialog.get());
    dialog->DoModal(nullptr);
    // Saving comes while the dialog object still exists, so an override may still take values from
    // it; the main window pointer is cleared before the object is destroyed.
    SaveSettings();
    set_main_window(nullptr);
    dialog.reset();
  }
  return false;
}

}  // namespace twl::frame
