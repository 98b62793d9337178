/*
 * Registers the tool's pictures, then makes its main dialog, whose template refers to a picture by
 * id.
 */
#include "Twl-PrintMonPluginTest/pmpt_application.h"

#include "Twl-PrintMonPluginTest/pmpt_dialog.h"

namespace twl::pmpt {

std::unique_ptr<platform::ui::Dialog> CTwl_PrintMonPlugin::CreateMainDialog() {
  AddProgramPictures();
  return std::make_unique<CTwl_Pmpt_DlgMain>();
}

}  // namespace twl::pmpt
