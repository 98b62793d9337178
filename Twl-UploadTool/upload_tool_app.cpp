#include "Twl-UploadTool/upload_tool_app.h"

#include "Twl-UploadTool/upload_dialog.h"
#include "common/tool_channel/printer_list.h"

namespace twl::upload_tool {

std::unique_ptr<platform::ui::Dialog> CTwlUploadToolApp::CreateMainDialog() {
  AddUploadToolIcons();
  UploadToolEnvironment environment;
  environment.application = this;
  environment.opener = &opener_;
  environment.list_printers = tools::EnumeratePrinters;
  return std::make_unique<CTwlUt_DlgMain>(std::move(environment));
}

}  // namespace twl::upload_tool
