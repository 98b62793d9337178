// The status inquiry service on the machine's port monitor with the simulated
// printer at the far end, as a tool meets it: the tool polls the `Dat`
// readers, the service asks the printer and stores what it says.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Twl-PrintMon/platform_spooler_access.h"
#include "Twl-PrintMon/status_inquiry.h"
#include "Twl-PrintMon/tests/sim_printer.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "common/data_response.h"
#include "common/printer_answer_records.h"
#include "platform/core/tick.h"
#include "platform/portmon/port_monitor.h"
#include "platform/portmon/port_table.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace twl::pm {
namespace {

using platform::spooler::testing::kPrinterName;

class StatusInquiryOnSimulatedPrinterTest : public platform::spooler::testing::SpoolerTest {
 protected:
  void SetUp() override {
    InstallDriver();
    AddTestPrinter();
    ASSERT_TRUE(sim.Start(PRINTER_SIM_PATH, root_.path() / "sim"));
    ASSERT_TRUE(platform::portmon::SetPortTransport("SIM1", "sim:" + sim.socket_path().string()));
    ASSERT_TRUE(io->Start(kPrinterName, "SIM1", *platform::portmon::LocalPortMonitor()));
  }
  void TearDown() override {
    if (service) service->Stop();
  }

  testing::SimPrinter sim;
  std::shared_ptr<LogManager> log = std::make_shared<LogManager>(nullptr);
  std::shared_ptr<IoManager> io = std::make_shared<IoManager>(*log);
  PlatformSpoolerAccess spooler;
  std::unique_ptr<DataInquiryManager> service;
};

TEST_F(StatusInquiryOnSimulatedPrinterTest, ToolPollingStatusAndInformationSeesThePrinterAsItIs) {
  ASSERT_EQ(sim.Control("paper-out on"), "OK");
  service = std::make_unique<DataInquiryManager>(io, log, spooler, kPrinterName, DataInquiryManager::Options{});
  ASSERT_TRUE(service->Start());

  // A tool's timer, a little faster than the diagnostic tools' 250 ms.
  PrinterStatusResponse status{};
  PrinterInfoResponse info{};
  uint32_t status_stamp = kNoDataResponse;
  uint32_t info_stamp = kNoDataResponse;
  ASSERT_TRUE(testing::WaitFor([&] {
    status_stamp = Twl_Tb_Dat_GetPrinterStatus(kPrinterName, &status, sizeof status);
    info_stamp = Twl_Tb_Dat_GetPrinterInfo(kPrinterName, &info, sizeof info);
    if (status_stamp != kNoDataResponse && info_stamp != kNoDataResponse) return true;
    platform::Sleep(100);
    return false;
  }));
  EXPECT_NE(status.status_bits.value() & kStatusPaperOut, 0u);
  EXPECT_LT(platform::TickCount() - status_stamp, 5000u);
  EXPECT_LT(platform::TickCount() - info_stamp, 5000u);
  EXPECT_NE(info.serial_number[0], '\0');

  // The printer changes; a tool that keeps polling sees the change.
  ASSERT_EQ(sim.Control("paper-out off"), "OK");
  ASSERT_TRUE(testing::WaitFor([&] {
    const uint32_t stamp = Twl_Tb_Dat_GetPrinterStatus(kPrinterName, &status, sizeof status);
    if (stamp != status_stamp && (status.status_bits.value() & kStatusPaperOut) == 0) return true;
    platform::Sleep(100);
    return false;
  }));
  service->Stop();
  EXPECT_EQ(io->Owner(), kLockOwnerNone) << "the port is given back when the service stops";
}

}  // namespace
}  // namespace twl::pm
