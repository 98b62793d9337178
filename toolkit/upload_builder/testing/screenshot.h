// Test support for the builders' screenshot tests: a dialog made modelessly
// on the wx display, left to draw, and saved where TWL_UI_SCREENSHOT says (or
// under `default_name`) for a person to look at. Main thread only.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace twl::builder::testing {

// True when a display is there and the wx backend is installed; call first.
bool StartDisplay();

// Lets the display draw `dialog` (made and shown by the caller), saves its
// screenshot and checks that it shows more than a blank window would.
// Reports failures through GoogleTest; returns the path written.
std::string SaveAndCheckScreenshot(const platform::ui::Dialog& dialog, const std::string& default_name);

}  // namespace twl::builder::testing
