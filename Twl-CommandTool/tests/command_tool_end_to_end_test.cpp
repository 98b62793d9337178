// The command tool on the real road: the stored information answer that the
// print monitor keeps fresh makes the tool connected, and the current slot
// goes through the monitor's pipe to printer-sim. Every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include <sys/wait.h>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-CommandTool/tool_dialog.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/testing/user.h"

namespace twl::cot {
namespace {

// Without a display and without asking for headless mode the tool would wait
// in a window nobody sees: it says so on its error output and ends at once.
// (Bounded by timeout(1): a tool that waits is killed and the status is 124.)
TEST(CommandToolProgram, WithoutADisplayItSaysSoAndEnds) {
  platform::testing::ScopedMachineRoot root;
  const std::filesystem::path err = root.path() / "err.txt";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(("env -u DISPLAY -u TWL_UI timeout 20 " + std::string(TWL_COMMAND_TOOL_PROGRAM) +
                                  " >/dev/null 2>" + err.string())
                                     .c_str());
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(err);
  const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(said,
            "Twl-CommandTool: no display is available: set DISPLAY to show its windows (TWL_UI=headless runs it "
            "without any)\n");
  EXPECT_LT(took, std::chrono::seconds(10));
}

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
