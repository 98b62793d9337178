#include "platform/core/thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/core/last_error.h"
#include "platform/core/tick.h"

namespace platform {

// Shared by the owner and the thread, so an abandoned thread still has a
// valid stop flag after its owner is gone.
struct StopToken::State {
  State() : stop_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~State() {
    if (stop_fd >= 0) ::close(stop_fd);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void RequestStop() {
    {
      std::lock_guard lock(mutex);
      if (stop.load(std::memory_order_acquire)) return;
      // The descriptor turns readable before the flag is set: a body that has
      // seen the stop finds its descriptor readable too.
      if (stop_fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stop_fd, &one, sizeof one);
      }
      stop.store(true, std::memory_order_release);
    }
    changed.notify_all();
  }

  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable changed;  // a stop, the start or the end of the body
  bool started = false;   // guarded by mutex
  bool finished = false;  // guarded by mutex
  uint32_t thread_id = 0; // written once before `started`
  const int stop_fd;      // readable from the stop on
};

struct Thread::Control {
  std::thread thread;
};

bool StopToken::StopRequested() const { return state_ && state_->stop.load(std::memory_order_acquire); }

bool StopToken::PauseUnlessStopped(uint32_t ms) const {
  if (!state_) {
    Sleep(ms);
    return false;
  }
  std::unique_lock lock(state_->mutex);
  const auto stopped = [&] { return state_->stop.load(std::memory_order_acquire); };
  if (ms == kInfinite) {
    state_->changed.wait(lock, stopped);
    return true;
  }
  return state_->changed.wait_for(lock, std::chrono::milliseconds(ms), stopped);
}

int StopToken::StopDescriptor() const { return state_ ? state_->stop_fd : -1; }

Thread::Thread() = default;

Thread::~Thread() {
  if (!Joinable()) return;
  if (control_->thread.get_id() == std::this_thread::get_id()) {
    // A thread cannot wait for itself; the body ends on its own.
    control_->thread.detach();
    return;
  }
  RequestStop();
  Join(kInfinite);
}

bool Thread::Start(Body body) {
  if (Joinable()) {
    SetLastError(kErrorAlreadyExists);
    return false;
  }
  try {
    auto state = std::make_shared<StopToken::State>();
    auto control = std::make_unique<Control>();
    control->thread = std::thread([state, body = std::move(body)]() mutable {
      {
        std::lock_guard lock(state->mutex);
        state->thread_id = CurrentThreadId();
        state->started = true;
      }
      state->changed.notify_all();
      {
        // The body and what it captured are gone before the owner hears of
        // the end, so a joined thread holds nothing of the owner's.
        Body run = std::move(body);
        run(StopToken(state));
      }
      {
        std::lock_guard lock(state->mutex);
        state->finished = true;
      }
      state->changed.notify_all();
    });
    {
      // Wait for the thread to record its id, so Id() is right at once.
      std::unique_lock lock(state->mutex);
      state->changed.wait(lock, [&] { return state->started; });
    }
    state_ = std::move(state);
    control_ = std::move(control);
    return true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  SetLastError(kErrorNotEnoughMemory);
  return false;
}

void Thread::RequestStop() {
  if (state_) state_->RequestStop();
}

bool Thread::StopRequested() const { return state_ && state_->stop.load(std::memory_order_acquire); }

bool Thread::Joinable() const { return control_ && control_->thread.joinable(); }

bool Thread::Running() const {
  if (!Joinable()) return false;
  std::lock_guard lock(state_->mutex);
  return !state_->finished;
}

bool Thread::Join(uint32_t timeout_ms) {
  if (!Joinable()) return true;
  if (control_->thread.get_id() == std::this_thread::get_id()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  {
    std::unique_lock lock(state_->mutex);
    const auto finished = [&] { return state_->finished; };
    if (timeout_ms == kInfinite) {
      state_->changed.wait(lock, finished);
    } else if (!state_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), finished)) {
      SetLastError(kErrorTimeout);
      return false;
    }
  }
  // The body has returned; what is left of the thread is its exit.
  control_->thread.join();
  return true;
}

void Thread::Abandon() {
  if (!Joinable()) return;
  RequestStop();
  control_->thread.detach();
}

bool Thread::StopAndJoin(uint32_t timeout_ms) {
  RequestStop();
  if (Join(timeout_ms)) return true;
  Abandon();
  return false;
}

uint32_t Thread::Id() const { return Joinable() ? state_->thread_id : 0; }

uint32_t CurrentThreadId() { return static_cast<uint32_t>(gettid()); }

}  // namespace platform
