// The plug-in test tool on a real (virtual) display while a printing machine
// prints a long job: the job record shows the job, the answer records what
// the plug-in's service fetched.
#include <gtest/gtest.h>

#include <string>

#include "Twl-PrintMonPluginTest/plugin_record_texts.h"
#include "Twl-PrintMonPluginTest/pmpt_dialog.h"
#include "toolkit/record_watch/tests/live_screenshot.h"

namespace twl::pmpt {
namespace {

TEST(PmptOnTheDisplay, MainDialogDuringAPrintJob) {
  watch::testing::TakeScreenshotDuringAJob({
      .make_dialog =
          [] {
            AddProgramPictures();
            return std::make_unique<CTwl_Pmpt_DlgMain>();
          },
      .live =
          [](watch::WatchDialog& dialog, uint32_t job) {
            return dialog.ItemText(kJobIdentifier) == std::to_string(job) && dialog.ItemText(kJobStatus) == "1" &&
                   dialog.ItemText(kFirmwareVersion) != "<UNDEFINED>";
          },
      .must_show =
          [](watch::WatchDialog& dialog, uint32_t) {
            return std::vector<std::string>{dialog.ItemText(kJobIdentifier), dialog.ItemText(kFirmwareVersion)};
          },
      .default_path = "print_mon_plugin_test.png",
      .client_width = 711,
      .client_height = 655,
  });
}

}  // namespace
}  // namespace twl::pmpt
