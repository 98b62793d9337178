// The configuration jobs as a tool runs them: in their progress dialog (on a
// headless user-interface thread), through the access library, the print
// monitor in the spooler service and a printer-sim process. A block is read,
// changed, written with read-back and reset, and read again; the printer's
// state file keeps it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Twl-Api/twl_api.h"
#include "common/configuration_blocks/configuration_block_layouts.h"
#include "common/configuration_blocks/configuration_form.h"
#include "toolkit/configuration_exchange/configuration_jobs.h"
#include "toolkit/data_exchange/tests/access_road.h"
#include "platform/ui/testing/ui_thread.h"

namespace twl::configuration {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ConfigurationAccessRoad, ReadWriteVerifyResetThroughTheMonitor) {
  dx::testing::AccessRoad road;
  std::string error;
  ASSERT_TRUE(road.Start(error)) << error;
  // Wait until the monitor lends its port, then leave it to the jobs.
  void* probe = road.OpenChannel(30000);
  ASSERT_NE(probe, nullptr) << road.ServiceLog();
  Twl_Api_Pio_PrinterClose(probe);

  platform::ui::testing::UiThread ui;
  const char* printer = dx::testing::kRoadPrinter;
  Bytes block(kQzBlockLength, 0);
  ASSERT_TRUE(ui.Start([&] { return RunConfigurationRequest(nullptr, printer, block); }).get())
      << road.PrinterLog();
  EXPECT_TRUE(ChecksumMatches(block));
  EXPECT_EQ(block[2], kQzBlockLength);

  ConfigurationForm form;
  DecodeConfigurationBlock(Edition::kQz, block, form);
  form[{qz_page::kPrinterSettings, 1902}].text = "Desk 4";
  form[{qz_page::kPrintSettings, 1020}].selection = 24;  // +020%
  EncodeConfigurationBlock(Edition::kQz, form, block);
  ASSERT_TRUE(ui.Start([&] { return RunConfigurationUpload(nullptr, printer, block, true); }).get())
      << road.PrinterLog();

  Bytes read_back(kQzBlockLength, 0);
  ASSERT_TRUE(ui.Start([&] { return RunConfigurationRequest(nullptr, printer, read_back); }).get());
  EXPECT_EQ(read_back, block);

  std::ifstream state(road.printer_state_file());
  std::stringstream text;
  text << state.rdbuf();
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X %02X", block[171], block[172]);
  EXPECT_NE(text.str().find("configuration=01 00 AD 00 44 65 73 6B 20 34 00"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(std::string(hex) + "\n"), std::string::npos);
  EXPECT_TRUE(road.Stop());
}

}  // namespace
}  // namespace twl::configuration
