// Test support for every screenshot test: a window of the dialog layer shown
// on the wx display is saved as a PNG for a person to look at, and the picture
// is checked to show a drawn window rather than a blank or half-drawn one.
// Main (user-interface) thread only; failures are reported through GoogleTest.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/window.h"

class wxImage;

namespace platform::ui::wx::testing {

// Installs the wx backend when a display is there; false when there is none
// (the caller skips). Call before the first window.
bool StartDisplay();

// Where the screenshot `name` is saved: a name with a folder is a path and
// kept; a bare name goes to $TWL_UI_SCREENSHOT when set (a test program that
// takes one shot), else under $TWL_UI_SCREENSHOT_DIR, else in the current
// folder. Makes the folder.
std::string ScreenshotPath(const std::string& name);

// What is wrong with `shot`, the picture of top-level `window`'s client area,
// one line a fault (empty when it shows a drawn window):
//  - the picture is about one flat colour (a blank or black capture);
//  - a visible control that holds a text (a label, button, check box, group
//    box, edit) is one flat colour where the layer places it (not drawn, or
//    cut off by a half-drawn picture);
//  - a text of `must_show` is the text of no visible control, or that
//    control shows no ink.
std::vector<std::string> ScreenshotFaults(const wxImage& shot, const Window& window,
                                          const std::vector<std::string>& must_show);

// Lets the display draw, saves top-level `window` at ScreenshotPath(name) and
// checks the saved file with ScreenshotFaults. Returns the path written.
std::string SaveAndCheckScreenshot(const Window& window, const std::string& name,
                                   const std::vector<std::string>& must_show = {});

}  // namespace platform::ui::wx::testing
