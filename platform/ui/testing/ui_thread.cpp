/*
 * Runs a message loop on a second thread and hands its queue to the creating thread. The
 * constructor blocks until that queue exists, so later calls can use it at once.
 */
#include "platform/ui/testing/ui_thread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/backend.h"

namespace platform::ui::testing {

UiThread::UiThread() {
  UseHeadlessUnlessAsked();
  ended_future_ = ended_.get_future();
  std::promise<std::shared_ptr<MessageQueue>> made;
  auto queue_future = made.get_future();
  thread_ = std::thread([this, &made] {
    auto queue = MessageQueue::Current();
    made.set_value(queue);
    // The condition is never true, so the loop runs until the destructor posts quit.
    queue->RunUntil([] { return false; }, false);
    ended_.set_value();
  });
  queue_ = queue_future.get();
}

UiThread::~UiThread() {
  queue_->PostQuit(0);
  // std::thread::join has no time limit, hence the wait on a future first.
  if (ended_future_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "UiThread: the user-interface thread did not end within 20 s\n");
    std::abort();
  }
  thread_.join();
}

std::future<int> UiThread::Start(std::function<int()> fn) {
  auto promise = std::make_shared<std::promise<int>>();
  std::future<int> future = promise->get_future();
  // std::function needs a copyable callable and a promise can only be moved, so it is shared.
  queue_->PostCall([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  return future;
}

bool UiThread::WaitIdle(uint32_t timeout_ms) { return queue_->WaitIdle(timeout_ms); }

}  // namespace platform::ui::testing
