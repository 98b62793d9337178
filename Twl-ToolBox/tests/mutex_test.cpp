// Local mutexes between threads, and the machine-wide mutex between threads
// and processes: who gets it, who waits in vain, and what a dead holder leaves.
#include "Twl-ToolBox/twl_tb_mx.h"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Twl-ToolBox/twl_tb_la.h"
#include "platform/core/last_error.h"
#include "platform/ipc/mutex.h"
#include "platform/ipc/tests/child_process.h"
#include "platform/testing/scoped_machine_root.h"

namespace {

using platform::ipc::testing::ChildProcess;
using platform::ipc::testing::CrossProcessSignal;

TEST(LocalMutex, KeepsThreadsOutWhileOneHoldsIt) {
  void* mutex = Twl_Tb_Mx_CreateLocMutex();
  ASSERT_NE(mutex, nullptr);
  // Increments that are not atomic: any two threads inside at once lose some.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        Twl_Tb_Mx_EnterLocMutex(mutex);
        const long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
        Twl_Tb_Mx_LeaveLocMutex(mutex);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 4 * 20000);
  Twl_Tb_Mx_DestroyLocMutex(mutex);
}

TEST(LocalMutex, TheHolderMayEnterAgain) {
  void* mutex = Twl_Tb_Mx_CreateLocMutex();
  ASSERT_NE(mutex, nullptr);
  Twl_Tb_Mx_EnterLocMutex(mutex);
  Twl_Tb_Mx_EnterLocMutex(mutex);  // would deadlock if it were not re-entrant
  Twl_Tb_Mx_LeaveLocMutex(mutex);
  Twl_Tb_Mx_LeaveLocMutex(mutex);
  Twl_Tb_Mx_DestroyLocMutex(mutex);
}

TEST(LocalMutex, NullAndForeignBlocksAreIgnored) {
  Twl_Tb_Mx_EnterLocMutex(nullptr);
  Twl_Tb_Mx_LeaveLocMutex(nullptr);
  Twl_Tb_Mx_DestroyLocMutex(nullptr);
  void* other = Twl_Tb_La_AllocMem(3);  // a block of the library, but no mutex
  ASSERT_NE(other, nullptr);
  Twl_Tb_Mx_EnterLocMutex(other);
  Twl_Tb_Mx_DestroyLocMutex(other);
  EXPECT_EQ(Twl_Tb_La_AllocMemSize(other), 3u);  // still there, not freed as a mutex
  EXPECT_EQ(Twl_Tb_La_Free(other), 1);
}

class GlobalMutex : public ::testing::Test {
 protected:
  // Whether another thread of this process gets the mutex (giving it back at once).
  static bool OtherThreadGets(const char* name) {
    bool got = false;
    std::thread([&] {
      void* handle = Twl_Tb_Mx_LockGblMutex(name);
      got = handle != nullptr;
      Twl_Tb_Mx_UnlockGblMutex(handle);
    }).join();
    return got;
  }
  platform::testing::ScopedMachineRoot root_;
};

TEST_F(GlobalMutex, OneThreadAtATimeAndItsOwnerMayTakeItAgain) {
  void* first = Twl_Tb_Mx_LockGblMutex("tool");
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(OtherThreadGets("tool"));
  EXPECT_TRUE(OtherThreadGets("other tool"));  // each name is a mutex of its own
  void* again = Twl_Tb_Mx_LockGblMutex("tool");
  ASSERT_NE(again, nullptr);
  Twl_Tb_Mx_UnlockGblMutex(again);
  EXPECT_FALSE(OtherThreadGets("tool"));  // still held once
  Twl_Tb_Mx_UnlockGblMutex(first);
  EXPECT_TRUE(OtherThreadGets("tool"));
}

// Other programs lock the same mutex by its system name.
TEST_F(GlobalMutex, IsTheSystemMutexOfThePrefixedName) {
  auto system_mutex = platform::ipc::NamedMutex::OpenOrCreate("Global\\TwlTbGblMutex-tool");
  ASSERT_TRUE(system_mutex);
  bool held = false;
  std::thread([&] { held = system_mutex->Wait(0) == platform::ipc::WaitResult::kSignaled; }).join();
  ASSERT_TRUE(held);  // owned by a thread that has ended: this process keeps it
  EXPECT_EQ(Twl_Tb_Mx_LockGblMutex("tool"), nullptr);
  EXPECT_TRUE(OtherThreadGets("Tool"));  // names are case-sensitive
}

TEST_F(GlobalMutex, AnotherProcessWaitsInVainUntilTheHolderUnlocks) {
  CrossProcessSignal locked, unlock, unlocked;
  ChildProcess holder([&] {
    void* handle = Twl_Tb_Mx_LockGblMutex("tool");
    if (handle == nullptr) return 1;
    locked.Notify();
    if (!unlock.Await()) return 2;
    Twl_Tb_Mx_UnlockGblMutex(handle);
    unlocked.Notify();
    return 0;
  });
  ASSERT_TRUE(locked.Await());
  // The second process gets nothing, and only once its 250 ms have passed.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Twl_Tb_Mx_LockGblMutex("tool"), nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(245));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorTimeout);
  unlock.Notify();
  ASSERT_TRUE(unlocked.Await());
  void* handle = Twl_Tb_Mx_LockGblMutex("tool");
  EXPECT_NE(handle, nullptr);
  Twl_Tb_Mx_UnlockGblMutex(handle);
  EXPECT_EQ(holder.Join(), 0);
}

// A holder that died holding the mutex may have left half done what it
// guarded: the next lock gets nothing, but gives the mutex back, so the lock
// after it has it, and no one is kept out for good.
TEST_F(GlobalMutex, AHolderThatDiedFailsOneLockAndThenItIsFree) {
  ChildProcess holder([] { return Twl_Tb_Mx_LockGblMutex("tool") != nullptr ? 0 : 1; });
  ASSERT_EQ(holder.Join(), 0);
  EXPECT_EQ(Twl_Tb_Mx_LockGblMutex("tool"), nullptr);
  EXPECT_TRUE(OtherThreadGets("tool"));  // released, not kept by this thread
  void* handle = Twl_Tb_Mx_LockGblMutex("tool");
  ASSERT_NE(handle, nullptr);
  Twl_Tb_Mx_UnlockGblMutex(handle);
  EXPECT_TRUE(OtherThreadGets("tool"));  // and it was given back properly
}

TEST_F(GlobalMutex, ANullNameGetsNothing) {
  EXPECT_EQ(Twl_Tb_Mx_LockGblMutex(nullptr), nullptr);
  Twl_Tb_Mx_UnlockGblMutex(nullptr);
}

}  // namespace
