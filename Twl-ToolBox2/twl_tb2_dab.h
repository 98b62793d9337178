// The about box of the dialog tools (`Dab`): product, module, version, build,
// copyright and author lines of a module, each either the caller's text or
// read from the module's version block.
//
// Threads: call on a user-interface thread; the box runs modally there.
#pragma once

#include "common/export.h"

namespace platform::ui {
class Window;
}

extern "C" {

// Shows the about box modally over `parent` (may be null) and returns its end
// code: 1 after CLOSE or Enter, 2 after Esc or the close box, 2 when the box
// cannot be made. `module` is a handle of a loaded module whose version block
// is shown (null: the running program). Every text may be null, in which case
// the module's version block or a default fills the line; texts are shown as
// they are (code page 1252, no format characters interpreted). The build text
// comes from the caller only. The texts must stay valid until the call returns.
TWL_EXPORT int Twl_Tb2_DabDoDialogAbout(platform::ui::Window* parent, void* module, const char* product_name,
                                        const char* product_version, const char* module_name,
                                        const char* version_line, const char* build_text,
                                        const char* copyright_holder, const char* author);

}  // extern "C"
