// What the library does not export: the overall-bar formula, a worker thread
// that cannot be started, an append that runs out of memory, the about box's
// choice of texts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "Twl-ToolBox2/about_dialog.h"
#include "Twl-ToolBox2/byte_buffer.h"
#include "Twl-ToolBox2/dio_dialog.h"
#include "Twl-ToolBox2/module_version.h"
#include "Twl-ToolBox2/resources.h"
#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::tb2 {
namespace {

TEST(OverallBar, PhaseDoneAndPhaseProgressFormulas) {
  // Phases count from 0, so the last of 3 is phase 2.
  struct Case {
    int phase;
    int per_mille;  // -1: phase done
    uint32_t phases;
    int expected;
  };
  // The values fit whole-number division of each part on its own. Phase 1 of 3 done: 2 * 1000 / 3
  // = 666. Phase 3 of 7 at 250: 3000 / 7 = 428 plus 250 / 7 = 35 makes 463, where dividing the sum
  // 3250 would give 464. So a last phase at full progress can show 999, and only its completion
  // gives 1000. With 0 phases the results are fixed: 1000 when done, 100 during a phase.
  const Case cases[] = {
      {1, -1, 3, 666},  {2, -1, 3, 1000}, {0, -1, 3, 333},   {0, -1, 0, 1000}, {0, -1, 1, 1000},
      {9, -1, 10, 1000}, {4, -1, 10, 500}, {1, 500, 3, 499},  {0, 0, 3, 0},     {2, 1000, 3, 999},
      {0, 500, 0, 100}, {5, 700, 0, 100}, {0, 1000, 1, 1000}, {3, 250, 7, 463}, {9, 999, 10, 999},
  };
  for (const Case& c : cases) {
    const int got = c.per_mille < 0 ? OverallAfterPhaseDone(c.phase, c.phases)
                                    : OverallDuringPhase(c.phase, c.per_mille, c.phases);
    EXPECT_EQ(got, c.expected) << "phase " << c.phase << " per mille " << c.per_mille << " of " << c.phases;
  }
}

// Takes the place of the thread starter: leaves an error code, never runs the body and reports
// failure.
bool FailToStart(platform::Thread&, platform::Thread::Body) {
  platform::SetLastError(platform::kErrorNotEnoughMemory);
  return false;
}

uint32_t NeverRuns(DioContext*) {
  ADD_FAILURE() << "the worker ran";
  return 0;
}

TEST(ProgressDialogWorker, AThreadThatCannotBeStartedEndsTheDialogOnClose) {
  // Set before the dialog exists, since the worker is started while it is shown.
  SetWorkerThreadStarterForTesting(&FailToStart);
  platform::FakeTickCounter clock(100);
  std::future<int> result;
  {
    // The inner block ends the user and the UI thread before the starter is put back; `result` and
    // the clock live outside and outlast them.
    platform::ui::testing::UiThread ui;
    platform::ui::testing::User user(ui);
    result = ui.Start([] {
      // The dialog lives inside the lambda, so its return value has to be read there, after
      // DoModal has come back.
      CTwl_Tb2DlgIo dialog("T", &NeverRuns, nullptr, nullptr, nullptr);
      dialog.DoModal(nullptr);
      return static_cast<int>(dialog.context().return_value.load());
    });
    ASSERT_TRUE(user.WaitUntil([&] { return user.Text(kCloseButton) == "&CLOSE"; }));
    EXPECT_EQ(user.Text(kStatusText), kWorkerNotStartedText);
    ASSERT_TRUE(user.Click(kCloseButton));
    // The fake clock moves only when told to, so anything the dialog times after the click needs
    // this step.
    user.Advance(clock, 50);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
  SetWorkerThreadStarterForTesting(nullptr);
  // 2 is the dialog's return value when the worker never ran.
  EXPECT_EQ(result.get(), 2);
}

// Fails as realloc does: it returns null and leaves the old block valid, which is what lets the
// append keep its bytes.
void* NoMemory(void*, size_t) { return nullptr; }

TEST(ByteBufferMemory, AnAppendThatRunsOutOfMemoryKeepsTheBytes) {
  Tb2Buffer* b = CreateBuffer();
  ASSERT_TRUE(AppendToBuffer(b, "kept", 4));
  SetBufferReallocatorForTesting(&NoMemory);
  // Cleared first, so the code checked below can only come from the failed append.
  platform::SetLastError(0);
  EXPECT_FALSE(AppendToBuffer(b, "lost", 4));
  SetBufferReallocatorForTesting(nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorNotEnoughMemory);
  ASSERT_EQ(b->count, 4u);
  EXPECT_EQ(std::memcmp(b->data, "kept", 4), 0);
  // A count that would pass 32 bits is refused before anything is read.
  EXPECT_FALSE(AppendToBuffer(b, "x", UINT32_MAX - 2));
  // 4 + 4294967293 is 4294967297, just past 2^32; a wrapped sum would have been 1.
  EXPECT_EQ(b->count, 4u);
  // Neither refusal spoils the buffer: the next append continues right behind "kept".
  EXPECT_TRUE(AppendToBuffer(b, "more", 4));
  EXPECT_EQ(std::memcmp(b->data, "keptmore", 8), 0);
  DestroyBuffer(b);
}

ModuleVersionTexts Record(const char* beta_letters, bool with_date = true) {
  ModuleVersionTexts v;
  v.release = "8";
  v.version = "2.04";
  v.beta_letters = beta_letters;
  // The letters "0" mean no beta; any other first character marks one.
  v.beta = beta_letters[0] != '0';
  if (with_date) v.module_date = "2018JUL02";
  v.module_name = "Twl-TestTool";
  v.product_name = "Twl-DriverPackage";
  v.product_version = "R8-V2.04-FINAL / 2018JUL02";
  return v;
}

TEST(AboutLines, EachLineFromTheCallerElseTheRecordElseItsDefault) {
  const ModuleVersionTexts release = Record("0");
  const ModuleVersionTexts beta = Record("a");
  AboutTexts none;
  AboutLines lines = ComposeAboutLines(none, &release);
  EXPECT_EQ(lines.caption, "QUARNHOLT - Info on ... Twl-TestTool");
  EXPECT_EQ(lines.version_line, "Release 8 - Version 2.04 - 2018JUL02");
  EXPECT_EQ(lines.build_text, "-");
  EXPECT_EQ(lines.author, "-");
  EXPECT_EQ(lines.copyright, "Copyright \xA9 by");
  EXPECT_EQ(lines.product_name, "Twl-DriverPackage");
  EXPECT_EQ(lines.product_version, "R8-V2.04-FINAL / 2018JUL02");
  // The beta letter joins the version number, and the word BETA goes between version and date.
  EXPECT_EQ(ComposeAboutLines(none, &beta).version_line, "Release 8 - Version 2.04a - BETA - 2018JUL02");
  // With no record at all, question marks fill the version line and the caption ends after its
  // fixed part.
  EXPECT_EQ(ComposeAboutLines(none, nullptr).version_line, "Release ? - Version ?.??");
  EXPECT_EQ(ComposeAboutLines(none, nullptr).caption, "QUARNHOLT - Info on ... ");
  // Without a date, its separator is dropped too.
  EXPECT_EQ(VersionLineOf(Record("0", false)), "Release 8 - Version 2.04");

  AboutTexts given;
  given.version_line = "MY LINE";
  given.build_text = "Jul 12 2018";
  given.product_name = "100% PRODUCT %s";
  given.module_name = "NAME";
  given.author = "AUTHOR";
  given.copyright_holder = "HOLDER";
  // The record is passed as well, so each given text has to win over a filled field or a default.
  lines = ComposeAboutLines(given, &release);
  EXPECT_EQ(lines.version_line, "MY LINE");
  EXPECT_EQ(lines.build_text, "Jul 12 2018");
  EXPECT_EQ(lines.product_name, "100% PRODUCT %s");
  // The caption follows the caller's module name too, not just the record's.
  EXPECT_EQ(lines.caption, "QUARNHOLT - Info on ... NAME");
  EXPECT_EQ(lines.author, "AUTHOR");
  EXPECT_EQ(lines.copyright, "HOLDER");
}

}  // namespace
}  // namespace twl::tb2
