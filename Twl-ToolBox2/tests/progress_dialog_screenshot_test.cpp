// The progress dialog on a real (virtual) display: a worker fills in its
// phases, bars and status text, the dialog is saved as a screenshot for a
// person to look at, and the dialog then closes as the worker completes.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/testing/user.h"
#include "platform/ui/wx/testing/screenshot.h"
#include "platform/ui/wx/wx_backend.h"

namespace {

namespace ui = platform::ui;

std::shared_ptr<ui::MessageQueue> g_ui_queue;
std::string g_screenshot;
std::atomic<bool> g_saved{false};
std::atomic<bool> g_labels_on_screen{false};

uint32_t ReportingWorker(DioContext* context) {
  Twl_Tb2_DioSetDlgTitle(context, "TREVALO DIAGNOSTIC TOOL - CREATE XML REPORT ...");
  Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "Inquiring information from the printer");
  Twl_Tb2_DioSetDlgPhaseTxt(context, 1, "Creating XML report  ....");
  Twl_Tb2_DioSetDlgPhaseTxt(context, 2, "Closing connection");
  Twl_Tb2_DioSetDlgReturnVal(context, 2);
  Twl_Tb2_DioSetDlgPhaseActive(context, 0);
  Twl_Tb2_DioSetDlgPhaseDone(context, 0);
  Twl_Tb2_DioSetDlgPhaseActive(context, 1);
  Twl_Tb2_DioSetDlgPhaseProgress(context, 1, 600);
  Twl_Tb2_DioSetDlgStatusTxt(context, "\nCREATING XML REPORT");

  // On the dialog's thread: let the display draw, check what it shows, save it.
  g_ui_queue->Call([]() -> int64_t {
    platform::ui::wx::SettleDisplay(800);
    ui::Dialog* dialog = ui::testing::User::ActiveDialog();
    if (!dialog) return 0;
    wxWindow* status = platform::ui::wx::MirrorOf(*dialog->Item(3011));
    wxWindow* phase = platform::ui::wx::MirrorOf(*dialog->Item(3001));
    g_labels_on_screen = status && phase && status->GetLabel() == "\nCREATING XML REPORT" &&
                         phase->GetLabel() == "Creating XML report  ...." && phase->IsShown() &&
                         !platform::ui::wx::MirrorOf(*dialog->Item(3003))->IsShown();
    g_screenshot = platform::ui::wx::testing::SaveAndCheckScreenshot(
        *dialog, "tb2_progress_dialog.png", {"CREATING XML REPORT", "Creating XML report", "Closing connection"});
    g_saved = true;
    return 0;
  });

  Twl_Tb2_DioSetDlgPhaseDone(context, 1);
  Twl_Tb2_DioSetDlgStatusTxt(context, "\nXML REPORT CREATED");
  Twl_Tb2_DioThreadIsCompleted(context);
  Twl_Tb2_DioSetDlgReturnVal(context, 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!context->StopRequested() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  context->SetFinished();
  return 0;
}

TEST(ProgressDialogOnTheDisplay, ShowsTheWorkersProgressAndClosesWhenItCompletes) {
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  g_ui_queue = ui::MessageQueue::Current();

  EXPECT_EQ(Twl_Tb2_DioDoDialogIo(nullptr, nullptr, &ReportingWorker, const_cast<char*>("M37"), nullptr, nullptr), 1);
  EXPECT_TRUE(g_labels_on_screen.load());
  ASSERT_TRUE(g_saved.load());

  wxImage shot;
  ASSERT_TRUE(shot.LoadFile(wxString::FromUTF8(g_screenshot.c_str()), wxBITMAP_TYPE_PNG));
  // 341 x 254 dialog units of the template at 8 points.
  EXPECT_EQ(shot.GetWidth(), 512);
  EXPECT_EQ(shot.GetHeight(), 413);
  g_ui_queue.reset();
}

}  // namespace
