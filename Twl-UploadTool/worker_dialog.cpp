/*
 * Passes the worker's reports to the progress dialog through the context and supplies the waits
 * between them. Stopping is cooperative: the flag is only polled, so a worker must ask for it or
 * use one of the two stop-aware waits. Finished has to come after every other call.
 */
#include "Twl-UploadTool/worker_dialog.h"

#include <algorithm>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "platform/core/tick.h"

namespace twl::upload_tool {
namespace {

constexpr uint32_t kStopPollMs = 50;
// A dialog that nobody closes must not keep its worker for ever.
constexpr uint32_t kMostWaitForStopMs = 24u * 60 * 60 * 1000;

}  // namespace

WorkerDialog::WorkerDialog(DioContext* context, PauseFunction pause) : context_(context), pause_(std::move(pause)) {}

void WorkerDialog::Title(const std::string& title) { Twl_Tb2_DioSetDlgTitle(context_, title.c_str()); }
void WorkerDialog::PhaseText(int phase, const std::string& text) {
  // The text goes in as an argument, not as the format, so a percent sign in it is shown as it is.
  Twl_Tb2_DioSetDlgPhaseTxt(context_, phase, "%s", text.c_str());
}
void WorkerDialog::PhaseActive(int phase) { Twl_Tb2_DioSetDlgPhaseActive(context_, phase); }
void WorkerDialog::PhaseProgress(int phase, int per_mille) {
  Twl_Tb2_DioSetDlgPhaseProgress(context_, phase, per_mille);
}
void WorkerDialog::PhaseDone(int phase) { Twl_Tb2_DioSetDlgPhaseDone(context_, phase); }
void WorkerDialog::Status(const std::string& text) { Twl_Tb2_DioSetDlgStatusTxt(context_, "%s", text.c_str()); }
void WorkerDialog::Error(const std::string& text) { Twl_Tb2_DioThreadHasError(context_, "%s", text.c_str()); }
void WorkerDialog::ReturnValue(int32_t value) { Twl_Tb2_DioSetDlgReturnVal(context_, value); }
void WorkerDialog::Completed() { Twl_Tb2_DioThreadIsCompleted(context_); }
bool WorkerDialog::StopRequested() const { return context_->StopRequested(); }

// Does not look at the stop flag, so a long pause runs to its end. Zero returns without calling
// the replacement.
void WorkerDialog::Pause(uint32_t milliseconds) const {
  if (milliseconds == 0) return;
  if (pause_) {
    pause_(milliseconds);
  } else {
    platform::Sleep(milliseconds);
  }
}

bool WorkerDialog::WaitOrStop(uint32_t milliseconds) {
  for (uint32_t waited = 0; waited < milliseconds; waited += kStopPollMs) {
    if (StopRequested()) return true;
    // The last step is cut to what remains: 120 ms is waited as 50, 50 and 20.
    Pause(std::min(kStopPollMs, milliseconds - waited));
  }
  return StopRequested();
}

void WorkerDialog::WaitForStop() {
  // Real time: the dialog's timer sets the flag once the user has closed it.
  for (uint32_t waited = 0; !StopRequested() && waited < kMostWaitForStopMs; waited += kStopPollMs) {
    platform::Sleep(kStopPollMs);
  }
}

void WorkerDialog::Finished() { context_->SetFinished(); }

}  // namespace twl::upload_tool
