/*
 * Checks named events through several handles in one process, from a second thread and from forked
 * children. An event also shows as a file in the events folder, which goes when the last handle
 * closes, so each test has its own ScopedMachineRoot. Where one party must be waiting first, it
 * notifies a CrossProcessSignal just before the wait and the other acts only after that. A set
 * event or a readable descriptor stays so, which means that a change landing between the notice
 * and the wait is still seen.
 */
#include "platform/ipc/event.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/core/thread.h"
#include "platform/ipc/object_name.h"
#include "platform/ipc/tests/child_process.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::ipc {
namespace {

using testing::ChildProcess;
using testing::CrossProcessSignal;

constexpr const char* kEvent = "Global\\P1_REQUEST-0001";

class EventTest : public ::testing::Test {
 protected:
  // The name must be one that GlobalObjectFileName accepts, because its optional result is
  // dereferenced unchecked; a bare "Global\" would give nothing to dereference.
  std::filesystem::path EventFile(const std::string& name = kEvent) {
    return MachineFolderPath(MachineFolder::kEvents) / *GlobalObjectFileName(name);
  }
  platform::testing::ScopedMachineRoot root_;
};

TEST_F(EventTest, OpenFindsOnlyAnEventSomebodyKeeps) {
  EXPECT_EQ(NamedEvent::Open(kEvent), nullptr);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);

  auto created = NamedEvent::Create(kEvent, false);
  ASSERT_TRUE(created);
  EXPECT_EQ(GetLastError(), kErrorSuccess);
  auto opened = NamedEvent::Open(kEvent);
  ASSERT_TRUE(opened);
  // Closing one handle keeps the event for the other.
  created.reset();
  // The handle made here is a temporary that closes at the end of the statement, so `opened` is
  // again the only one left and its reset below removes the event.
  EXPECT_TRUE(NamedEvent::Open(kEvent));
  opened.reset();
  EXPECT_EQ(NamedEvent::Open(kEvent), nullptr);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(EventFile()));
}

TEST_F(EventTest, CreatingAnExistingEventOpensItAndKeepsItsState) {
  auto first = NamedEvent::Create(kEvent, true);
  ASSERT_TRUE(first);
  // The second Create asks for an unset event but joins the one already set. The last error is the
  // only sign of this, since the handle is valid either way.
  auto second = NamedEvent::Create(kEvent, false);
  ASSERT_TRUE(second);
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
  EXPECT_EQ(second->Wait(0), WaitResult::kSignaled);
}

TEST_F(EventTest, ItStaysSetUntilReset) {
  auto event = NamedEvent::Create(kEvent, false);
  ASSERT_TRUE(event);
  auto other = NamedEvent::Open(kEvent);
  ASSERT_TRUE(other);
  EXPECT_EQ(event->Wait(0), WaitResult::kTimeout);
  ASSERT_TRUE(other->Set());
  EXPECT_EQ(event->Wait(0), WaitResult::kSignaled);
  EXPECT_EQ(event->Wait(0), WaitResult::kSignaled);  // manual reset: a wait does not consume it
  EXPECT_EQ(other->Wait(0), WaitResult::kSignaled);
  ASSERT_TRUE(event->Reset());
  EXPECT_EQ(other->Wait(5), WaitResult::kTimeout);
}

TEST_F(EventTest, ASetInOneProcessWakesAWaiterInAnother) {
  auto event = NamedEvent::Create(kEvent, false);
  ASSERT_TRUE(event);
  CrossProcessSignal waiting;
  ChildProcess waiter([&] {
    auto mine = NamedEvent::Open(kEvent);
    if (!mine) return 1;
    // The notice comes after Open, so the parent's Set cannot run before the child holds its
    // handle. The exit status tells the failures apart: 1 for the open, 2 for the wait.
    waiting.Notify();
    return mine->Wait(testing::kChildWaitMs) == WaitResult::kSignaled ? 0 : 2;
  });
  ASSERT_TRUE(waiting.Await());
  ASSERT_TRUE(event->Set());
  EXPECT_EQ(waiter.Join(), 0);
}

TEST_F(EventTest, AWaiterWakesWhenAnotherProcessSets) {
  auto event = NamedEvent::Create(kEvent, false);
  ASSERT_TRUE(event);
  // The event exists before the fork, so the child's Open finds it however early the child runs.
  ChildProcess setter([] {
    auto mine = NamedEvent::Open(kEvent);
    return mine && mine->Set() ? 0 : 1;
  });
  EXPECT_EQ(event->Wait(testing::kChildWaitMs), WaitResult::kSignaled);
  EXPECT_EQ(setter.Join(), 0);
}

// The status inquiry's wait: any of several events wakes it (whichever
// process sets it), and so does a stop; nothing else ends a wait without end.
TEST_F(EventTest, AWaitForAnyOfSeveralEndsAtTheFirstSetOrAtTheStop) {
  auto first = NamedEvent::Create(kEvent, false);
  auto second = NamedEvent::Create("Global\\P1_REQUEST-0002", false);
  ASSERT_TRUE(first && second);
  // A null entry is passed over but keeps its place: the second event sits at index 2, and that is
  // the index expected in `which`, not 1.
  NamedEvent* const events[3] = {first.get(), nullptr, second.get()};

  struct Outcome {
    std::atomic<int> result{-1};
    std::atomic<size_t> which{99};
  };
  auto outcome = std::make_shared<Outcome>();
  CrossProcessSignal waiting;
  Thread waiter;
  ASSERT_TRUE(waiter.Start([&, outcome](const StopToken& stop) {
    waiting.Notify();
    size_t which = 99;
    outcome->result = static_cast<int>(WaitForAnyEvent(events, kInfinite, &stop, &which));
    outcome->which = which;
  }));
  ASSERT_TRUE(waiting.Await());
  ChildProcess setter([] {
    auto mine = NamedEvent::Open("Global\\P1_REQUEST-0002");
    return mine && mine->Set() ? 0 : 1;
  });
  EXPECT_EQ(setter.Join(), 0);
  ASSERT_TRUE(waiter.Join(testing::kChildWaitMs));
  EXPECT_EQ(outcome->result, static_cast<int>(WaitResult::kSignaled));
  EXPECT_EQ(outcome->which, 2u);

  // Without this reset the second event would still be set, and the next wait would end at once as
  // signaled without ever needing the stop.
  ASSERT_TRUE(second->Reset());
  outcome->result = -1;
  ASSERT_TRUE(waiter.Start([&, outcome](const StopToken& stop) {
    waiting.Notify();
    outcome->result = static_cast<int>(WaitForAnyEvent(events, kInfinite, &stop, nullptr));
  }));
  ASSERT_TRUE(waiting.Await());
  waiter.RequestStop();
  ASSERT_TRUE(waiter.Join(testing::kChildWaitMs)) << "the stop did not end the wait";
  // A stop is reported as kTimeout even though the wait had no time limit, so a caller that waits
  // without end has to look at its stop token to learn why it woke.
  EXPECT_EQ(outcome->result, static_cast<int>(WaitResult::kTimeout));
}

// A service's loop sleeps on its event until a descriptor of its own (a
// signal's) wakes it; the event, once set, still wins.
TEST_F(EventTest, AWaitEndsWhenItsWakeDescriptorTurnsReadable) {
  auto event = NamedEvent::Create(kEvent, false);
  ASSERT_TRUE(event);
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(wake, 0);
  std::atomic<int> result{-1};
  CrossProcessSignal waiting;
  Thread waiter;
  ASSERT_TRUE(waiter.Start([&](const StopToken&) {
    waiting.Notify();
    result = static_cast<int>(event->Wait(kInfinite, wake));
  }));
  ASSERT_TRUE(waiting.Await());
  // An eventfd turns readable once its counter is above zero, so adding 1 is enough to wake the
  // waiter.
  const uint64_t one = 1;
  ASSERT_EQ(::write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  const bool ended = waiter.Join(testing::kChildWaitMs);
  if (!ended) event->Set();  // lets the waiter go, so the test ends
  ASSERT_TRUE(ended) << "the descriptor did not end the wait";
  EXPECT_EQ(result, static_cast<int>(WaitResult::kTimeout));

  // Nobody has read the descriptor, so it is still readable here. Both causes are ready at once,
  // and the event must be the one reported.
  ASSERT_TRUE(event->Set());
  EXPECT_EQ(event->Wait(kInfinite, wake), WaitResult::kSignaled);
  ::close(wake);
}

TEST_F(EventTest, AnEventWhoseHoldersDiedIsGone) {
  CrossProcessSignal ready;
  ChildProcess holder([&] {
    auto event = NamedEvent::Create(kEvent, true);
    if (!event) return 1;
    ready.Notify();
    ::pause();  // until killed, without closing anything
    return 0;
  });
  ASSERT_TRUE(ready.Await());
  // The holder is still alive, so closing this temporary handle does not take the file away.
  EXPECT_TRUE(NamedEvent::Open(kEvent));
  holder.Kill();
  ASSERT_TRUE(std::filesystem::exists(EventFile()));  // left behind, set

  // The file alone does not make an event: with its only holder killed, Open must report the name
  // as missing although the file was there a moment ago.
  EXPECT_EQ(NamedEvent::Open(kEvent), nullptr);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  // A new event of that name starts afresh, not with the dead one's state.
  ChildProcess dying([] {  // ends without closing, leaving a set file for Create to meet
    auto event = NamedEvent::Create(kEvent, true);
    ::_exit(event ? 0 : 1);
    return 0;
  });
  // The child must have ended before Create runs; while it lived, Create would join its event and
  // report kErrorAlreadyExists.
  ASSERT_EQ(dying.Join(), 0);
  auto fresh = NamedEvent::Create(kEvent, false);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(GetLastError(), kErrorSuccess);
  // The dead event was created set and this one unset, so a time-out here proves that the old
  // state was not taken over.
  EXPECT_EQ(fresh->Wait(0), WaitResult::kTimeout);
}

TEST_F(EventTest, HostileNamesStayInsideTheEventsFolder) {
  // The names try to climb with backslashes behind a prefix, to climb with slashes, and to be too
  // long: spelled out at three bytes for each '/', the last would need 12000 bytes, far more than
  // a file name may have.
  for (const std::string& name : {std::string("Global\\..\\..\\x"), std::string("../../x"), std::string(4000, '/')}) {
    auto event = NamedEvent::Create(name, false);
    ASSERT_TRUE(event) << name;
    // The whole root is walked, not just the events folder, so that a file that landed in a
    // neighbouring folder is noticed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
      if (entry.is_directory()) continue;
      EXPECT_EQ(entry.path().parent_path(), MachineFolderPath(MachineFolder::kEvents)) << entry.path();
    }
  }
}

TEST_F(EventTest, TheFileAdmitsOwnerAndPipeGroupOnly) {
  {
    // With no pipe group configured, only the owner gets access. The inner scope closes this event
    // and so removes its file; the second half then creates a new file under the changed
    // configuration instead of joining this one.
    auto event = NamedEvent::Create(kEvent, false);
    ASSERT_TRUE(event);
    struct stat info {};
    ASSERT_EQ(::stat(EventFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another group needs root";
  std::ofstream(MachineFolderPath(MachineFolder::kConfig) / "pipe-group") << "nogroup\n";
  auto event = NamedEvent::Create(kEvent, false);
  ASSERT_TRUE(event);
  struct stat info {};
  ASSERT_EQ(::stat(EventFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0660u);
  // The expected number is the group id of "nogroup", written out here.
  EXPECT_EQ(info.st_gid, 65534u);
}

}  // namespace
}  // namespace platform::ipc
