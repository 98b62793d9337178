// Test helper of the watching tools' screenshots: opens a tool's main dialog
// on a real (virtual) display beside a printing machine, spools the long job,
// waits until the dialog shows what the test waits for and saves the dialog
// as a PNG (at $TWL_UI_SCREENSHOT, else `default_path`) for a person to look
// at, checked to show the drawn dialog with the texts it must show. Uses GoogleTest assertions; call from the test's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/record_watch/watch_dialog.h"

namespace twl::watch::testing {

struct ScreenshotRun {
  // Makes the dialog, once the display backend and the machine are there.
  std::function<std::unique_ptr<WatchDialog>()> make_dialog;
  // True once the dialog shows the job under way; gets the job's id.
  std::function<bool(WatchDialog&, uint32_t job)> live;
  // Texts of the live dialog that the picture must show; gets the job's id.
  std::function<std::vector<std::string>(WatchDialog&, uint32_t job)> must_show;
  std::string default_path;
  int client_width = 0;  // pixels the dialog's client area must measure
  int client_height = 0;
};

// Skips the test when there is no display.
void TakeScreenshotDuringAJob(const ScreenshotRun& run);

}  // namespace twl::watch::testing
