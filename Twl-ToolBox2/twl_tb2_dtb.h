// Tab pages of the dialog tools (`Dtb`): a modeless child dialog made from one
// of the calling program's templates, with no logic of its own. Every command
// of its controls and every horizontal scroll message of its trackbars goes to
// the page's top-level window, so a tool's main dialog handles the controls of
// all its pages in one place; a main dialog recognises a page's trackbar by
// comparing the control it receives with its own lookup of that control on
// the page.
//
// Threads: on the user-interface thread of the parent.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "platform/ui/dialog.h"

// The page: a dialog of the program's resources, shown and hidden by its
// owner. Use it as a platform::ui::Dialog; free it with
// Twl_Tb2_DtbDestroyTabDlg.
class CTwl_Tb2TabDialog : public platform::ui::Dialog {
 public:
  explicit CTwl_Tb2TabDialog(int template_id);
  ~CTwl_Tb2TabDialog() override;

 protected:
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  void OnHScroll(platform::ui::ScrollCode code, int position, platform::ui::Window* control) override;
};

extern "C" {

// Makes the page and its window at once, as a modeless child of `parent`
// from template `template_id` of the running program's resources. Returns
// the page whether or not its window could be made (a missing template gives
// a page without a window); null only when no memory is left. The page is
// visible only when its template says so.
TWL_EXPORT CTwl_Tb2TabDialog* Twl_Tb2_DtbCreateTabDlg(platform::ui::Window* parent, int template_id);

// Destroys the page's window and frees the page; null is ignored.
TWL_EXPORT void Twl_Tb2_DtbDestroyTabDlg(CTwl_Tb2TabDialog* page);

}  // extern "C"
