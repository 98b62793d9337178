// The display backend: what shows the window tree to a person. The headless
// backend shows nothing (tests act as the user); the wxWidgets backend
// (library platform_ui_wx, loaded on demand so headless users never link it)
// mirrors every window into a real one at its template position and feeds the
// person's input back as the same messages.
//
// Choice, made once per process at the first use: TWL_UI=headless or
// TWL_UI=wx when set; otherwise wx when DISPLAY is set and the wx library
// loads, else headless for want of a display (which a dialog program refuses,
// CheckDisplayFor). A display backend serves one user-interface thread:
// the first thread that makes a window.
//
// Threads: Backend() and SetBackend() are safe from any thread; the window
// notifications come on the user-interface thread; Wake is safe from any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/drawing.h"
#include "platform/ui/window.h"

namespace platform::ui {

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual const char* name() const = 0;
  // True when nothing is shown: the queue waits by itself and paints pending
  // windows when idle.
  virtual bool headless() const = 0;
  virtual const TextMetrics& metrics() const = 0;
  // The base units of dialogs whose template font is `dialog_font`, taken
  // from the font the backend actually shows them in (as the system takes
  // them from the dialog font), so templates scale with their texts.
  virtual DialogUnits DialogBaseUnits(const Font& dialog_font) const {
    return DialogUnits::ForFont(dialog_font.point_size);
  }

  // The window tree changed (user-interface thread).
  virtual void WindowCreated(Window& window) { (void)window; }
  virtual void WindowDestroyed(Window& window) { (void)window; }
  virtual void WindowChanged(Window& window, Aspect aspect) { (void)window, (void)aspect; }
  virtual void Invalidated(Window& window) { (void)window; }

  // Waits for display events for at most `max_ms` and dispatches them (not
  // called in headless mode). Returns early after Wake.
  virtual void WaitForEvents(uint32_t max_ms) { (void)max_ms; }
  virtual void Wake() {}

  // Common dialogs when no responder is installed.
  virtual int MessageBox(const MessageBoxRequest& request);
  virtual std::optional<std::string> FileDialog(const FileDialogRequest& request);
  virtual std::optional<std::string> FolderDialog(const FolderDialogRequest& request);
  virtual bool SetClipboardText(std::string_view text);
  virtual std::optional<std::string> ClipboardText();
};

// The process's backend, chosen on first use.
DisplayBackend& Backend();
// Replaces the backend; only before the first window exists (false after).
// The caller keeps `backend` alive for the rest of the process.
bool SetBackend(DisplayBackend* backend);
// True unless the process runs headless only for want of a display: TWL_UI
// does not ask for headless, no test fixture chose it, and DISPLAY is unset
// (or the display library does not load). A dialog program asks before its
// main dialog, which nobody could see or end otherwise; false after one line
// on standard error, naming `program`, that says so.
bool CheckDisplayFor(std::string_view program);
// Selects the headless backend unless TWL_UI asks for another one; used by
// test fixtures so a developer's DISPLAY does not change what tests see.
void UseHeadlessUnlessAsked();
DisplayBackend& HeadlessBackend();

}  // namespace platform::ui
