/*
 * Checks who owns a named mutex and how ownership ends: by release, by the owner's death, or by
 * closing the last handle. Ownership belongs to a thread, not to a handle, so the tests use a
 * second thread or a forked child wherever a competitor is needed. They tell an orderly hand-over
 * (kSignaled) from a broken one (kAbandoned); both make the waiter the owner, who must then
 * release.
 */
#include "platform/ipc/mutex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/core/last_error.h"
#include "platform/ipc/tests/child_process.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::ipc {
namespace {

using testing::ChildProcess;
using testing::CrossProcessSignal;

constexpr const char* kMutex = "Global\\TwlTbGblMutex-tool";

class MutexTest : public ::testing::Test {
 protected:
  platform::testing::ScopedMachineRoot root_;
};

// Result of a try from another thread of this process.
WaitResult TryFromAnotherThread(NamedMutex& mutex) {
  // The try needs its own thread, since a Wait by the owning thread would succeed again. Whatever
  // it gains it releases in that same thread, so the mutex is left as it was found.
  WaitResult result = WaitResult::kFailed;
  std::thread([&] {
    result = mutex.Wait(0);
    if (result == WaitResult::kSignaled || result == WaitResult::kAbandoned) mutex.Release();
  }).join();
  return result;
}

TEST_F(MutexTest, TheOwningThreadMayWaitAgainAndReleasesOncePerWait) {
  auto mutex = NamedMutex::OpenOrCreate(kMutex);
  ASSERT_TRUE(mutex);
  auto same = NamedMutex::OpenOrCreate(kMutex);  // a second handle to the same mutex
  ASSERT_TRUE(same);
  ASSERT_EQ(mutex->Wait(0), WaitResult::kSignaled);
  // The count is shared by both handles: two waits make 2, the first release leaves 1 and others
  // still time out, the second leaves 0, and a third is refused.
  ASSERT_EQ(same->Wait(0), WaitResult::kSignaled);
  EXPECT_TRUE(mutex->Release());
  EXPECT_EQ(TryFromAnotherThread(*mutex), WaitResult::kTimeout);  // still owned once
  EXPECT_TRUE(same->Release());
  EXPECT_FALSE(mutex->Release());
  EXPECT_EQ(GetLastError(), kErrorNotOwner);
  EXPECT_EQ(TryFromAnotherThread(*mutex), WaitResult::kSignaled);
}

TEST_F(MutexTest, OnlyTheOwningThreadReleases) {
  auto mutex = NamedMutex::OpenOrCreate(kMutex);
  ASSERT_TRUE(mutex);
  ASSERT_EQ(mutex->Wait(0), WaitResult::kSignaled);
  bool released = true;
  uint32_t error = 0;
  std::thread([&] {
    released = mutex->Release();
    // The last error is kept per thread, so it has to be read here, not after the join.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(released);
  EXPECT_EQ(error, kErrorNotOwner);
  EXPECT_TRUE(mutex->Release());
}

TEST_F(MutexTest, AWaitingThreadGetsItWhenTheOwnerReleases) {
  auto mutex = NamedMutex::OpenOrCreate(kMutex);
  ASSERT_TRUE(mutex);
  ASSERT_EQ(mutex->Wait(0), WaitResult::kSignaled);
  WaitResult result = WaitResult::kFailed;
  std::thread waiter([&] {
    result = mutex->Wait(testing::kChildWaitMs);
    mutex->Release();
  });
  // The release may come before or after the waiter starts its Wait; the result is kSignaled in
  // both cases.
  mutex->Release();
  waiter.join();
  EXPECT_EQ(result, WaitResult::kSignaled);
}

TEST_F(MutexTest, AnotherProcessWaitsUntilTheHolderReleases) {
  // Both signals must exist before the fork, so that parent and child share the same pipes.
  CrossProcessSignal held, release;
  ChildProcess holder([&] {
    auto mutex = NamedMutex::OpenOrCreate(kMutex);
    if (!mutex || mutex->Wait(0) != WaitResult::kSignaled) return 1;
    held.Notify();
    if (!release.Await()) return 2;
    return mutex->Release() ? 0 : 3;
  });
  ASSERT_TRUE(held.Await());
  auto mutex = NamedMutex::OpenOrCreate(kMutex);
  ASSERT_TRUE(mutex);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kTimeout);
  EXPECT_EQ(mutex->Wait(5), WaitResult::kTimeout);
  release.Notify();
  EXPECT_EQ(mutex->Wait(testing::kChildWaitMs), WaitResult::kSignaled);  // an orderly release
  EXPECT_EQ(holder.Join(), 0);
  EXPECT_TRUE(mutex->Release());
}

TEST_F(MutexTest, AKilledHolderLeavesItAbandoned) {
  CrossProcessSignal held;
  ChildProcess holder([&] {
    auto mutex = NamedMutex::OpenOrCreate(kMutex);
    if (!mutex || mutex->Wait(0) != WaitResult::kSignaled) return 1;
    held.Notify();
    ::pause();  // until killed
    return 0;
  });
  ASSERT_TRUE(held.Await());
  auto mutex = NamedMutex::OpenOrCreate(kMutex);
  ASSERT_TRUE(mutex);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kTimeout);
  holder.Kill();
  // The killed process ran no release, yet the wait ends and hands over ownership; the result is
  // the only warning that shared data may be half changed.
  EXPECT_EQ(mutex->Wait(testing::kChildWaitMs), WaitResult::kAbandoned);
  ASSERT_TRUE(mutex->Release());
  // Once released in order, the next owner takes it plainly.
  EXPECT_EQ(mutex->Wait(0), WaitResult::kSignaled);
  EXPECT_TRUE(mutex->Release());
}

TEST_F(MutexTest, ClosingTheLastHandleWhileOwningAbandonsIt) {
  auto mutex = NamedMutex::OpenOrCreate(kMutex);
  ASSERT_TRUE(mutex);
  ASSERT_EQ(mutex->Wait(0), WaitResult::kSignaled);
  // The owning thread lives on, but this was the only handle, so the ownership ends unreleased and
  // the same thread finds the mutex abandoned.
  mutex.reset();
  auto again = NamedMutex::OpenOrCreate(kMutex);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Wait(0), WaitResult::kAbandoned);
  EXPECT_TRUE(again->Release());
}

TEST_F(MutexTest, InvalidNameIsRefused) {
  // Nothing is left of this name once the prefix is taken off.
  EXPECT_EQ(NamedMutex::OpenOrCreate("Global\\"), nullptr);
  EXPECT_EQ(GetLastError(), kErrorInvalidName);
}

}  // namespace
}  // namespace platform::ipc
