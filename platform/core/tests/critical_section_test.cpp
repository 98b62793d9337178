/*
 * Tests that the section is re-entrant for its holder, shuts out other threads until the enters
 * are balanced by leaves, and really excludes two threads from shared data.
 */
#include "platform/core/critical_section.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform {
namespace {

// The attempt needs a thread of its own, since the holder would simply re-enter. The join makes
// reading `entered` safe.
bool OtherThreadCanEnter(CriticalSection& section) {
  bool entered = false;
  std::thread other([&] {
    entered = section.TryEnter();
    if (entered) section.Leave();
  });
  other.join();
  return entered;
}

TEST(CriticalSection, HolderReentersAndOthersWaitUntilEveryEnterIsLeft) {
  CriticalSection section;
  section.Enter();
  {
    CriticalSectionLock again(section);  // a nested call path of the same thread
    // The third level held by this thread; the Leave and the end of the block bring it back to
    // one.
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
  }
  EXPECT_FALSE(OtherThreadCanEnter(section)) << "still held once";
  section.Leave();
  EXPECT_TRUE(OtherThreadCanEnter(section));
}

TEST(CriticalSection, GuardsASharedCounter) {
  CriticalSection section;
  long counter = 0;
  constexpr int kRounds = 100000;
  auto work = [&] {
    for (int i = 0; i < kRounds; ++i) {
      CriticalSectionLock lock(section);
      // A plain long: without the lock, updates could be lost and the total fall short of 200000.
      counter = counter + 1;
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 2L * kRounds);
}

}  // namespace
}  // namespace platform
