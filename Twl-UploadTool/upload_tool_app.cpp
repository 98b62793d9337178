/*
 * Assembles the main dialog with its outside services; the dialog gets plain pointers to this
 * application and its printer link, so both must outlive it.
 */
#include "Twl-UploadTool/upload_tool_app.h"

#include "Twl-UploadTool/upload_dialog.h"
#include "toolkit/tool_dialogs/tool_dialog_helpers.h"

namespace twl::upload_tool {

std::unique_ptr<platform::ui::Dialog> CTwlUploadToolApp::CreateMainDialog() {
  AddUploadToolIcons();
  UploadToolEnvironment environment;
  environment.application = this;
  environment.opener = &opener_;
  environment.list_printers = tools::ProductLinePrinters;
  return std::make_unique<CTwlUt_DlgMain>(std::move(environment));
}

}  // namespace twl::upload_tool
