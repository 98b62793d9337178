// The frame every dialog program of the package is built on: an application
// whose start opens one modal main dialog and whose end follows the dialog's
// closing, with the program's settings loaded before and saved after; a main
// dialog whose caption carries the program's release, version, beta letters
// and module date, whose system menu has an "Info on" entry that opens the
// second tool box's about box, and which draws the program's small icon
// while it is minimized. Each program gives only its own values.
//
// Threads: everything here runs on the program's user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/dialog.h"

namespace twl::frame {

// A program's own values (the QZ diagnostic tool's, for example: entry
// "Info on TZL DIAGNOSTIC TOOL ...", build text "Jul 12 2018", icons 128 and
// 129).
struct FrameValues {
  // Text of the system-menu entry; empty: no entry.
  std::string info_entry_text;
  uint32_t info_command_id = 0x10;
  // Passed to the about box as its build line.
  std::string build_text;
  // Icons of the program's resources (0: none).
  int large_icon_id = 128;
  int small_icon_id = 129;
};

// The caption suffix of a version: " - R8-V2.04 - 2018JUL02", with the beta
// letters and " BETA" behind the version of a beta build, and no second
// " - " without a module date.
struct VersionParts {
  std::optional<std::string> release;
  std::optional<std::string> version;
  bool beta = false;
  std::optional<std::string> beta_letters;
  std::optional<std::string> module_date;
};
std::string TitleSuffix(const VersionParts& parts);

// Extends `dialog`'s caption with the version of the running program; the
// caption stays as it is when the program's path or version block cannot be
// read. Called once, from OnInitDialog.
void ShowTitleWithVersion(platform::ui::Dialog& dialog);

// The main dialog of a dialog program. A program derives its own main dialog
// from it and calls FramedMainDialog::OnInitDialog first in its own.
class FramedMainDialog : public platform::ui::Dialog {
 public:
  FramedMainDialog(int template_id, FrameValues values,
                   const platform::ui::ResourceSet& resources = platform::ui::ProgramResources());
  FramedMainDialog(platform::ui::DialogTemplate dialog_template, FrameValues values);

  const FrameValues& frame_values() const { return values_; }
  // The icon shown while the dialog is dragged minimized: the small one.
  std::shared_ptr<const platform::ui::Image> OnQueryDragIcon() const { return small_icon_; }

 protected:
  // Sets both icons, the caption with the version, and the "Info on" entry.
  bool OnInitDialog() override;
  // The entry's command (its four lowest bits ignored) opens the about box;
  // every other command gets the default handling.
  void OnSysCommand(uint32_t command, int64_t parameter) override;
  // Minimized: the small icon centred in the client area; otherwise
  // OnPaintNormal.
  void OnPaint(platform::ui::DrawingSurface& surface) override;
  virtual void OnPaintNormal(platform::ui::DrawingSurface& surface) { (void)surface; }

 private:
  FrameValues values_;
  std::shared_ptr<const platform::ui::Image> large_icon_;
  std::shared_ptr<const platform::ui::Image> small_icon_;
};

// The application of a dialog program: InitInstance loads the settings,
// runs the main dialog modally, saves the settings after it has closed and
// returns false, so the program ends with its dialog.
class DialogProgram : public platform::ui::Application {
 public:
  bool InitInstance() override;

 protected:
  // The program's settings: defaults and stored values before the dialog,
  // stored values after it.
  virtual void LoadSettings() {}
  virtual void SaveSettings() {}
  virtual std::unique_ptr<platform::ui::Dialog> CreateMainDialog() = 0;
};

}  // namespace twl::frame
