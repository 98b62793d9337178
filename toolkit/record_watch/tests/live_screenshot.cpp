/*
 * Starts the printing machine first, then the display, then the dialog, and spools the job only
 * once the dialog is shown. It pumps messages until run.live agrees, then checks the pixel size
 * twice, on the live window and on the saved PNG.
 */
#include "toolkit/record_watch/tests/live_screenshot.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <chrono>

#include "toolkit/record_watch/tests/printing_machine.h"
#include "platform/ui/testing/user.h"
#include "platform/ui/wx/testing/screenshot.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::watch::testing {

namespace ui = platform::ui;

void TakeScreenshotDuringAJob(const ScreenshotRun& run) {
  const char* display = std::getenv("DISPLAY");
  // GTEST_SKIP and the ASSERT macros return from this function only, so a caller's later lines
  // still run.
  if (!display || !*display) GTEST_SKIP() << "no display";
  std::string failure;
  const auto machine = StartPrintingMachine(&failure);
  ASSERT_TRUE(machine) << failure;
  ASSERT_TRUE(ui::wx::testing::StartDisplay());

  // Opened modelessly, so the test can look at it and end it.
  const std::unique_ptr<WatchDialog> dialog = run.make_dialog();
  ASSERT_TRUE(dialog->Create(nullptr));
  dialog->Show(true);
  const uint32_t job = SpoolLongJob(*machine);
  ASSERT_NE(job, 0u);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The display shows; the thread's own loop runs the dialog's timer.
  ui::testing::User user;
  while (!run.live(*dialog, job) && std::chrono::steady_clock::now() < end) {
    user.PumpUntilIdle();
    ui::wx::SettleDisplay(50);
  }
  // The loop also ends at its 30 second limit, so the condition is asked again to tell success
  // from a time-out.
  ASSERT_TRUE(run.live(*dialog, job));
  user.PumpUntilIdle();
  ui::wx::SettleDisplay(300);
  EXPECT_EQ(ui::wx::MirrorOf(*dialog)->GetClientSize(), wxSize(run.client_width, run.client_height));

  const std::string path = ui::wx::testing::SaveAndCheckScreenshot(*dialog, run.default_path, run.must_show(*dialog, job));
  wxImage shot;
  ASSERT_TRUE(shot.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG));
  EXPECT_EQ(shot.GetWidth(), run.client_width);
  EXPECT_EQ(shot.GetHeight(), run.client_height);
  dialog->DestroyWindow();
}

}  // namespace twl::watch::testing
