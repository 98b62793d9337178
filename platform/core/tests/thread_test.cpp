#include "platform/core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <poll.h>

#include "platform/core/last_error.h"

namespace platform {
namespace {

using std::chrono::seconds;

// A latch the test opens; whatever waits on it is released at the latest
// when the test ends, so a failing test never leaves a thread blocked.
class Gate {
 public:
  ~Gate() { Open(); }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Bounded wait; false when the gate stayed shut.
  bool WaitFor(seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// The body of a well-behaved service thread: polls its stop flag, but gives
// up after a bounded time so a broken stop never hangs the test. Reports
// whether the stop flag ended it.
Thread::Body PollUntilStopped(std::shared_ptr<std::atomic<int>> ended_by) {
  return [ended_by](const StopToken& stop) {
    const auto limit = std::chrono::steady_clock::now() + seconds(20);
    while (!stop.StopRequested() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ended_by->store(stop.StopRequested() ? 1 : 2);
  };
}

TEST(Thread, StopFlagEndsAPollingThreadAndJoinReportsIt) {
  auto ended_by = std::make_shared<std::atomic<int>>(0);
  Thread thread;
  EXPECT_TRUE(thread.Join(0)) << "no thread: nothing to wait for";
  EXPECT_EQ(thread.Id(), 0u);

  ASSERT_TRUE(thread.Start(PollUntilStopped(ended_by)));
  EXPECT_TRUE(thread.Running());
  EXPECT_NE(thread.Id(), 0u);
  EXPECT_NE(thread.Id(), CurrentThreadId());
  EXPECT_FALSE(thread.StopRequested());

  thread.RequestStop();
  EXPECT_TRUE(thread.Join(10000));
  EXPECT_EQ(ended_by->load(), 1) << "the body must have seen the stop flag";
  EXPECT_FALSE(thread.Running());
  EXPECT_FALSE(thread.Joinable());
  EXPECT_EQ(thread.Id(), 0u);
}

// A stop ends a long pause and any descriptor wait on the stop descriptor
// at once, and a pause begun after the stop does not sleep at all.
TEST(Thread, StopEndsAPauseAndTurnsTheStopDescriptorReadableAtOnce) {
  struct Seen {
    std::atomic<bool> pause_ended_by_stop{false};
    std::atomic<bool> descriptor_readable{false};
    std::atomic<bool> later_pause_returned{false};
  };
  auto seen = std::make_shared<Seen>();
  Gate paused;
  Thread thread;
  ASSERT_TRUE(thread.Start([seen, &paused](const StopToken& stop) {
    EXPECT_FALSE(stop.PauseUnlessStopped(1)) << "a short pause without a stop ends by itself";
    pollfd entry{stop.StopDescriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, 0), 0) << "not readable before the stop";
    paused.Open();
    seen->pause_ended_by_stop = stop.PauseUnlessStopped(60000);
    seen->descriptor_readable = poll(&entry, 1, 0) == 1;
    seen->later_pause_returned = stop.PauseUnlessStopped(60000);
  }));
  ASSERT_TRUE(paused.WaitFor(seconds(10)));
  const auto start = std::chrono::steady_clock::now();
  thread.RequestStop();
  ASSERT_TRUE(thread.Join(10000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10));
  EXPECT_TRUE(seen->pause_ended_by_stop);
  EXPECT_TRUE(seen->descriptor_readable);
  EXPECT_TRUE(seen->later_pause_returned);
}

TEST(Thread, StartRefusedWhileAThreadIsHeldAndAllowedAfterJoin) {
  auto ended_by = std::make_shared<std::atomic<int>>(0);
  Thread thread;
  ASSERT_TRUE(thread.Start(PollUntilStopped(ended_by)));
  SetLastError(kErrorSuccess);
  EXPECT_FALSE(thread.Start([](const StopToken&) {}));
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);

  ASSERT_TRUE(thread.StopAndJoin(10000));
  std::atomic<bool> second_ran{false};
  ASSERT_TRUE(thread.Start([&](const StopToken& stop) { second_ran = !stop.StopRequested(); }));
  EXPECT_TRUE(thread.Join(10000));
  EXPECT_TRUE(second_ran) << "a new thread starts with a clear stop flag";
}

// The print monitor's last resort: a thread that ignores its stop flag is
// waited for a bounded time and then abandoned; it may run on and must still
// find its stop flag set and valid.
TEST(Thread, ThreadThatDoesNotEndIsTimedOutAndAbandoned) {
  auto gate = std::make_shared<Gate>();
  auto finished = std::make_shared<Gate>();
  auto saw_stop = std::make_shared<std::atomic<bool>>(false);
  {
    Thread thread;
    ASSERT_TRUE(thread.Start([gate, finished, saw_stop](const StopToken& stop) {
      // Deaf to the stop flag until the test opens the gate; the bound only
      // keeps a broken Join from hanging the test.
      gate->WaitFor(seconds(20));
      saw_stop->store(stop.StopRequested());
      finished->Open();
    }));
    EXPECT_FALSE(thread.Join(0));
    SetLastError(kErrorSuccess);
    EXPECT_FALSE(thread.StopAndJoin(20));
    EXPECT_EQ(GetLastError(), kErrorTimeout);
    EXPECT_FALSE(thread.Joinable()) << "abandoned";
    EXPECT_TRUE(thread.StopRequested());

    // The object is free for a new thread at once.
    ASSERT_TRUE(thread.Start([](const StopToken&) {}));
    EXPECT_TRUE(thread.Join(10000));
  }  // the owner is gone; the abandoned thread still runs

  gate->Open();
  ASSERT_TRUE(finished->WaitFor(seconds(20)));
  EXPECT_TRUE(saw_stop->load());
}

TEST(Thread, DestructorStopsAndWaitsForARunningThread) {
  auto ended_by = std::make_shared<std::atomic<int>>(0);
  {
    Thread thread;
    ASSERT_TRUE(thread.Start(PollUntilStopped(ended_by)));
  }
  EXPECT_EQ(ended_by->load(), 1) << "the destructor must stop the thread and wait for it";
}

TEST(Thread, JoinFromTheThreadItselfIsRefusedInsteadOfDeadlocking) {
  Gate started;
  std::atomic<bool> joined{true};
  std::atomic<uint32_t> error{0};
  Thread thread;
  ASSERT_TRUE(thread.Start([&](const StopToken&) {
    started.WaitFor(seconds(20));  // the owner has finished Start
    joined = thread.Join(kInfinite);
    error = GetLastError();
  }));
  started.Open();
  ASSERT_TRUE(thread.Join(10000));
  EXPECT_FALSE(joined);
  EXPECT_EQ(error.load(), kErrorInvalidParameter);
}

}  // namespace
}  // namespace platform
