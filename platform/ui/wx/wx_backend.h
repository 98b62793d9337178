// The display backend on wxWidgets (GTK): every window of the dialog layer
// gets a real counterpart at its pixel position (native controls where the
// toolkit has them, drawn ones for owner-drawn and skinned controls, for the
// tab strip and for the dialogs' own painting), changes of the tree are
// copied to the screen, and what a person does there is fed back through the
// layer's input functions, so the dialogs see the same messages as headless.
//
// The dialog layer loads this library by itself when the display is chosen
// (backend.h); a program or test may also install it with SetBackend before
// its first window. Everything runs on the one user-interface thread that
// made the first window; only the backend's Wake is safe from other threads.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/backend.h"

class wxWindow;

namespace platform::ui::wx {

// The process's wx backend (made on first call).
DisplayBackend* CreateBackend();
// The toolkit window that shows `w`, or null when it has none.
wxWindow* MirrorOf(const Window& w);
// Lets the display draw what is pending (up to about `max_ms` real time).
void SettleDisplay(uint32_t max_ms);
// Saves what the screen shows of top-level window `w` (its client area) as a
// PNG file. False when `w` has no counterpart or the file cannot be written.
bool SaveScreenshot(const Window& w, const std::string& png_path);
// The texts of `top`'s controls (static texts, group boxes, buttons, check
// boxes, radio buttons, tabs) that need more room in the control's font than
// their template rectangle gives, or tabs that cannot all be seen at once;
// one line each, empty when everything fits.
std::vector<std::string> TextsThatDoNotFit(Window& top);

}  // namespace platform::ui::wx

extern "C" platform::ui::DisplayBackend* TwlUiCreateWxBackend();
