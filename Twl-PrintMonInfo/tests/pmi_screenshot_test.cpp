// The information tool on a real (virtual) display while a printing machine
// prints a long job: the print job holds the port.
#include <gtest/gtest.h>

#include "Twl-PrintMonInfo/pmi_dialog.h"
#include "Twl-PrintMonInfo/print_mon_info_texts.h"
#include "toolkit/record_watch/tests/live_screenshot.h"

namespace twl::pmi {
namespace {

TEST(PmiOnTheDisplay, MainDialogDuringAPrintJob) {
  watch::testing::TakeScreenshotDuringAJob({
      .make_dialog =
          [] {
            AddProgramPictures();
            return std::make_unique<CTwl_Pmi_DlgMain>();
          },
      .live = [](watch::WatchDialog& dialog,
                 uint32_t) { return dialog.ItemText(kLockOwnerField) == "PRINT MANAGER"; },
      .must_show = [](watch::WatchDialog&, uint32_t) { return std::vector<std::string>{"PRINT MANAGER"}; },
      .default_path = "print_mon_info.png",
      .client_width = 1061,
      .client_height = 567,
  });
}

}  // namespace
}  // namespace twl::pmi
