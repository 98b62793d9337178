/*
 * Registers the pictures before making the dialog, whose template and frame values name them by
 * id.
 */
#include "Twl-PrintMonInfo/pmi_application.h"

#include "Twl-PrintMonInfo/pmi_dialog.h"

namespace twl::pmi {

std::unique_ptr<platform::ui::Dialog> CTwl_PrintMonInfo::CreateMainDialog() {
  AddProgramPictures();
  return std::make_unique<CTwl_Pmi_DlgMain>();
}

}  // namespace twl::pmi
