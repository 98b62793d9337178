// Test fixture of the tools' jobs: a job's worker run in a real progress
// dialog on a user-interface thread of its own, read as a person reads it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "platform/core/tick.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::tools::testing {

inline constexpr int kProgressTemplate = 300;
inline constexpr int kProgressButton = 3010;
inline constexpr int kProgressStatus = 3011;

// What a person saw of a job's progress dialog.
struct JobSeen {
  int result = 0;
  std::string status;
  std::map<int, std::string> phases;
};

// Runs `worker` in the progress dialog on a user-interface thread of its
// own; reads the dialog once it shows `final_status` (or an error), closes
// it when it stays open and returns what was seen. The workers' pauses are
// skipped except the 50 ms steps of their closing waits, so the dialog can
// be read before it goes.
inline JobSeen RunJob(DioWorkerProc worker, void* value2, const std::string& final_status,
                    std::string printer = "Trevalo M37 Counter", int wait_seconds = 20) {
  platform::ui::testing::UiThread thread;
  platform::ui::testing::User user(thread);
  std::future<int> result = thread.Start(
      [&] { return Twl_Tb2_DioDoDialogIo(nullptr, nullptr, worker, printer.data(), value2, nullptr); });
  JobSeen seen;
  const bool shown = user.WaitUntil([&] {
    const std::string status = user.Text(kProgressStatus);
    return user.ActiveTemplateId() == kProgressTemplate &&
           (status == final_status || status.rfind("ERROR\n", 0) == 0);
  });
  EXPECT_TRUE(shown) << "status: " << user.Text(kProgressStatus);
  seen.status = user.Text(kProgressStatus);
  for (int phase = 0; phase < 10; ++phase) {
    if (user.Visible(3000 + phase)) seen.phases[phase] = user.Text(3000 + phase);
  }
  if (seen.status.rfind("ERROR\n", 0) == 0) {
    EXPECT_EQ(user.Text(kProgressButton), "&CLOSE");
    user.Click(kProgressButton);
  }
  if (result.wait_for(std::chrono::seconds(wait_seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "the progress dialog did not end";
    seen.result = -1;
    return seen;
  }
  seen.result = result.get();
  return seen;
}

// The workers' pauses skipped, except the 50 ms steps of their closing
// waits, so the dialog can be read before it goes.
inline void SkipPauses(uint32_t ms) {
  if (ms == 50) platform::Sleep(ms);
}

}  // namespace twl::tools::testing
