/*
 * Creates the main dialog and hands it pointers to the application and its opener, so both must
 * outlive the dialog; the information reader keeps its default.
 */
#include "Twl-FwPatchTool/fw_patch_tool_app.h"

#include "Twl-FwPatchTool/fw_patch_dialog.h"
#include "toolkit/tool_dialogs/tool_dialog_helpers.h"

namespace twl::fw_patch {

std::unique_ptr<platform::ui::Dialog> CTwl_FwPatchToolApp::CreateMainDialog() {
  AddFwPatchToolIcons();
  FwPatchToolEnvironment environment;
  environment.application = this;
  environment.opener = &opener_;
  environment.list_printers = tools::ProductLinePrinters;
  return std::make_unique<CTwl_FptDlgMain>(std::move(environment));
}

}  // namespace twl::fw_patch
