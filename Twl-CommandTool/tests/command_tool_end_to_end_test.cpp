// The command tool on the real road: the stored information answer that the
// print monitor keeps fresh makes the tool connected, and the current slot
// goes through the monitor's pipe to printer-sim. Every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-CommandTool/tool_dialog.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::cot {
namespace {

namespace ui = platform::ui;
using Bytes = std::vector<uint8_t>;

TEST(CommandToolEndToEnd, ConnectsAndSendsTheSlot) {
  api::testing::MonitoredPrinter machine(
      {TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE});
  ASSERT_EQ(machine.Install(), "");
  ASSERT_EQ(machine.StartService(), "");

  ApiCommandToolPrinters printers;
  ui::testing::UiThread thread;
  ui::testing::User user(thread);
  CTwl_CotDlgMain dialog(machine.root() / "Twl-CommandTool.INI", printers);
  std::future<int> result = thread.Start([&] { return dialog.DoModal(); });
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == kToolTemplate; }));
  EXPECT_EQ(user.Text(kPrinterCombo), api::testing::kMonitoredPrinter);
  // The first read asks the monitor for an answer; a later tick finds it.
  ASSERT_TRUE(user.WaitUntil([&] { return user.Text(kStatusText) == "CONNECTED"; }, 20000));
  ASSERT_TRUE(user.Enabled(kSendButton));

  ASSERT_TRUE(user.Type(kSlotEdit, "\"SLOT [1]\" LF ESC [f0 06 01 02]"));
  ASSERT_TRUE(user.Click(kSendButton));
  const Bytes slot = {'S', 'L', 'O', 'T', ' ', '[', '1', ']', 0x0A, 0x1B, 0xF0, 0x06, 0x01, 0x02};
  EXPECT_TRUE(pm::testing::WaitFor(
      [&] {
        const Bytes received = machine.Received();
        return std::search(received.begin(), received.end(), slot.begin(), slot.end()) != received.end();
      },
      std::chrono::seconds(20)));
  ASSERT_TRUE(user.Click(kExitButton));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

}  // namespace
}  // namespace twl::cot
