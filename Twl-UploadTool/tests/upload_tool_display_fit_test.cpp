// The upload tool's window on a real (virtual) display, with a connected
// printer and without one: every text fits its control and the toolkit does
// not complain.
#include <gtest/gtest.h>

#include <cstring>

#include "Twl-UploadTool/upload_dialog.h"
#include "common/printer_answer_records.h"
#include "platform/core/tick.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/wx/testing/display_check.h"

namespace twl::upload_tool {
namespace {
namespace check = platform::ui::wx::testing;

TEST(UploadToolOnTheDisplay, EveryTextFits) {
  platform::testing::ScopedMachineRoot root;
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  AddUploadToolIcons();
  for (const bool connected : {true, false}) {
    UploadToolEnvironment environment;
    environment.list_printers = [] { return std::vector<std::string>{"Trevalo M37 Counter"}; };
    environment.information_reader = [connected](const std::string&, std::span<uint8_t> buffer) -> uint32_t {
      if (!connected) return 0;
      PrinterInfoResponse r{};
      std::strncpy(r.part_number, "M37-QZ-0640", sizeof r.part_number);
      std::strncpy(r.firmware_version, "V3.00", sizeof r.firmware_version);
      std::memcpy(buffer.data(), &r, sizeof r);
      return platform::TickCount();
    };
    CTwlUt_DlgMain dialog(environment);
    ASSERT_TRUE(dialog.Create(nullptr));
    for (const std::string& p : check::ProblemsOf(dialog, connected ? "connected" : "not connected")) ADD_FAILURE() << p;
    dialog.DestroyWindow();
  }
}

}  // namespace
}  // namespace twl::upload_tool
