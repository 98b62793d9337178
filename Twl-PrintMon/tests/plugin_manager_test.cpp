// The plug-in loader and service thread, with test plug-ins that export no,
// some or all entry points.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "Twl-PrintMon/plugin_manager.h"
#include "Twl-PrintMon/tests/monitor_fakes.h"
#include "Twl-PrintMon/tests/plugins/test_plugin.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::pm {
namespace {

using testing::Bytes;
using testing::FakePort;
using testing::FakeSpooler;
using testing::WaitFor;

// The test holds its own reference to the plug-in module, so the manager
// loads the same instance and the test reads what the plug-in recorded.
class LoadedTestPlugin {
 public:
  // The control block is a static inside the module, so a module that stays loaded from one test
  // to the next keeps its values. Reset clears the calls and answers an earlier test left there.
  // Either a failed dlopen or a missing TestPlugin_Control leaves control_ null.
  explicit LoadedTestPlugin(const char* path) : path_(path), module_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (module_ != nullptr) {
      auto control = reinterpret_cast<TestPluginControlFunction>(dlsym(module_, "TestPlugin_Control"));
      control_ = control != nullptr ? control() : nullptr;
    }
    if (control_ != nullptr) control_->Reset();
  }
  // This gives up only the test's own reference. Tests declare the plug-in before the manager, so
  // the manager is destroyed first, while the control block is still mapped.
  ~LoadedTestPlugin() {
    if (module_ != nullptr) dlclose(module_);
  }
  TestPluginControl& operator*() { return *control_; }
  TestPluginControl* operator->() { return control_; }
  // The two operators above do not check for null, so a test has to assert ok() before it touches
  // the control block.
  bool ok() const { return control_ != nullptr; }
  const char* path() const { return path_; }

 private:
  const char* path_;
  void* module_;
  TestPluginControl* control_ = nullptr;
};

class PluginManagerTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, not in the order of use: the spooler must exist before
  // the log manager takes its address, and the log manager before the I/O manager is given it.
  PluginManagerTest()
      : log(std::make_shared<LogManager>(&spooler)), io(std::make_shared<IoManager>(*log)) {
    log->Begin("Printer", "USB001", DriverSettings{});
    // EXPECT rather than ASSERT, since ASSERT returns from the function and a constructor cannot
    // do that.
    EXPECT_TRUE(io->Start("Printer", "USB001", FakePort::Table()));
  }

  // The 5 is the service thread's turn in milliseconds. stop_wait_ms bounds how long Stop waits
  // for that thread; a test that wants Stop to give up on a running call passes a small value.
  std::unique_ptr<PluginManager> Make(uint32_t stop_wait_ms = 5000) {
    return std::make_unique<PluginManager>(io, log, PluginManager::Options{5, stop_wait_ms});
  }

  // Every published state record's plug-in call and flags, in order.
  std::vector<std::pair<uint32_t, uint32_t>> PublishedPluginStates() {
    // The service thread can publish records too, so the list is read under the spooler's own
    // mutex.
    std::lock_guard lock(spooler.mutex);
    std::vector<std::pair<uint32_t, uint32_t>> states;
    for (const auto& write : spooler.writes) {
      PrintMonInfo info;
      std::memcpy(&info, write.data.data(), sizeof(info));
      // Unary plus turns each field into a plain value, so emplace_back binds its references to a
      // temporary and not to a field inside the record.
      states.emplace_back(+info.PmpCall, +info.PmpFlags);
    }
    return states;
  }

  // Destruction runs upwards from io to root. The spooler and the port therefore outlive the
  // managers that use them; moving a member changes that.
  platform::testing::ScopedMachineRoot root;
  FakeSpooler spooler;
  FakePort port{"USB001"};
  std::shared_ptr<LogManager> log;
  std::shared_ptr<IoManager> io;
};

TEST_F(PluginManagerTest, WithoutAPluginEveryHookAnswersNoEntryPoint) {
  // Two ways to have no plug-in: no module at that path, and a module that loads but exports no
  // entry point. Start succeeds for both.
  for (const char* path : {"/nonexistent/Twl_PrintMonPlugin_x64.dll", TEST_PLUGIN_NONE}) {
    SCOPED_TRACE(path);
    auto manager = Make();
    ASSERT_TRUE(manager->Start("Printer", "USB001", path));
    EXPECT_FALSE(manager->HasPlugin());
    EXPECT_EQ(manager->StartDocument("Printer", 1, 1, nullptr, nullptr), kNoEntryPoint);
    EXPECT_EQ(manager->StartPage(), kNoEntryPoint);
    EXPECT_EQ(manager->EndPage(), kNoEntryPoint);
    EXPECT_EQ(manager->CancelQuestion(60), kNoEntryPoint);
    EXPECT_EQ(manager->EndDocument(), kNoEntryPoint);
    EXPECT_EQ(manager->ServiceIntervalMs(), 0u);
    // The service thread runs even with no plug-in to call. Its flag may come up after Start has
    // returned, hence the wait.
    ASSERT_TRUE(WaitFor([&] { return (+log->Snapshot().PmpFlags & kPmpFlagServiceRunning) != 0; }));
    manager->Stop();
    EXPECT_EQ(+log->Snapshot().PmpFlags, 0u);
  }
}

TEST_F(PluginManagerTest, PluginIsLoadedByFullPathOnly) {
  auto manager = Make();
  // The name has no slash, which is what makes dlopen search the library path. Start still
  // succeeds, as it does for a missing module.
  ASSERT_TRUE(manager->Start("Printer", "USB001", "libTwl_PrintMon_test_plugin_full.so"));
  EXPECT_FALSE(manager->HasPlugin()) << "a bare name would make the loader search";
}

TEST_F(PluginManagerTest, PartialPluginIsCalledWhereItHasEntryPoints) {
  LoadedTestPlugin plugin(TEST_PLUGIN_PARTIAL);
  ASSERT_TRUE(plugin.ok());
  // An interval of 0 leaves the service routine out of the recorded calls, and a cancel answer of
  // 1 shows that the plug-in's own answer is passed on.
  plugin->interval_seconds = 0;
  plugin->cancel_answer = 1;
  auto manager = Make();
  ASSERT_TRUE(manager->Start("Printer", "USB001", plugin.path()));
  EXPECT_TRUE(manager->HasPlugin());
  EXPECT_EQ(manager->StartDocument("Printer", 5, 1, nullptr, nullptr), kNoEntryPoint);
  EXPECT_EQ(manager->StartPage(), kNoEntryPoint);
  EXPECT_EQ(manager->EndPage(), 1);
  EXPECT_EQ(manager->CancelQuestion(42), 1);
  EXPECT_EQ(manager->EndDocument(), kNoEntryPoint);
  manager->Stop();
  // The partial module has no StartDocument, StartPage, EndDocument or EndMonitor, so neither the
  // hooks above nor Stop leave a trace of them here.
  EXPECT_EQ(plugin->Calls(), (std::vector<std::string>{"StartMonitor USB001 Printer", "EndPage", "CancelDocument"}));
  EXPECT_EQ(plugin->cancel_seconds, std::vector<uint32_t>{42});
}

TEST_F(PluginManagerTest, IntervalInSecondsIsClampedToFiveToThirtyMinutes) {
  LoadedTestPlugin plugin(TEST_PLUGIN_PARTIAL);
  ASSERT_TRUE(plugin.ok());
  // 3 s gives 3000 ms, below the floor, so 5000 is used; 3600 s gives 3600000 ms, above the
  // ceiling, so 1800000 is used. 0 is not raised to the floor but stays 0.
  const struct {
    uint32_t seconds;
    uint32_t used_ms;
  } cases[] = {{0, 0}, {1, 5000}, {3, 5000}, {5, 5000}, {6, 6000}, {1799, 1799000}, {1800, 1800000},
               {3600, 1800000}, {0xFFFFFFFF, 1800000}};
  for (const auto& c : cases) {
    // Set before Start, because the plug-in hands its interval over from within its start
    // function.
    plugin->interval_seconds = c.seconds;
    auto manager = Make();
    ASSERT_TRUE(manager->Start("Printer", "USB001", plugin.path()));
    EXPECT_EQ(manager->ServiceIntervalMs(), c.used_ms) << c.seconds;
  }
}

TEST_F(PluginManagerTest, SecondStartFunctionReplacesHandleAndGivesMilliseconds) {
  LoadedTestPlugin plugin(TEST_PLUGIN_FULL);
  ASSERT_TRUE(plugin.ok());
  // Taken alone this would give 30000 ms. No case below expects that, not even the one where the
  // second function gives 0, so the first function's interval is dropped altogether.
  plugin->interval_seconds = 30;
  // In milliseconds the floor is 500 and the ceiling 1800000: 1 becomes 500, 501 is kept, 4000000
  // becomes 1800000.
  const struct {
    uint32_t milliseconds;
    uint32_t used_ms;
  } cases[] = {{0, 0}, {1, 500}, {500, 500}, {501, 501}, {1799999, 1799999}, {1800000, 1800000}, {4000000, 1800000}};
  for (const auto& c : cases) {
    plugin->interval_milliseconds = c.milliseconds;
    auto manager = Make();
    ASSERT_TRUE(manager->Start("Printer", "USB001", plugin.path()));
    EXPECT_EQ(manager->ServiceIntervalMs(), c.used_ms) << c.milliseconds;
  }
  const std::vector<std::string> calls = plugin->Calls();
  // All rounds add to one record, and service calls may fall in between, so only the first two
  // entries have a certain place.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "StartMonitor USB001 Printer");
  EXPECT_EQ(calls[1], "StartMonitor2 USB001 Printer");
}

TEST_F(PluginManagerTest, FullPluginHearsOfDocumentsAndPagesWithEveryArgument) {
  LoadedTestPlugin plugin(TEST_PLUGIN_FULL);
  ASSERT_TRUE(plugin.ok());
  auto manager = Make();
  ASSERT_TRUE(manager->Start("Printer", "USB001", plugin.path()));
  const int info = 0;
  // Only the pointer's value is compared; the plug-in stores it and never follows it.
  void* const job_printer = reinterpret_cast<void*>(0x1234);
  // The job takes the port first, so that the write the plug-in tries from its StartDocument call
  // meets a port owned by someone else.
  ASSERT_TRUE(io->Lock(kLockOwnerPrintJob, "Printer", 9, 1, &info));
  EXPECT_EQ(manager->StartDocument("Job printer", 9, 1, &info, job_printer), 1);
  EXPECT_EQ(manager->StartPage(), 1);
  EXPECT_EQ(manager->EndPage(), 1);
  EXPECT_EQ(manager->CancelQuestion(3), 0);
  EXPECT_EQ(manager->EndDocument(), 1);
  ASSERT_TRUE(io->Unlock(kLockOwnerPrintJob));
  // Stop comes before the comparison so that EndMonitor is in the record. The interval is 0 after
  // Reset, so no service call can appear among the expected ones.
  manager->Stop();

  EXPECT_EQ(plugin->Calls(),
            (std::vector<std::string>{"StartMonitor USB001 Printer", "StartMonitor2 USB001 Printer",
                                      "StartDocument Job printer 9", "StartDocument2 Job printer 9", "StartPage",
                                      "EndPage", "CancelDocument", "EndDocument", "EndMonitor"}));
  EXPECT_EQ(plugin->start_document_level, 1u);
  EXPECT_EQ(plugin->start_document_info, &info);
  EXPECT_EQ(plugin->start_document2_job_printer, job_printer);
  EXPECT_EQ(plugin->job_call_write_result, 0) << "the port is the job's during document calls";
  EXPECT_TRUE(port.Received().empty());
  EXPECT_EQ(manager->EndPage(), kNoEntryPoint) << "a stopped manager calls nothing";
}

TEST_F(PluginManagerTest, PluginThatCannotStartLeavesTheMonitorDefaults) {
  LoadedTestPlugin plugin(TEST_PLUGIN_FULL);
  ASSERT_TRUE(plugin.ok());
  plugin->null_handle = true;
  plugin->interval_milliseconds = 1000;
  auto manager = Make();
  ASSERT_TRUE(manager->Start("Printer", "USB001", plugin.path()));
  EXPECT_EQ(manager->CancelQuestion(90), kNoEntryPoint);
  EXPECT_EQ(manager->ServiceIntervalMs(), 0u);
  manager->Stop();
  // The second start function is tried even after the first gave a null handle. With no handle
  // from either, nothing further is called, EndMonitor included, and the interval of 1000 is
  // ignored.
  EXPECT_EQ(plugin->Calls(), (std::vector<std::string>{"StartMonitor USB001 Printer", "StartMonitor2 USB001 Printer"}));
}

TEST_F(PluginManagerTest, ServiceRoutineGetsThePortAtOnceAndThenAtItsInterval) {
  // Declared before the manager, so the fake clock is in place before the service thread starts
  // and outlives the manager.
  platform::FakeTickCounter ticks(100000);
  LoadedTestPlugin plugin(TEST_PLUGIN_FULL);
  ASSERT_TRUE(plugin.ok());
  plugin->interval_milliseconds = 2000;
  plugin->service_write = {0x1D, 0x61, 0x01};
  auto manager = Make();
  ASSERT_TRUE(manager->Start("Printer", "USB001", plugin.path()));
  // The clock has not moved yet, so this first call does not wait for an interval to pass.
  ASSERT_TRUE(WaitFor([&] { return plugin->service_calls == 1; }));
  // The plug-in stores this result before it raises service_calls, so it is complete once the
  // count has been seen.
  EXPECT_EQ(plugin->service_write_result, 1);
  EXPECT_EQ(port.Received(), (Bytes{0x1D, 0x61, 0x01}));
  ASSERT_TRUE(WaitFor([&] { return io->Owner() == kLockOwnerNone; }));
  EXPECT_FALSE(testing::HoldMarkLeft("USB001")) << "the routine said it did its work";
  // A plain int, changed here between two calls: the next one is not due until the clock moves.
  plugin->service_answer = 0;

  // The service thread stamps the end of its call on its own time; under load
  // it may do so after the clock moved, so keep the clock moving by the
  // interval until the next call comes (a few intervals at most).
  bool second_call = false;
  for (int interval = 0; interval < 5 && !second_call; ++interval) {
    ticks.Advance(2000);
    second_call = WaitFor([&] { return plugin->service_calls >= 2; });
  }
  ASSERT_TRUE(second_call);
  ASSERT_TRUE(WaitFor([&] { return io->Owner() == kLockOwnerNone; }));
  EXPECT_TRUE(testing::HoldMarkLeft("USB001")) << "a routine that failed may have left a command half written";
  manager->Stop();

  // The state record showed the call while it ran.
  bool seen_service_call = false;
  for (const auto& [call, flags] : PublishedPluginStates()) {
    if (call == kPmpCallService && (flags & kPmpFlagServiceCalled) != 0 && (flags & kPmpFlagServiceEnabled) != 0) {
      seen_service_call = true;
    }
  }
  EXPECT_TRUE(seen_service_call);
}

TEST_F(PluginManagerTest, ServiceCallIsSkippedWhileTheJobHoldsThePortAndComesWhenItIsFree) {
  platform::FakeTickCounter ticks(100000);
  LoadedTestPlugin plugin(TEST_PLUGIN_FULL);
  ASSERT_TRUE(plugin.ok());
  plugin->interval_milliseconds = 5000;
  // Taken before Start, so that even the immediate first call finds the port in use.
  ASSERT_TRUE(io->Lock(kLockOwnerPrintJob, "Printer", 1, 1, nullptr));
  auto manager = Make();
  ASSERT_TRUE(manager->Start("Printer", "USB001", plugin.path()));
  // Waiting for the enabled flag makes sure the interval has been taken over; otherwise the quiet
  // time below might only show a slow start.
  ASSERT_TRUE(WaitFor([&] { return (+log->Snapshot().PmpFlags & kPmpFlagServiceEnabled) != 0; }));
  ticks.Advance(60000);
  // Many turns of the thread pass (5 ms each) while the job keeps the port.
  EXPECT_FALSE(WaitFor([&] { return plugin->service_calls > 0; }, std::chrono::milliseconds(200)));
  ASSERT_TRUE(io->Unlock(kLockOwnerPrintJob));
  // The 60000 ms cover twelve intervals, yet the missed calls are not made up: one call comes, and
  // the clock then stands still.
  ASSERT_TRUE(WaitFor([&] { return plugin->service_calls == 1; }));
  manager->Stop();
}

TEST_F(PluginManagerTest, StopNeverPullsThePluginFromUnderARunningCall) {
  LoadedTestPlugin plugin(TEST_PLUGIN_FULL);
  ASSERT_TRUE(plugin.ok());
  plugin->interval_milliseconds = 500;
  plugin->hold_service = true;
  auto manager = Make(/*stop_wait_ms=*/20);
  ASSERT_TRUE(manager->Start("Printer", "USB001", plugin.path()));
  // Stop has to meet a call already under way, so the test waits until the routine has been
  // entered.
  ASSERT_TRUE(WaitFor([&] { return plugin->in_service.load(); }));
  manager->Stop();
  std::vector<std::string> calls = plugin->Calls();
  // The routine still works with the handle, so Stop must leave out EndMonitor when its 20 ms run
  // out.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "EndMonitor"), 0);
  plugin->hold_service = false;
  ASSERT_TRUE(WaitFor([&] { return !plugin->in_service.load(); }));
  // The abandoned thread gives the port back and calls nothing more.
  ASSERT_TRUE(WaitFor([&] { return io->Owner() == kLockOwnerNone; }));
  // The plug-in raises the count before it clears in_service, so the count is final by now.
  EXPECT_EQ(plugin->service_calls, 1);
  manager.reset();
  // The abandoned thread ends on its own and lets go of the managers; only
  // then may the fixture's spooler, which the log manager writes to, go.
  ASSERT_TRUE(WaitFor([&] { return log.use_count() == 1; }));
}

}  // namespace
}  // namespace twl::pm
