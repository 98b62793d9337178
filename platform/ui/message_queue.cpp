/*
 * Gives each thread a queue that carries posted messages, calls sent from other threads, timers
 * and repaints. Other threads add work under mu_ and wake the loop; the owning thread takes it out
 * one item at a time in PumpOnce, which RunUntil and PumpUntilIdle repeat. Handlers run with mu_
 * released, so they may post or send again. Timers, dirty windows, modal dialogs, focus and the
 * quit flag are used without the lock and belong to the owning thread. Close ends the queue and
 * releases the senders still waiting on it.
 */
#include "platform/ui/message_queue.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/core/tick.h"
#include "platform/ui/backend.h"
#include "platform/ui/broadcast.h"
#include "platform/ui/window.h"

namespace platform::ui {

// One call in flight, shared by the sender and the queue that runs it. `mu` guards `done` and
// `result`; an empty result once done means the queue closed before running the call.
struct MessageQueue::SentCall {
  std::function<int64_t()> call;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::optional<int64_t> result;
  std::weak_ptr<MessageQueue> waiter;  // the sender's own queue, woken when done
};

namespace {
// A loop with nothing to do looks at the clock at least this often, so a
// replaced tick counter that moves without a wake is still noticed.
constexpr uint32_t kMaxWaitMs = 50;
// PumpUntilIdle stops after this many items, whatever keeps posting.
constexpr int kMaxPumpItems = 100000;

// Shared by the loops of all threads, hence atomic.
std::atomic<uint32_t> g_idle_limit_ms{60000};
}  // namespace

// Closes the thread's queue when the thread ends, so senders waiting on it
// are released.
struct QueueHolder {
  std::shared_ptr<MessageQueue> queue;
  ~QueueHolder() {
    if (queue) queue->Close();
  }
};

namespace {
// Other threads may hold the queue longer than its thread lives, which is why closing is a lasting
// state that Post and Call check.
thread_local QueueHolder t_holder;
}

MessageQueue::MessageQueue(PrivateTag) : thread_(std::this_thread::get_id()) {}

MessageQueue::~MessageQueue() = default;

std::shared_ptr<MessageQueue> MessageQueue::Current() {
  if (!t_holder.queue) t_holder.queue = std::make_shared<MessageQueue>(PrivateTag{});
  return t_holder.queue;
}

// Does not create a queue, so Call can tell a plain worker thread from one that has a queue to
// serve.
std::shared_ptr<MessageQueue> MessageQueue::CurrentIfAny() { return t_holder.queue; }

void MessageQueue::Close() {
  std::deque<std::shared_ptr<SentCall>> pending;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    pending.swap(sent_);
    posted_.clear();
  }
  // Runs after mu_ is released, because Complete takes the call's lock and then the lock of the
  // sender's queue. The calls themselves are not run.
  for (auto& call : pending) Complete(call, std::nullopt);
  idle_cv_.notify_all();
  cv_.notify_all();
}

bool MessageQueue::Post(WindowHandle target, const Message& m) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    posted_.push_back({target, m, nullptr});
  }
  cv_.notify_all();
  // Without headless mode the loop waits inside the backend, where cv_ cannot reach it. On the own
  // thread the loop is not waiting, so no wake is needed.
  if (!OnOwnThread() && !Backend().headless()) Backend().Wake();
  return true;
}

bool MessageQueue::PostCall(std::function<void()> call) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    posted_.push_back({WindowHandle::kNone, Message{}, std::move(call)});
  }
  cv_.notify_all();
  if (!OnOwnThread() && !Backend().headless()) Backend().Wake();
  return true;
}

void MessageQueue::Complete(const std::shared_ptr<SentCall>& call, std::optional<int64_t> result) {
  {
    std::lock_guard lock(call->mu);
    call->result = result;
    call->done = true;
  }
  // The two kinds of sender wait in different places: one without a queue on the call's `cv`, one
  // with a queue on that queue's cv_, which Wake reaches.
  call->cv.notify_all();
  if (auto waiter = call->waiter.lock()) waiter->Wake();
}

std::optional<int64_t> MessageQueue::Call(std::function<int64_t()> call) {
  // Waiting here for the own loop would never end, so the call runs at once, ahead of anything
  // queued.
  if (OnOwnThread()) return call();
  auto sent = std::make_shared<SentCall>();
  sent->call = std::move(call);
  std::shared_ptr<MessageQueue> own = CurrentIfAny();
  sent->waiter = own;
  {
    std::lock_guard lock(mu_);
    // Tested under the same lock that Close takes, so a call is either refused here or found and
    // completed by Close.
    if (closed_) return std::nullopt;
    sent_.push_back(sent);
  }
  cv_.notify_all();
  if (!Backend().headless()) Backend().Wake();

  auto is_done = [&] {
    std::lock_guard lock(sent->mu);
    return sent->done;
  };
  if (own) {
    // A user-interface thread keeps answering what is sent to it while it
    // waits, or two such threads sending to each other would stop both.
    while (!is_done()) {
      // Only sent calls are served during the wait; posted messages, timers and paints stay
      // queued. The sender's code can therefore be re-entered by a call from another thread before
      // this one returns.
      if (own->RunOneSentCall()) continue;
      std::unique_lock lock(own->mu_);
      own->cv_.wait_for(lock, std::chrono::milliseconds(kMaxWaitMs),
                        [&] { return own->wake_ || !own->sent_.empty() || own->closed_; });
      own->wake_ = false;
    }
  } else {
    std::unique_lock lock(sent->mu);
    sent->cv.wait(lock, [&] { return sent->done; });
  }
  std::lock_guard lock(sent->mu);
  return sent->result;
}

void MessageQueue::Wake() {
  {
    std::lock_guard lock(mu_);
    // The flag outlasts the notify, so a wake that arrives before the loop starts waiting is not
    // lost.
    wake_ = true;
  }
  cv_.notify_all();
  if (!OnOwnThread() && !Backend().headless()) Backend().Wake();
}

bool MessageQueue::WaitIdle(uint32_t timeout_ms) {
  std::unique_lock lock(mu_);
  if (closed_) return false;
  wake_ = true;
  // An idle state reached before this call does not count. If the epoch is 7 now, the loop has to
  // look through its work and go idle anew, making it 8. Only the owning thread advances the
  // epoch, so this must be called from another thread.
  const uint64_t start = idle_epoch_;
  cv_.notify_all();
  if (!Backend().headless()) Backend().Wake();
  return idle_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return closed_ || (idle_epoch_ > start && waiting_ && posted_.empty() && sent_.empty());
  }) && !closed_;
}

size_t MessageQueue::PendingCalls() const {
  std::lock_guard lock(mu_);
  return sent_.size();
}

bool MessageQueue::RunOneSentCall() {
  std::shared_ptr<SentCall> call;
  {
    std::lock_guard lock(mu_);
    if (sent_.empty()) return false;
    call = sent_.front();
    sent_.pop_front();
  }
  // The call is already off the queue, so a nested loop inside it cannot run it twice.
  Complete(call, call->call());
  return true;
}

void MessageQueue::Dispatch(const Posted& p) {
  if (p.call) {
    p.call();
    return;
  }
  if (p.target == WindowHandle::kNone) {
    if (p.message.code == msg::kQuit) {
      // Quit only sets a flag that the loops check, and since it is posted it takes effect after
      // the messages queued before it.
      quit_seen_ = true;
      exit_code_ = static_cast<int>(p.message.wparam);
    }
    return;
  }
  // The handle is looked up at delivery, so a message to a window that has ended meanwhile is
  // dropped.
  if (Window* w = FromHandle(p.target)) w->Send(p.message);
}

std::optional<uint32_t> MessageQueue::MillisecondsToNextTimer() const {
  if (timers_.empty()) return std::nullopt;
  const uint32_t now = platform::TickCount();
  uint32_t best = UINT32_MAX;
  for (const Timer& t : timers_) {
    // The signed difference survives the wrap of the 32-bit counter: with now = 0xFFFFFFF0 and due
    // = 0x10 it gives 32 ms left. An overdue timer counts as 0.
    const int32_t left = static_cast<int32_t>(t.due - now);
    best = std::min<uint32_t>(best, left <= 0 ? 0 : static_cast<uint32_t>(left));
  }
  return best;
}

// Handles at most one item, in a fixed order: sent calls, posted items, timers, then paints when
// headless. Timers and paints thus wait until both queues are empty. Returns whether a turn was
// used.
bool MessageQueue::PumpOnce(bool wait) {
  if (RunOneSentCall()) return true;
  std::optional<Posted> posted;
  {
    std::lock_guard lock(mu_);
    if (!posted_.empty()) {
      posted = std::move(posted_.front());
      posted_.pop_front();
    }
  }
  if (posted) {
    Dispatch(*posted);
    return true;
  }
  // Timers: one due timer per turn; it is due again one period after now, so
  // a clock that jumps far fires it once, as the system's timers do.
  if (!timers_.empty()) {
    const uint32_t now = platform::TickCount();
    for (Timer& t : timers_) {
      if (static_cast<int32_t>(now - t.due) >= 0) {
        // Set before the handler runs. With period 100, due 1000 and now 1350, the next due time
        // is 1450. The handler may add or remove timers and so invalidate `t`, hence the copies
        // below and the return straight after.
        t.due = now + t.period;
        const WindowHandle window = t.window;
        const uint32_t id = t.id;
        if (Window* w = FromHandle(window)) w->Send(msg::kTimer, id);
        return true;
      }
    }
  }
  if (!dirty_.empty() && Backend().headless()) {
    const WindowHandle h = dirty_.front();
    // Taken off before painting, so a window marked dirty again while it paints gets another turn.
    dirty_.erase(dirty_.begin());
    if (Window* w = FromHandle(h)) w->PaintNow();
    return true;
  }
  if (wait) WaitForWork(kMaxWaitMs);
  return false;
}

void MessageQueue::WaitForWork(uint32_t max_ms) {
  uint32_t timeout = max_ms;
  if (auto next = MillisecondsToNextTimer()) timeout = std::min(timeout, *next);
  // A timer is already due, so the loop goes round again without being counted as idle.
  if (timeout == 0) return;
  const bool headless = Backend().headless();
  {
    std::unique_lock lock(mu_);
    // A wake that came in while the thread was busy means "look again":
    // going idle now could miss what the waker changed (the clock, say).
    if (wake_ || !posted_.empty() || !sent_.empty() || closed_) {
      wake_ = false;
      return;
    }
    waiting_ = true;
    ++idle_epoch_;
    idle_cv_.notify_all();
    if (headless) {
      cv_.wait_for(lock, std::chrono::milliseconds(timeout),
                   [&] { return wake_ || !posted_.empty() || !sent_.empty() || closed_; });
      waiting_ = false;
      wake_ = false;
      return;
    }
  }
  // mu_ is released for this wait, since Post and Call need it to add work.
  Backend().WaitForEvents(timeout);
  std::lock_guard lock(mu_);
  waiting_ = false;
  wake_ = false;
}

MessageQueue::LoopEnd MessageQueue::RunUntil(const std::function<bool()>& done, bool idle_limited) {
  auto last_activity = std::chrono::steady_clock::now();
  while (true) {
    // Asked again after every item, and before the quit flag, so a loop that is both done and
    // quitting reports kDone.
    if (done()) return LoopEnd::kDone;
    // The flag is left set, so outer loops on this thread end as well.
    if (quit_seen_) return LoopEnd::kQuit;
    if (PumpOnce(false)) {
      last_activity = std::chrono::steady_clock::now();
      continue;
    }
    if (idle_limited && Backend().headless()) {
      // Measured with the steady clock because the tick counter may be replaced and stand still.
      const auto idle = std::chrono::steady_clock::now() - last_activity;
      if (idle > std::chrono::milliseconds(g_idle_limit_ms.load())) return LoopEnd::kIdleLimit;
    }
    WaitForWork(kMaxWaitMs);
  }
}

void MessageQueue::PumpUntilIdle() {
  for (int i = 0; i < kMaxPumpItems && !quit_seen_; ++i) {
    if (!PumpOnce(false)) return;
  }
}

// An exit code of -1 is widened to 64 set bits, and the cast to int in Dispatch brings back -1.
void MessageQueue::PostQuit(int exit_code) { Post(WindowHandle::kNone, Message{msg::kQuit, static_cast<uint64_t>(exit_code), 0}); }

void MessageQueue::SetTimer(WindowHandle window, uint32_t timer_id, uint32_t period_ms) {
  const uint32_t due = platform::TickCount() + period_ms;
  // Window and id together name a timer; setting it again restarts it with the new period instead
  // of adding a second.
  for (Timer& t : timers_) {
    if (t.window == window && t.id == timer_id) {
      t.period = period_ms;
      t.due = due;
      return;
    }
  }
  timers_.push_back({window, timer_id, period_ms, due});
}

bool MessageQueue::KillTimer(WindowHandle window, uint32_t timer_id) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const Timer& t) { return t.window == window && t.id == timer_id; });
  if (it == timers_.end()) return false;
  timers_.erase(it);
  return true;
}

void MessageQueue::KillTimersOf(WindowHandle window) {
  std::erase_if(timers_, [&](const Timer& t) { return t.window == window; });
}

void MessageQueue::MarkDirty(WindowHandle window) {
  if (std::find(dirty_.begin(), dirty_.end(), window) == dirty_.end()) dirty_.push_back(window);
}

void MessageQueue::PopModal(Window* dialog) {
  auto it = std::find(modal_.rbegin(), modal_.rend(), dialog);
  // Removes the innermost entry for the dialog only. base() points one past its reverse iterator,
  // so the iterator is advanced first: in [A, B, A] this erases the last A.
  if (it != modal_.rend()) modal_.erase(std::next(it).base());
}

void MessageQueue::AddTopLevel(Window* w) {
  top_levels_.push_back(w);
  // The queue listens for broadcasts just while it has top-level windows: the first one starts it
  // and removing the last one stops it.
  if (top_levels_.size() == 1) ListenForBroadcasts(*this, true);
}

void MessageQueue::RemoveTopLevel(Window* w) {
  if (std::erase(top_levels_, w) != 0 && top_levels_.empty()) ListenForBroadcasts(*this, false);
}

// Drops what the queue keeps about the window, so no stale pointer stays in focus, capture or the
// modal list. Posted messages are left, as Dispatch discards those whose handle no longer
// resolves.
void MessageQueue::WindowEnded(Window* w) {
  if (focus_ == w) focus_ = nullptr;
  if (capture_ == w) capture_ = nullptr;
  KillTimersOf(w->handle());
  std::erase(dirty_, w->handle());
  std::erase(modal_, w);
}

// Loops already running pick up the new limit, as RunUntil reads it on each idle pass.
void MessageQueue::SetHeadlessIdleLimit(uint32_t ms) { g_idle_limit_ms.store(ms); }
uint32_t MessageQueue::HeadlessIdleLimit() { return g_idle_limit_ms.load(); }

}  // namespace platform::ui
