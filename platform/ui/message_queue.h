// The message queue of one user-interface thread: posted messages, calls sent
// from other threads (which block their sender until handled), timers driven
// by the platform tick counter, deferred painting, and the loops that pump
// them (the thread's main loop and every modal loop nested in it). It also
// keeps the thread's focus, capture and stack of modal dialogs.
//
// Threads: Post, PostCall, Call, Wake and WaitIdle are safe from any thread;
// everything else belongs to the queue's own thread. A queue is made on first
// use by its thread and closed when the thread ends; calls still waiting on
// a closed queue return without a result.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ui/message.h"
#include "platform/ui/types.h"

namespace platform::ui {

class Window;

class MessageQueue : public std::enable_shared_from_this<MessageQueue> {
 public:
  struct PrivateTag {};
  explicit MessageQueue(PrivateTag);
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // The calling thread's queue, made on first use.
  static std::shared_ptr<MessageQueue> Current();
  // The calling thread's queue when it has one, else null.
  static std::shared_ptr<MessageQueue> CurrentIfAny();

  // --- any thread ---
  // Queues a message for a window of this thread (kNone: a thread message,
  // of which kQuit ends the loops). False when the queue is closed.
  bool Post(WindowHandle target, const Message& m);
  // Queues a function to run on this thread. False when the queue is closed.
  bool PostCall(std::function<void()> call);
  // Runs `call` on this thread and waits for its result; runs at once when
  // called on this thread. nullopt when the queue closes first.
  std::optional<int64_t> Call(std::function<int64_t()> call);
  // Makes a waiting loop look at its queue, timers and the clock again.
  void Wake();
  // Waits until this thread has handled everything queued before the call,
  // every due timer and every repaint, and waits for more. False on time-out
  // (real milliseconds) or when the queue closes.
  bool WaitIdle(uint32_t timeout_ms);
  bool OnOwnThread() const { return std::this_thread::get_id() == thread_; }
  // Calls from other threads that wait to be run.
  size_t PendingCalls() const;

  // --- own thread ---
  enum class LoopEnd { kDone, kQuit, kIdleLimit };
  // Pumps until `done` answers true or a quit message arrives. With
  // `idle_limited`, a headless loop that has had nothing to do for the idle
  // limit gives up (no person will ever answer a headless dialog).
  LoopEnd RunUntil(const std::function<bool()>& done, bool idle_limited);
  // Handles one item (sent call, posted message, due timer, pending paint);
  // with `wait`, waits a little for one first. False when nothing was done.
  bool PumpOnce(bool wait);
  // Handles items until none is left (bounded, so a handler that keeps
  // posting to itself cannot trap the caller).
  void PumpUntilIdle();
  // Posts kQuit: every loop of this thread ends.
  void PostQuit(int exit_code);
  bool quit_seen() const { return quit_seen_; }
  int exit_code() const { return exit_code_; }

  // Timers (used by Window).
  void SetTimer(WindowHandle window, uint32_t timer_id, uint32_t period_ms);
  bool KillTimer(WindowHandle window, uint32_t timer_id);
  void KillTimersOf(WindowHandle window);
  // Deferred painting (headless).
  void MarkDirty(WindowHandle window);

  // Focus, capture, modal dialogs and top-level windows of this thread.
  Window* focus() const { return focus_; }
  void set_focus(Window* w) { focus_ = w; }
  Window* capture() const { return capture_; }
  void set_capture(Window* w) { capture_ = w; }
  void PushModal(Window* dialog) { modal_.push_back(dialog); }
  void PopModal(Window* dialog);
  const std::vector<Window*>& modal_stack() const { return modal_; }
  // The first top-level window of the thread lets broadcasts reach it, the
  // end of the last one stops them (platform/ui/broadcast.h).
  void AddTopLevel(Window* w);
  void RemoveTopLevel(Window* w);
  const std::vector<Window*>& top_levels() const { return top_levels_; }
  // Forgets a window that ends (focus, capture, timers, paints).
  void WindowEnded(Window* w);

  // How long a headless modal loop may stay without anything to do.
  static void SetHeadlessIdleLimit(uint32_t ms);
  static uint32_t HeadlessIdleLimit();

 private:
  struct Posted {
    WindowHandle target = WindowHandle::kNone;
    Message message;
    std::function<void()> call;
  };
  struct SentCall;
  struct Timer {
    WindowHandle window;
    uint32_t id;
    uint32_t period;
    uint32_t due;
  };

  void Close();
  void Dispatch(const Posted& p);
  void WaitForWork(uint32_t max_ms);
  std::optional<uint32_t> MillisecondsToNextTimer() const;
  bool RunOneSentCall();
  static void Complete(const std::shared_ptr<SentCall>& call, std::optional<int64_t> result);
  friend struct QueueHolder;

  const std::thread::id thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;       // work arrived or a wake
  std::condition_variable idle_cv_;  // the thread went idle or closed
  std::deque<Posted> posted_;
  std::deque<std::shared_ptr<SentCall>> sent_;
  bool closed_ = false;
  bool wake_ = false;
  bool waiting_ = false;
  uint64_t idle_epoch_ = 0;

  // Own thread only.
  std::vector<Timer> timers_;
  std::vector<WindowHandle> dirty_;
  Window* focus_ = nullptr;
  Window* capture_ = nullptr;
  std::vector<Window*> modal_;
  std::vector<Window*> top_levels_;
  bool quit_seen_ = false;
  int exit_code_ = 0;
};

}  // namespace platform::ui
