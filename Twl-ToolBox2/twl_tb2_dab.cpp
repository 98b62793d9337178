/*
 * Packs the caller's texts into one record, runs the about box modally on it and reduces the
 * outcome to two codes, 1 for confirmed and 2 for everything else, lack of memory included.
 */
#include "Twl-ToolBox2/twl_tb2_dab.h"

#include <memory>
#include <new>

#include "Twl-ToolBox2/about_dialog.h"

extern "C" {

int Twl_Tb2_DabDoDialogAbout(platform::ui::Window* parent, void* module, const char* product_name,
                             const char* product_version, const char* module_name, const char* version_line,
                             const char* build_text, const char* copyright_holder, const char* author) {
  // Filled by position: the texts share one type, so a swapped pair would compile and show up on
  // the wrong lines.
  const twl::tb2::AboutTexts texts{module,     product_name, product_version,  module_name,
                                   version_line, build_text, copyright_holder, author};
  std::unique_ptr<Twl_Tb2DlgAbout> box(new (std::nothrow) Twl_Tb2DlgAbout(texts));
  if (!box) return 2;
  const int code = box->DoModal(parent);
  // A box that could not be shown counts as closed without a choice.
  return code == 1 ? 1 : 2;
}

}  // extern "C"
