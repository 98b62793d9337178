// The printer and spooler feature page on the real road: the sheet of a
// printer whose port the print monitor in `spoolsv` owns, a printer-sim
// process behind it. A setting changed on a page and applied reaches the
// printer in the test page; the information printout and the reset arrive
// as the printer's commands. Every wait is bounded.
#include <gtest/gtest.h>

#include "common/testing/packed_value.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-ToolBox/twl_tb_reg.h"
#include "Twl-UserInterface/page_resources.h"
#include "Twl-UserInterface/printer_features.h"
#include "Twl-UserInterface/tests/open_sheet.h"
#include "common/driver_settings.h"
#include "platform/core/machine_root.h"
#include "platform/spooler/service_control.h"

namespace twl::ui_plugin {
namespace {

namespace fs = std::filesystem;
using api::testing::Find;
using api::testing::kMonitoredPrinter;
using api::testing::MonitoredPrinter;
using Bytes = std::vector<uint8_t>;

constexpr int kPaperPage = 2;
constexpr int kPrinterPage = 3;
constexpr int kFeaturesPage = 6;

// Waits until the printer has received `pattern` after `from`; where it starts.
std::optional<size_t> WaitForBytes(MonitoredPrinter& machine, const Bytes& pattern, size_t from = 0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (auto at = Find(machine.Received(), pattern, from)) return at;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FeaturePageEndToEnd, AppliedSettingsReachTheTestPageAndCommandsReachThePrinter) {
  MonitoredPrinter machine({TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE});
  ASSERT_EQ(machine.Install(), "");
  // The model's test page beside its driver data, as the package installs it.
  const fs::path test_page = platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / "Twl_M37.prn";
  fs::copy_file(TWL_M37_TEST_PAGE, test_page, fs::copy_options::overwrite_existing);
  ASSERT_EQ(machine.StartService(), "");

  testing::OpenSheet sheet(kMonitoredPrinter, TWL_USER_INTERFACE_MODULE);
  ASSERT_NE(sheet.properties(), nullptr);
  auto& user = sheet.user();
  ASSERT_TRUE(sheet.ShowPage(kPrinterPage));
  ASSERT_TRUE(user.DragTrackbar(kDensityTrackbar, 130));  // +30 %
  ASSERT_TRUE(user.DragTrackbar(kSpeedTrackbar, 300));
  ASSERT_TRUE(sheet.ShowPage(kPaperPage));
  ASSERT_TRUE(user.PickItemText(kCutEndOfPageCombo, "PARTIAL CUT"));
  ASSERT_TRUE(user.ReplaceText(kPresentationTimeoutEdit, "45") && user.Focus(kMaxLengthEdit));
  ASSERT_TRUE(user.Click(platform::ui::PropertySheet::kApplyId));

  twl::DriverSettings stored{};
  ASSERT_TRUE(Twl_Tb_Reg_ReadPrinterDataFromRegistry(kMonitoredPrinter, "TREVALO-SETTINGS", &stored, sizeof stored));
  EXPECT_EQ(twl::testing::ValueOf(stored.PrintDensity), 30);
  EXPECT_EQ(twl::testing::ValueOf(stored.PrintSpeed), 300);

  // The test page: the file with the applied settings in it, byte for byte.
  const Bytes original = ReadFile(test_page);
  ASSERT_GT(original.size(), 31u);
  const Bytes patched = PatchTestPage(original, stored);
  ASSERT_EQ(patched[4], 30);                          // density
  ASSERT_EQ(patched[patched.size() - 17], 1);         // the page's partial cut at the document's end
  ASSERT_EQ(patched[patched.size() - 3], 45);         // the presenter's time-out
  ASSERT_TRUE(sheet.ShowPage(kFeaturesPage));
  ASSERT_TRUE(user.Click(kTestPageButton));
  const auto page_at = WaitForBytes(machine, patched);
  ASSERT_TRUE(page_at) << "the patched test page did not reach the printer";

  const Bytes info = {0x1B, 0xF2, 0x01, 0x00, 0x1B, 0xF0, 0x06, 0x01, 0x02, 0x1B, 0xF0, 0x10, 0x04, 0x01, 45, 0x00, 0x00};
  ASSERT_TRUE(user.Click(kPrintInfoButton));
  EXPECT_TRUE(WaitForBytes(machine, info, *page_at + patched.size()));
  ASSERT_TRUE(user.Click(kResetPrinterButton));
  const auto reset_at = WaitForBytes(machine, {0x1B, 0xF2, 0x03, 0x00}, *page_at + patched.size());
  EXPECT_TRUE(reset_at);

  // Reset Spooler: through the service manager the spooler goes down and
  // comes back with its monitor, which serves the page again.
  const uint32_t pid_before = platform::spooler::SpoolerServiceProcessId().value_or(0);
  ASSERT_TRUE(user.Click(kResetSpoolerButton));
  EXPECT_EQ(platform::spooler::QuerySpoolerService(), platform::spooler::ServiceState::kRunning);
  EXPECT_NE(platform::spooler::SpoolerServiceProcessId().value_or(0), pid_before);
  ASSERT_TRUE(user.Click(kPrintInfoButton));
  EXPECT_TRUE(WaitForBytes(machine, info, reset_at.value_or(0) + 4));
  EXPECT_EQ(sheet.Close(platform::ui::kIdOk), platform::ui::kIdOk);
}

}  // namespace
}  // namespace twl::ui_plugin
