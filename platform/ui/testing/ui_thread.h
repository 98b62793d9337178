// Test fixture: a user-interface thread of its own, so a test can open a
// modal dialog there and act on it from the test thread like a person would.
// The constructor selects the headless backend (unless TWL_UI asks for a
// display); the destructor ends every loop of the thread and joins it, and
// aborts the test program with a message instead of hanging when the thread
// does not end within 20 s.
//
// Threads: the member functions are for the test thread.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>

#include "platform/ui/message_queue.h"

namespace platform::ui::testing {

class UiThread {
 public:
  UiThread();
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Runs `fn` on the thread and waits for it; `fn` must not run a modal loop
  // (use Start for that).
  template <typename F>
  auto Run(F fn) -> decltype(fn()) {
    using R = decltype(fn());
    if constexpr (std::is_void_v<R>) {
      queue_->Call([&]() -> int64_t {
        fn();
        return 0;
      });
    } else {
      std::optional<R> result;
      queue_->Call([&]() -> int64_t {
        result.emplace(fn());
        return 0;
      });
      return result ? std::move(*result) : R{};
    }
  }
  // Starts `fn` on the thread (a DoModal, say) and returns at once.
  std::future<int> Start(std::function<int()> fn);
  // Waits until the thread has nothing left to do (bounded, real time).
  bool WaitIdle(uint32_t timeout_ms = 10000);
  MessageQueue& queue() { return *queue_; }

 private:
  std::shared_ptr<MessageQueue> queue_;
  std::thread thread_;
  std::promise<void> ended_;
  std::future<void> ended_future_;
};

}  // namespace platform::ui::testing
