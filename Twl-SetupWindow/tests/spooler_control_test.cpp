// StopSpooler and StartSpooler against a scripted service manager: which
// requests they send, how long they wait, and what they report, with the
// clock advanced by the waits instead of by sleeping.
#include "Twl-SetupWindow/spooler_control.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/install/service_manager.h"

namespace twl::setup {
namespace {

namespace pi = platform::install;

// A service manager that answers from a script and records what it is asked.
class ScriptedCalls final : public ServiceCalls {
 public:
  // The defaults describe a machine where everything works, so a test sets only what should go
  // wrong.
  bool manager_opens = true;
  bool spooler_exists = true;
  bool request_accepted = true;
  // Used only when request_accepted is false, and then for stop and start alike.
  uint32_t refusal_error = 0;
  // States the queries report, one per query; the last one repeats.
  std::deque<uint32_t> states;
  // Queries after this many fail (negative: none fails).
  int queries_that_succeed = -1;
  int stops_sent = 0;
  int starts_sent = 0;
  int closes = 0;

  bool OpenManager() override {
    if (!manager_opens) platform::SetLastError(platform::kErrorAccessDenied);
    return manager_opens;
  }
  bool OpenSpooler() override {
    if (!spooler_exists) platform::SetLastError(pi::kErrorServiceDoesNotExist);
    return spooler_exists;
  }
  // Hands out the states in order but never removes the last: {running, stopped} gives running,
  // stopped, stopped and so on. A success sets the last error to 0; a failure sets
  // kErrorInvalidHandle and leaves the script as it was.
  std::optional<uint32_t> QueryState() override {
    if (queries_that_succeed == 0 || states.empty()) {
      platform::SetLastError(platform::kErrorInvalidHandle);
      return std::nullopt;
    }
    if (queries_that_succeed > 0) --queries_that_succeed;
    const uint32_t state = states.front();
    if (states.size() > 1) states.pop_front();
    platform::SetLastError(0);
    return state;
  }
  bool SendStop() override {
    ++stops_sent;
    if (!request_accepted) platform::SetLastError(refusal_error);
    return request_accepted;
  }
  bool SendStart() override {
    ++starts_sent;
    if (!request_accepted) platform::SetLastError(refusal_error);
    return request_accepted;
  }
  void Close() override { ++closes; }
};

class SpoolerControlTest : public ::testing::Test {
 protected:
  SpoolerControlTest() {
    auto calls = std::make_unique<ScriptedCalls>();
    // The control takes ownership on the next line. This plain pointer, taken before the move,
    // lets tests write the script and read the counters, and is valid as long as control_ lives.
    calls_ = calls.get();
    control_ = std::make_unique<ServiceSpoolerControl>(std::move(calls), [this](uint32_t ms) {
      waits_.push_back(ms);
      // Time passes here and nowhere else, so a time limit can only be reached by waiting.
      clock_.Advance(ms);
    });
  }

  platform::FakeTickCounter clock_{1000};
  ScriptedCalls* calls_;
  std::unique_ptr<ServiceSpoolerControl> control_;
  std::vector<uint32_t> waits_;
};

TEST_F(SpoolerControlTest, AStoppedSpoolerIsLeftAloneAndTheCallStillWaitsHalfASecond) {
  calls_->states = {pi::kServiceStopped};
  EXPECT_EQ(control_->StopSpooler(), 0u);
  EXPECT_EQ(calls_->stops_sent, 0);
  EXPECT_EQ(waits_, std::vector<uint32_t>{500});
  EXPECT_EQ(calls_->closes, 1);
}

TEST_F(SpoolerControlTest, ARunningSpoolerIsLeftAloneByStart) {
  calls_->states = {pi::kServiceRunning};
  EXPECT_EQ(control_->StartSpooler(), 0u);
  EXPECT_EQ(calls_->starts_sent, 0);
  EXPECT_EQ(waits_, std::vector<uint32_t>{500});
}

TEST_F(SpoolerControlTest, StopSendsOneControlAndPollsThePendingStateEverySecond) {
  calls_->states = {pi::kServiceRunning, pi::kServiceStopPending, pi::kServiceStopPending, pi::kServiceStopped};
  EXPECT_EQ(control_->StopSpooler(), 0u);
  EXPECT_EQ(calls_->stops_sent, 1);
  // The first 500 also appears when no request is needed or the request is refused. Each pending
  // reading then adds 1000, here two, and the accepted request ends with two more waits of 500.
  EXPECT_EQ(waits_, (std::vector<uint32_t>{500, 1000, 1000, 500, 500}));
  EXPECT_EQ(platform::GetLastError(), 0u);
}

TEST_F(SpoolerControlTest, StartWaitsForTheStartPendingStateToEnd) {
  calls_->states = {pi::kServiceStopped, pi::kServiceStartPending, pi::kServiceRunning};
  EXPECT_EQ(control_->StartSpooler(), 0u);
  EXPECT_EQ(calls_->starts_sent, 1);
  // One pending reading, so a single wait of 1000 between the same opening and closing waits as
  // for a stop.
  EXPECT_EQ(waits_, (std::vector<uint32_t>{500, 1000, 500, 500}));
}

TEST_F(SpoolerControlTest, ARefusedRequestGivesItsErrorWithoutWaitingForAState) {
  calls_->states = {pi::kServiceRunning};
  calls_->request_accepted = false;
  calls_->refusal_error = platform::kErrorAccessDenied;
  EXPECT_EQ(control_->StopSpooler(), platform::kErrorAccessDenied);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
  // Only the opening wait: after a refusal there is neither polling nor a closing wait.
  EXPECT_EQ(waits_, std::vector<uint32_t>{500});
}

TEST_F(SpoolerControlTest, AManagerThatCannotBeOpenedGivesItsError) {
  calls_->manager_opens = false;
  EXPECT_EQ(control_->StartSpooler(), platform::kErrorAccessDenied);
  EXPECT_EQ(calls_->starts_sent, 0);
}

TEST_F(SpoolerControlTest, AMachineWithoutSpoolerHasNothingToControl) {
  calls_->spooler_exists = false;
  // OpenSpooler() fails with kErrorServiceDoesNotExist, and the control turns just that failure
  // into success, unlike a manager that cannot be opened.
  EXPECT_EQ(control_->StopSpooler(), 0u);
  EXPECT_EQ(control_->StartSpooler(), 0u);
}

TEST_F(SpoolerControlTest, APendingStateThatNeverEndsIsGivenUpAfterTheLimit) {
  // The last state repeats, so every later query reads stop pending and only the time limit can
  // end the polling.
  calls_->states = {pi::kServiceRunning, pi::kServiceStopPending};
  EXPECT_EQ(control_->StopSpooler(), pi::kErrorServiceRequestTimeout);
  EXPECT_EQ(platform::GetLastError(), pi::kErrorServiceRequestTimeout);
  uint32_t waited = 0;
  for (const uint32_t ms : waits_) waited += ms;
  EXPECT_GE(waited, kPendingLimitMs);
  // The slack leaves room for the fixed waits of 500 and for a last poll that runs past the limit.
  EXPECT_LE(waited, kPendingLimitMs + 3000);
}

TEST_F(SpoolerControlTest, ASpoolerThatEndsInTheWrongStateIsAFailureEvenWithoutAnError) {
  // The start was accepted, yet the service fell back to stopped.
  calls_->states = {pi::kServiceStopped, pi::kServiceStartPending, pi::kServiceStopped};
  // Each successful query set the last error to 0, so the non-zero result has to come from the
  // control comparing the final state with the wanted one.
  EXPECT_NE(control_->StartSpooler(), 0u);
  EXPECT_NE(platform::GetLastError(), 0u);
}

TEST_F(SpoolerControlTest, AFailedQueryEndsThePollingOnTheLastStateRead) {
  calls_->states = {pi::kServiceRunning, pi::kServiceStopPending};
  // The two good queries read running and stop pending; the third fails. Its error becomes the
  // result, because the last state known is not stopped.
  calls_->queries_that_succeed = 2;
  EXPECT_EQ(control_->StopSpooler(), platform::kErrorInvalidHandle);
  // One wait of 1000 for the single pending reading, and the closing waits still follow the failed
  // query.
  EXPECT_EQ(waits_, (std::vector<uint32_t>{500, 1000, 500, 500}));
}

}  // namespace
}  // namespace twl::setup
