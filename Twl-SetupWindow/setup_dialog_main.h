// The setup program's main dialog (dialog mode): the welcome picture, the
// version label and five skinned buttons. Each procedure button runs its
// procedure in a modal progress dialog over the main dialog; Exit (or Esc)
// ends it. The caption and the version label come from the program's own
// version block.
//
// Threads: the dialog lives on the program's user-interface thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Twl-SetupWindow/setup_dialog_progress.h"
#include "Twl-SetupWindow/skin_controls.h"
#include "platform/ui/dialog.h"

namespace twl::setup {

// The parts of a version record the dialog shows; an empty text is absent.
struct SetupVersion {
  std::string release;
  std::string version;
  bool beta = false;
  std::string beta_letters;
  std::string module_date;
};

// The version of the program file at `path`; nothing when it cannot be read
// or carries no usable version block.
std::optional<SetupVersion> ReadSetupVersion(const std::filesystem::path& path);

// `ShowSetupTitle`'s caption: "TREVALO DRIVER SETUP", with a version
// " - R8-V2.04" (beta letters and " BETA" for a beta) and " - " and the
// module date when there is one.
std::string SetupTitle(const std::optional<SetupVersion>& version);
// The text of the version label: "DRIVER VERSION\n", with a version its
// release text and "\n" and the module date when there is one.
std::string VersionLabelText(const std::optional<SetupVersion>& version);
// The tool tip of a main dialog's control, or nothing for a control without one.
std::optional<std::string_view> MainDialogToolTip(int control_id);

class CTwl_SetupWindow_DlgMain final : public platform::ui::Dialog {
 public:
  // `program_file` is the file whose version block the caption and the label
  // show (normally the running program).
  CTwl_SetupWindow_DlgMain(SetupProcedures& procedures, std::filesystem::path program_file);
  ~CTwl_SetupWindow_DlgMain() override;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  bool OnNotify(int id, platform::ui::NotifyHeader& header, int64_t& result) override;
  void OnPaint(platform::ui::DrawingSurface& surface) override;
  void OnDestroy() override;

 private:
  void ShowSetupTitle();

  SetupProcedures& procedures_;
  std::filesystem::path program_file_;
  std::shared_ptr<const platform::ui::Image> large_icon_;
  std::shared_ptr<const platform::ui::Image> small_icon_;
  DialogSkins skins_;
};

// Runs the main dialog modally until Exit or Esc. Returns its end code.
int RunSetupDialog(SetupProcedures& procedures);

}  // namespace twl::setup
