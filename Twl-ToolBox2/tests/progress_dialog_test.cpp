// The progress dialog run by a worker thread, through the library's exports:
// phases and bars, closing only after the worker has finished, errors that
// stay on screen, and a worker that never starts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "platform/core/tick.h"
#include "platform/ui/controls.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace {

using platform::ui::testing::UiThread;
using platform::ui::testing::User;

constexpr int kPhase0 = 3000;
constexpr int kClose = 3010;
constexpr int kStatus = 3011;
constexpr int kOverall = 3012;
constexpr int kPhaseBar = 3013;

// Polls `condition` for up to 10 s of real time; the tests never wait longer.
template <typename F>
bool Eventually(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A worker the test drives from outside: it hands its context to the test,
// waits (bounded) until the dialog asks it to stop, then sets finished.
std::atomic<DioContext*> g_remote_context{nullptr};
std::atomic<bool> g_remote_saw_stop{false};

uint32_t RemoteWorker(DioContext* context) {
  g_remote_context = context;
  Eventually([&] { return context->StopRequested(); });
  g_remote_saw_stop = context->StopRequested();
  g_remote_context = nullptr;
  context->SetFinished();
  return 0;
}

// A worker as the tools write them: three phases, then completion, then wait
// for the dialog to let it go.
std::atomic<int> g_gate{0};  // 0 closed, 1 open

uint32_t ToolLikeWorker(DioContext* context) {
  Twl_Tb2_DioSetDlgTitle(context, "TREVALO TEST TOOL - JOB ...");
  Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "Opening connection to %s", static_cast<const char*>(context->value1));
  Twl_Tb2_DioSetDlgPhaseTxt(context, 1, "Sending %d bytes", *static_cast<int*>(context->value2));
  Twl_Tb2_DioSetDlgPhaseTxt(context, 2, "Closing connection");
  Twl_Tb2_DioSetDlgReturnVal(context, 2);
  bool cancelled = false;
  for (int phase = 0; phase < 3 && !cancelled; ++phase) {
    Twl_Tb2_DioSetDlgPhaseActive(context, phase);
    Twl_Tb2_DioSetDlgStatusTxt(context, "\nPHASE %d", phase);
    if (phase == 1) {
      Twl_Tb2_DioSetDlgPhaseProgress(context, 1, 500);
      // The test holds the worker here while it looks at the dialog.
      Eventually([] { return g_gate.load() == 1; });
    }
    Twl_Tb2_DioSetDlgPhaseDone(context, phase);
    cancelled = context->StopRequested();
  }
  if (cancelled) {
    Twl_Tb2_DioSetDlgStatusTxt(context, "\nJOB CANCELLED");
  } else {
    Twl_Tb2_DioSetDlgStatusTxt(context, "\nJOB COMPLETED");
    Twl_Tb2_DioThreadIsCompleted(context);
    Twl_Tb2_DioSetDlgReturnVal(context, 1);
    Eventually([&] { return context->StopRequested(); });
  }
  context->SetFinished();
  return 0;
}

class ProgressDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    g_gate = 0;
    g_remote_context = nullptr;
    g_remote_saw_stop = false;
  }
  // One timer period of the dialog.
  void Tick() { user_.Advance(clock_, 50); }
  std::future<int> Run(const char* title, DioWorkerProc worker, void* v1 = nullptr, void* v2 = nullptr) {
    return ui_.Start([=] { return Twl_Tb2_DioDoDialogIo(nullptr, title, worker, v1, v2, nullptr); });
  }
  static bool Ended(std::future<int>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Ticks until the dialog ends (bounded).
  int Finish(std::future<int>& f) {
    for (int i = 0; i < 2000 && !Ended(f); ++i) {
      Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(Ended(f));
    return Ended(f) ? f.get() : -99;
  }

  platform::FakeTickCounter clock_{5000};
  UiThread ui_;
  User user_{ui_};
};

TEST_F(ProgressDialog, AWorkerThatSucceedsClosesTheDialogWithItsValue) {
  const char* printer = "M37 TEST";
  int bytes = 1234;
  std::future<int> result = Run("TITLE", &ToolLikeWorker, const_cast<char*>(printer), &bytes);
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.Text(kStatus) == "\nPHASE 1"; }));
  EXPECT_EQ(user_.Caption(), "TREVALO TEST TOOL - JOB ...");
  EXPECT_EQ(user_.Text(kPhase0), "Opening connection to M37 TEST");
  EXPECT_EQ(user_.Text(kPhase0 + 1), "Sending 1234 bytes");
  EXPECT_TRUE(user_.Visible(kPhase0 + 2));
  EXPECT_FALSE(user_.Visible(kPhase0 + 3));
  EXPECT_EQ(user_.Check(kPhase0), 1);
  EXPECT_TRUE(user_.Enabled(kPhase0 + 1));
  EXPECT_FALSE(user_.Enabled(kPhase0 + 2));
  EXPECT_EQ(user_.Position(kPhaseBar), 500);
  EXPECT_TRUE(user_.Visible(kPhaseBar));
  EXPECT_EQ(user_.Position(kOverall), 500 * 333 / 1000 + 1000 / 3);
  EXPECT_EQ(user_.Text(kClose), "&CANCEL");

  g_gate = 1;
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.Text(kClose) == "&CLOSE"; }));
  EXPECT_EQ(user_.Text(kStatus), "\nJOB COMPLETED");
  EXPECT_EQ(user_.Position(kOverall), 1000);
  EXPECT_FALSE(user_.Visible(kPhaseBar));
  EXPECT_EQ(Finish(result), 1);
}

TEST_F(ProgressDialog, CancelWaitsForTheWorkerToFinish) {
  int bytes = 10;
  std::future<int> result = Run(nullptr, &ToolLikeWorker, const_cast<char*>("P"), &bytes);
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.Text(kStatus) == "\nPHASE 1"; }));
  EXPECT_EQ(user_.Caption(), "TREVALO TEST TOOL - JOB ...");

  ASSERT_TRUE(user_.Click(kClose));
  for (int i = 0; i < 10; ++i) Tick();
  // The worker is still busy: the dialog stays, the button stays.
  EXPECT_FALSE(Ended(result));
  EXPECT_EQ(user_.Text(kClose), "&CANCEL");

  g_gate = 1;
  EXPECT_EQ(Finish(result), 2);
}

TEST_F(ProgressDialog, AnErrorStaysOnScreenUntilTheUserCloses) {
  std::future<int> result = Run("T", &RemoteWorker);
  ASSERT_TRUE(Eventually([] { return g_remote_context.load() != nullptr; }));
  DioContext* context = g_remote_context;
  Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "Opening connection to printer ....");
  Twl_Tb2_DioSetDlgPhaseProgress(context, 0, 300);
  Twl_Tb2_DioThreadHasError(context, "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER");
  EXPECT_EQ(user_.Text(kStatus), "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER");
  EXPECT_EQ(user_.Text(kClose), "&CLOSE");
  EXPECT_FALSE(user_.Visible(kPhaseBar));
  EXPECT_EQ(user_.Position(kPhaseBar), 0);

  for (int i = 0; i < 40; ++i) Tick();
  EXPECT_FALSE(Ended(result));
  EXPECT_FALSE(context->StopRequested());

  ASSERT_TRUE(user_.Click(kClose));
  EXPECT_EQ(Finish(result), 2);
  EXPECT_TRUE(g_remote_saw_stop.load());
}

TEST_F(ProgressDialog, EnterEscapeAndTheCloseBoxOnlyAskToClose) {
  std::future<int> result = Run(nullptr, &RemoteWorker);
  ASSERT_TRUE(Eventually([] { return g_remote_context.load() != nullptr; }));
  DioContext* context = g_remote_context;
  EXPECT_EQ(user_.Caption(), "TREVALO I/O");
  EXPECT_EQ(context->value1, nullptr);
  ASSERT_TRUE(user_.PressEscape());
  ASSERT_TRUE(user_.PressEnter());
  ASSERT_TRUE(user_.CloseBox());
  // Still open until a tick sets stop and a later one sees finished.
  EXPECT_FALSE(Ended(result));
  EXPECT_FALSE(context->StopRequested());
  EXPECT_EQ(Finish(result), 2);
}

TEST_F(ProgressDialog, OverallBarFollowsThePhases) {
  std::future<int> result = Run("T", &RemoteWorker);
  ASSERT_TRUE(Eventually([] { return g_remote_context.load() != nullptr; }));
  DioContext* context = g_remote_context;

  // Before any phase text the overall bar shows its fixed share.
  Twl_Tb2_DioSetDlgPhaseProgress(context, 0, 500);
  EXPECT_EQ(user_.Position(kOverall), 100);
  Twl_Tb2_DioSetDlgPhaseDone(context, 0);
  EXPECT_EQ(user_.Position(kOverall), 1000);

  for (int phase = 0; phase < 3; ++phase) Twl_Tb2_DioSetDlgPhaseTxt(context, phase, "phase %d", phase);
  Twl_Tb2_DioSetDlgPhaseTxt(context, 10, "ignored");
  Twl_Tb2_DioSetDlgPhaseTxt(context, -1, "ignored");
  EXPECT_EQ(context->number_of_phases, 3u);
  Twl_Tb2_DioSetDlgPhaseDone(context, 1);
  EXPECT_EQ(user_.Position(kOverall), 666);
  Twl_Tb2_DioSetDlgPhaseProgress(context, 1, 500);
  EXPECT_EQ(user_.Position(kOverall), 499);
  Twl_Tb2_DioSetDlgPhaseActive(context, 2);
  EXPECT_FALSE(user_.Visible(kPhaseBar));
  EXPECT_EQ(user_.Position(kPhaseBar), 0);

  // A text too long for the dialog's buffer is cut to 999 characters; a
  // percent sign in an argument is not a format.
  const std::string long_text(1500, 'x');
  Twl_Tb2_DioSetDlgStatusTxt(context, "%s", long_text.c_str());
  EXPECT_EQ(user_.Text(kStatus), std::string(999, 'x'));
  Twl_Tb2_DioSetDlgStatusTxt(context, "%s", "100%d");
  EXPECT_EQ(user_.Text(kStatus), "100%d");

  Twl_Tb2_DioSetDlgReturnVal(context, 7);
  Twl_Tb2_DioThreadIsCompleted(context);
  EXPECT_EQ(Finish(result), 7);
}

TEST_F(ProgressDialog, WithoutAWorkerTheDialogSaysSoAndEndsWhenClosed) {
  std::future<int> result = Run("T", nullptr);
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.Text(kClose) == "&CLOSE"; }));
  EXPECT_EQ(user_.Text(kStatus), "ERROR\nCOULD NOT START THE JOB");
  Tick();
  EXPECT_FALSE(Ended(result));
  ASSERT_TRUE(user_.Click(kClose));
  EXPECT_EQ(Finish(result), 2);
}

uint32_t ForgetfulWorker(DioContext* context) {
  Twl_Tb2_DioSetDlgReturnVal(context, 1);
  Twl_Tb2_DioThreadIsCompleted(context);
  return 0;  // never sets finished
}

TEST_F(ProgressDialog, AWorkerThatEndsWithoutSettingFinishedStillLetsTheDialogClose) {
  std::future<int> result = Run("T", &ForgetfulWorker);
  EXPECT_EQ(Finish(result), 1);
}

// What the tools keep on their workers' stacks (answer buffers, report rows,
// upload blocks) adds up to far more than a few kilobytes.
uint32_t StackHungryWorker(DioContext* context) {
  volatile char block[512 * 1024];
  for (size_t i = 0; i < sizeof block; i += 4096) block[i] = static_cast<char>(i / 4096 + 1);
  Twl_Tb2_DioSetDlgReturnVal(context, block[4096] == 2 ? 1 : 3);
  Twl_Tb2_DioThreadIsCompleted(context);
  context->SetFinished();
  return 0;
}

TEST_F(ProgressDialog, AWorkerHasRoomOnItsStack) {
  std::future<int> result = Run("T", &StackHungryWorker);
  EXPECT_EQ(Finish(result), 1);
}

TEST(ProgressDialogFunctions, DoNothingWithoutAContextOrDialog) {
  DioContext lonely;
  for (DioContext* context : {static_cast<DioContext*>(nullptr), &lonely}) {
    Twl_Tb2_DioSetDlgTitle(context, "T");
    Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "x");
    Twl_Tb2_DioSetDlgPhaseActive(context, 0);
    Twl_Tb2_DioSetDlgPhaseProgress(context, 0, 10);
    Twl_Tb2_DioSetDlgPhaseDone(context, 0);
    Twl_Tb2_DioSetDlgStatusTxt(context, "x");
    Twl_Tb2_DioSetDlgReturnVal(context, 5);
    Twl_Tb2_DioThreadHasError(context, "x");
    Twl_Tb2_DioThreadIsCompleted(context);
  }
  EXPECT_EQ(lonely.number_of_phases, 0u);
  EXPECT_EQ(lonely.return_value.load(), 2);
}

}  // namespace
