// Tool tips of dialog controls: the text a control shows while the mouse
// rests on it is asked of the control's dialog, when that dialog has its tool
// tips on, with a ToolTipTextRecord (message.h). The display backend calls
// this when the mouse enters a control; tests call it as a person's mouse
// would.
//
// Threads: on the control's own thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/window.h"

namespace platform::ui {

// The tip text of `tool` from its nearest dialog; nothing when that dialog
// has tool tips off, does not handle the request, or gives an empty text.
std::optional<std::string> ToolTipTextOf(Window& tool);

}  // namespace platform::ui
