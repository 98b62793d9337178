/*
 * Runs a worker procedure on its own thread while a dialog shows its phases, progress and status.
 * The dialog and the worker's thread share one context, in which the dialog raises stop and the
 * worker's side raises finished. Buttons and completion only record a wish to close; the timer
 * passes it on as stop and ends the dialog once finished is set. The window handle and both flags
 * must be set before the worker starts, and the destructor waits for the worker before it takes
 * the window down.
 */
#include "Twl-ToolBox2/dio_dialog.h"

#include <atomic>

#include "Twl-ToolBox2/resources.h"
#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/ui/controls.h"

namespace twl::tb2 {
namespace {

bool StartThread(platform::Thread& thread, platform::Thread::Body body) { return thread.Start(std::move(body)); }

std::atomic<WorkerThreadStarter> g_start_worker{&StartThread};

constexpr uint32_t kCloseTimer = 1;
constexpr uint32_t kCloseTimerPeriodMs = 50;
constexpr int kBarRange = 1000;

}  // namespace

// `phase` counts from 0, so the third of 8 phases gives (2 + 1) * 1000 / 8 = 375, and the last one
// gives exactly 1000.
int OverallAfterPhaseDone(int phase, uint32_t phases) {
  if (phases == 0) return 1000;
  return static_cast<int>((int64_t{phase} + 1) * 1000 / int64_t{phases});
}

// Adds the current phase's part of its share to the shares already done. Halfway through the
// second of 3 phases this is 500 * 333 / 1000 + 1000 / 3 = 166 + 333 = 499. Rounding down can
// leave the last phase at 999 until it is reported done.
int OverallDuringPhase(int phase, int per_mille, uint32_t phases) {
  if (phases == 0) return 100;
  const int64_t n = phases;
  return static_cast<int>(int64_t{per_mille} * (1000 / n) / 1000 + int64_t{phase} * 1000 / n);
}

void SetWorkerThreadStarterForTesting(WorkerThreadStarter starter) {
  g_start_worker.store(starter ? starter : &StartThread);
}

}  // namespace twl::tb2

using platform::ui::Button;
using platform::ui::ProgressBar;

CTwl_Tb2DlgIo::CTwl_Tb2DlgIo(const char* title, DioWorkerProc worker, void* value1, void* value2, void* value3)
    : Dialog(twl::tb2::kProgressTemplate, twl::tb2::Resources()), context_(std::make_shared<DioContext>()) {
  if (title) {
    title_ = title;
    has_title_ = true;
  }
  context_->worker = worker;
  context_->dialog = this;
  context_->value1 = value1;
  context_->value2 = value2;
  context_->value3 = value3;
}

CTwl_Tb2DlgIo::~CTwl_Tb2DlgIo() {
  // The order matters: stop first, or a worker that waits for it would never finish; the context's
  // dialog pointer and the window go only after the join, when no worker code can use them.
  context_->stop.store(1, std::memory_order_release);
  while (context_->finished.load(std::memory_order_acquire) == 0) platform::Sleep(50);
  // The worker has let go of the context; its thread ends right after.
  worker_thread_.Join(platform::kInfinite);
  context_->dialog = nullptr;
  DestroyWindow();
}

// The call waits for the change, so capturing it by reference is sound. The returned 0 carries no
// meaning; having any value at all shows that the window was there to run it.
bool CTwl_Tb2DlgIo::RunOnDialogThread(const std::function<void(CTwl_Tb2DlgIo&)>& change) {
  return platform::ui::CallOnWindowThread(window_, [&](platform::ui::Window& w) -> int64_t {
           change(static_cast<CTwl_Tb2DlgIo&>(w));
           return 0;
         }).has_value();
}

void CTwl_Tb2DlgIo::SetTitle(const char* title) { SetText(title ? title : "TREVALO I/O"); }

// Phase boxes have consecutive ids from kPhaseBox0, so `phase` counts from 0; a number without a
// box is ignored.
void CTwl_Tb2DlgIo::SetPhaseText(int phase, const std::string& text) {
  if (Window* box = Item(twl::tb2::kPhaseBox0 + phase)) {
    box->SetText(text);
    box->Show(true);
  }
}

void CTwl_Tb2DlgIo::SetPhaseActive(int phase) {
  EnableItem(twl::tb2::kPhaseBox0 + phase, true);
  // Clears away the bar that an earlier phase may have left showing.
  HidePhaseBar();
}

void CTwl_Tb2DlgIo::SetPhaseProgress(int phase, int per_mille, uint32_t phases) {
  // The box is checked from the first progress report on, not only when the phase is done.
  if (auto* box = ItemAs<Button>(twl::tb2::kPhaseBox0 + phase)) box->SetCheck(1);
  if (auto* bar = ItemAs<ProgressBar>(twl::tb2::kPhaseBar)) {
    bar->SetPosition(per_mille);
    bar->Show(true);
  }
  if (auto* overall = ItemAs<ProgressBar>(twl::tb2::kOverallBar)) {
    overall->SetPosition(twl::tb2::OverallDuringPhase(phase, per_mille, phases));
  }
}

void CTwl_Tb2DlgIo::SetPhaseDone(int phase, uint32_t phases) {
  if (auto* box = ItemAs<Button>(twl::tb2::kPhaseBox0 + phase)) box->SetCheck(1);
  if (auto* overall = ItemAs<ProgressBar>(twl::tb2::kOverallBar)) {
    overall->SetPosition(twl::tb2::OverallAfterPhaseDone(phase, phases));
  }
  HidePhaseBar();
}

void CTwl_Tb2DlgIo::SetStatusText(const std::string& text) { SetItemText(twl::tb2::kStatusText, text); }

// Leaves the close request alone, so the message stays up until the user closes the dialog.
void CTwl_Tb2DlgIo::ShowError(const std::string& text) {
  SetItemText(twl::tb2::kCloseButton, "&CLOSE");
  SetStatusText(text);
  HidePhaseBar();
}

void CTwl_Tb2DlgIo::Complete() {
  // No click is needed after this: the next timer tick sees the request and ends the dialog once
  // the worker has finished.
  close_request_ = true;
  SetItemText(twl::tb2::kCloseButton, "&CLOSE");
}

void CTwl_Tb2DlgIo::HidePhaseBar() {
  if (auto* bar = ItemAs<ProgressBar>(twl::tb2::kPhaseBar)) {
    bar->Show(false);
    // Back to 0 so that the next phase does not first show the old position.
    bar->SetPosition(0);
  }
}

bool CTwl_Tb2DlgIo::OnInitDialog() {
  Dialog::OnInitDialog();
  SetTitle(has_title_ ? title_.c_str() : nullptr);
  for (int phase = 0; phase < twl::tb2::kPhaseCount; ++phase) {
    if (Window* box = Item(twl::tb2::kPhaseBox0 + phase)) {
      box->SetText("Undefined");
      box->Show(false);
      box->Enable(false);
    }
  }
  SetItemText(twl::tb2::kCloseButton, "&CANCEL");
  for (int id : {twl::tb2::kOverallBar, twl::tb2::kPhaseBar}) {
    if (auto* bar = ItemAs<ProgressBar>(id)) {
      bar->SetRange(0, twl::tb2::kBarRange);
      bar->SetPosition(0);
    }
  }
  ShowItem(twl::tb2::kPhaseBar, false);
  close_request_ = false;
  // Must come before the thread starts, as the worker reaches the dialog through this handle.
  window_ = handle();

  // The worker holds the context as long as its thread runs, so even a
  // worker that touches it after setting finished finds it in place; and
  // once the worker's procedure has returned, the context counts as finished
  // whatever the worker forgot.
  context_->stop.store(0, std::memory_order_release);
  // Cleared before the start, because a quick worker may set it again before the starter even
  // returns.
  context_->finished.store(0, std::memory_order_release);
  bool started = false;
  if (context_->worker) {
    std::shared_ptr<DioContext> shared = context_;
    started = twl::tb2::g_start_worker.load()(worker_thread_, [shared](const platform::StopToken&) {
      shared->worker(shared.get());
      shared->SetFinished();
    });
  } else {
    platform::SetLastError(platform::kErrorInvalidParameter);
  }
  if (started) {
    context_->thread = &worker_thread_;
    context_->thread_id = worker_thread_.Id();
  } else {
    // No worker will ever set finished: the dialog says why and ends as soon
    // as the user closes it.
    const uint32_t error = platform::GetLastError();
    context_->finished.store(1, std::memory_order_release);
    ShowError(twl::tb2::kWorkerNotStartedText);
    platform::SetLastError(error);
  }
  // Needed even when no worker runs, since only the timer's handler ends the dialog.
  timer_id_ = twl::tb2::kCloseTimer;
  SetTimer(timer_id_, twl::tb2::kCloseTimerPeriodMs);
  return true;
}

// The base handler is not called, so the dialog stays open while the worker may still be running.
void CTwl_Tb2DlgIo::OnOK() { close_request_ = true; }

void CTwl_Tb2DlgIo::OnCancel() { close_request_ = true; }

bool CTwl_Tb2DlgIo::OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) {
  if (id == twl::tb2::kCloseButton && code == platform::ui::notify::kButtonClicked) {
    close_request_ = true;
    return true;
  }
  return Dialog::OnCommand(id, code, control);
}

// Each tick after a close request raises stop again and looks at finished without blocking, so the
// window keeps responding while the worker winds down. A click at 10 ms is acted on at the 50 ms
// tick, and the dialog ends at the first tick that finds finished set.
void CTwl_Tb2DlgIo::OnTimer(uint32_t timer_id) {
  if (timer_id != twl::tb2::kCloseTimer) {
    Dialog::OnTimer(timer_id);
    return;
  }
  if (!close_request_) return;
  context_->stop.store(1, std::memory_order_release);
  if (context_->finished.load(std::memory_order_acquire) == 0) return;
  context_->thread = nullptr;
  context_->thread_id = 0;
  KillTimer(timer_id_);
  // Read only after finished was seen, so it is the value the worker left before setting it.
  EndDialog(context_->return_value.load(std::memory_order_acquire));
}
