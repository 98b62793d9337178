// The progress dialog behind the exported `Dio` functions: dialog template
// 300, the worker thread it starts, the 50 ms timer that ends it once closing
// was asked for and the worker has finished, and the changes the worker asks
// for (made on the dialog's thread).
//
// Threads: the dialog lives on the user-interface thread; RunOnDialogThread
// and window() may be called from the worker thread while the dialog exists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/dio_context.h"
#include "platform/core/thread.h"
#include "platform/ui/dialog.h"

namespace twl::tb2 {

// The overall bar after phase `phase` of `phases` is done: its share of 1000
// (1000 when no phase has a text).
int OverallAfterPhaseDone(int phase, uint32_t phases);
// The overall bar while phase `phase` of `phases` stands at `per_mille`
// (100 when no phase has a text).
int OverallDuringPhase(int phase, int per_mille, uint32_t phases);

// Starts the worker's thread; replaced by tests that need a start to fail.
using WorkerThreadStarter = bool (*)(platform::Thread& thread, platform::Thread::Body body);
void SetWorkerThreadStarterForTesting(WorkerThreadStarter starter);

// The status text shown when the worker thread cannot be started.
inline constexpr char kWorkerNotStartedText[] = "ERROR\nCOULD NOT START THE JOB";

}  // namespace twl::tb2

class CTwl_Tb2DlgIo : public platform::ui::Dialog {
 public:
  // `title` may be null; it is copied.
  CTwl_Tb2DlgIo(const char* title, DioWorkerProc worker, void* value1, void* value2, void* value3);
  // Asks the worker to stop and waits (in steps of 50 ms) until it has
  // finished, so nothing the worker may still use goes away under it.
  ~CTwl_Tb2DlgIo() override;

  DioContext& context() { return *context_; }

  // Runs `change` on the dialog's thread and waits for it; false when the
  // dialog's window no longer exists. From the worker thread.
  bool RunOnDialogThread(const std::function<void(CTwl_Tb2DlgIo&)>& change);

  // The changes, on the dialog's thread.
  void SetTitle(const char* title);
  void SetPhaseText(int phase, const std::string& text);
  void SetPhaseActive(int phase);
  void SetPhaseProgress(int phase, int per_mille, uint32_t phases);
  void SetPhaseDone(int phase, uint32_t phases);
  void SetStatusText(const std::string& text);
  void ShowError(const std::string& text);
  void Complete();
  bool close_requested() const { return close_request_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  void OnTimer(uint32_t timer_id) override;

 private:
  void HidePhaseBar();

  std::shared_ptr<DioContext> context_;
  std::string title_;
  bool has_title_ = false;
  uint32_t timer_id_ = 0;
  bool close_request_ = false;
  // Set before the worker starts and never changed while it runs, so the
  // worker may read it.
  platform::ui::WindowHandle window_ = platform::ui::WindowHandle::kNone;
  platform::Thread worker_thread_;
};
