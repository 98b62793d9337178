/*
 * Runs a printer job described as data, from opening the channel through the job's steps to
 * closing it, and shows each phase in the progress dialog. Texts and results go to the dialog
 * through the context, and the stop flag comes back the same way. A failed job keeps its error on
 * show until the dialog asks for a stop, while a cancelled one ends by itself after a pause.
 * Unless the context is null, each way out sets the finished flag last.
 */
#include "common/tool_channel/tool_job.h"

#include <algorithm>
#include <memory>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "platform/core/tick.h"

namespace twl::tools {
namespace {

constexpr uint32_t kStopPollMs = 50;
// A dialog that nobody closes must not keep its worker for ever.
constexpr uint32_t kMostWaitForStopMs = 24u * 60 * 60 * 1000;

}  // namespace

WorkerDialog::WorkerDialog(DioContext* context, PauseFunction pause) : context_(context), pause_(std::move(pause)) {}

void WorkerDialog::Title(const std::string& title) { Twl_Tb2_DioSetDlgTitle(context_, title.c_str()); }
// The text is passed as an argument of "%s", so a percent sign in it is shown and not read as a
// format.
void WorkerDialog::PhaseText(int phase, const std::string& text) {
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

void WorkerDialog::Pause(uint32_t milliseconds) const {
  if (milliseconds == 0) return;
  if (pause_) {
    pause_(milliseconds);
  } else {
    platform::Sleep(milliseconds);
  }
}

// For 120 ms the pauses are 50, 50 and 20 ms. The flag is read before each pause and once more at
// the end, so a stop during the last pause still gives true.
bool WorkerDialog::WaitOrStop(uint32_t milliseconds) {
  for (uint32_t waited = 0; waited < milliseconds; waited += kStopPollMs) {
    if (StopRequested()) return true;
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

JobStep WriteStep(std::vector<uint8_t> bytes, uint32_t timeout_ms) { return {std::move(bytes), timeout_ms}; }
JobStep PauseStep(uint32_t milliseconds) { return {{}, milliseconds}; }

uint32_t PrinterJobThread(DioContext* context) {
  if (!context) return 0;
  const auto* request = static_cast<const PrinterJobRequest*>(context->value2);
  WorkerDialog dialog(context, request ? request->pause : PauseFunction());
  const char* printer = static_cast<const char*>(context->value1);
  // A null printer name must be caught here, because Open takes a std::string, which must not be
  // built from a null pointer.
  if (!request || !request->job || !request->opener || !printer) {
    dialog.Error("ERROR\nINVALID PARAMETERS IN THREAD");
    dialog.WaitForStop();
    dialog.Finished();
    return 0;
  }
  const PrinterJob& job = *request->job;
  dialog.Title(job.title);
  dialog.PhaseText(0, kOpenPhase);
  dialog.PhaseText(1, job.action_phase);
  dialog.PhaseText(2, kClosePhase);
  // Set up front for the failed and cancelled ways out; only a successful run changes it to 1.
  dialog.ReturnValue(2);

  std::unique_ptr<ToolChannel> channel;
  auto fail = [&](const std::string& text) {
    dialog.Error(text);
    // The channel is null until the open succeeds and again after phase 2 has closed it, so a
    // failed close is not tried twice.
    if (channel) channel->Close();
    dialog.WaitForStop();
    dialog.Finished();
    return 0u;
  };
  auto cancelled = [&]() {
    dialog.Status(job.cancelled_status);
    // The stop flag is already set here, so WaitOrStop would return at once and the status would
    // hardly be seen.
    dialog.Pause(job.cancelled_wait_ms);
    if (channel) channel->Close();
    dialog.Finished();
    return 0u;
  };

  dialog.PhaseActive(0);
  dialog.PhaseText(0, kOpening);
  dialog.Status(kOpeningStatus);
  channel = request->opener->Open(printer, job.open_timeout_ms);
  if (!channel) return fail(kOpenError);
  if (job.clear_input_after_open) channel->ClearInput();
  dialog.PhaseText(0, kOpened);
  dialog.PhaseDone(0);
  if (dialog.StopRequested()) return cancelled();

  dialog.PhaseActive(1);
  dialog.PhaseText(1, job.action_running);
  dialog.Status(job.action_status);
  // A step without bytes is a pause, so its milliseconds are a waiting time and not a time-out.
  // The stop flag is not read between steps: a stop takes effect after the last one.
  for (const JobStep& step : job.steps) {
    if (step.bytes.empty()) {
      dialog.Pause(step.milliseconds);
    } else if (channel->Write(step.bytes, step.milliseconds) != step.bytes.size()) {
      return fail(job.action_error);
    }
  }
  dialog.PhaseText(1, job.action_done);
  dialog.PhaseDone(1);
  if (dialog.StopRequested()) return cancelled();

  dialog.PhaseActive(2);
  dialog.PhaseText(2, kClosing);
  dialog.Status(kClosingStatus);
  const bool closed = channel->Close();
  channel.reset();
  if (!closed) return fail(kCloseError);
  dialog.Pause(job.pause_after_close_ms);
  dialog.PhaseText(2, kClosed);
  dialog.PhaseDone(2);

  dialog.Status(job.completed_status);
  // The result is not used: a stop only shortens this wait, and the job still ends with return
  // value 1.
  dialog.WaitOrStop(job.completed_wait_ms);
  dialog.Completed();
  dialog.ReturnValue(1);
  dialog.WaitForStop();
  dialog.Finished();
  return 0;
}

}  // namespace twl::tools
