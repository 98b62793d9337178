// The vendor setup's restart of the spooler against a program's channel on
// the real road: the spooler service `spoolsv` runs the print monitor, a
// printer-sim process sits behind the port, and an application in a process
// of its own holds the port through libTwl_Api.so. The restart waits for the
// channel, within its bound (shortened here). Every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-Api/twl_api.h"
#include "Twl-PrintMon/tests/job_stream.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "Twl-VendorSetup/vendor_setup.h"
#include "common/print_mon_info.h"
#include "common/printer_command_language.h"
#include "platform/core/tick.h"
#include "platform/ipc/tests/child_process.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/service_control.h"

namespace twl::vendor_setup {
namespace {

using api::testing::kMonitoredPrinter;
using api::testing::MonitoredPrinter;
using platform::ipc::testing::ChildProcess;
using platform::ipc::testing::CrossProcessSignal;
namespace spl = platform::spooler;

constexpr uint32_t kOpenTimeoutMs = 10000;
constexpr uint32_t kChildJoinMs = 30000;
constexpr int kTicketRows = 200;

enum ChildStep : int {
  kAllWell = 0,
  kOpenFailed = 10,
  kWriteFailed,
  kReadFailed,
  kNoSignal,
};

// The pauses of a restart and what it said. The waits for the ports are
// slept in full, since the client's channel lives in real time; the pauses
// around the stop and the start are cut short, as the service needs only
// its own time for them.
struct RecordedRestart {
  std::vector<uint32_t> waits;
  std::vector<std::string> said;

  RestartPacing Pacing(uint32_t bound_ms) {
    return {[this](uint32_t ms) {
              waits.push_back(ms);
              platform::Sleep(ms == kPortsInUsePollMs ? ms : 20);
            },
            bound_ms, [this](const std::string& line) { said.push_back(line); }};
  }
  // How long it waited for the ports, in all.
  uint32_t PortWaitMs() const {
    uint32_t total = 0;
    for (uint32_t ms : waits) total += ms == kPortsInUsePollMs ? ms : 0;
    return total;
  }
  bool Said(const std::string& part) const {
    for (const std::string& line : said) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// An application in a process of its own that opens a channel to the
// printer and holds it until told to close it.
class HeldChannel {
 public:
  HeldChannel()
      : client_([this]() -> int {
          void* channel = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, 0, kOpenTimeoutMs);
          if (channel == nullptr) return kOpenFailed;
          holds_.Notify();
          if (!may_close_.Await(kChildJoinMs)) return kNoSignal;
          return Twl_Api_Pio_PrinterClose(channel) == 1 ? kAllWell : kWriteFailed;
        }) {}

  // True once the channel is open.
  bool Holds() { return holds_.Await(kChildJoinMs); }
  // Closes the channel; how the application's session ended.
  std::optional<int> Close() {
    may_close_.Notify();
    return client_.Join(kChildJoinMs);
  }

 private:
  CrossProcessSignal holds_;
  CrossProcessSignal may_close_;
  ChildProcess client_;
};

class VendorSetupChannelTest : public ::testing::Test {
 protected:
  VendorSetupChannelTest()
      : machine({TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE}) {}

  void SetUp() override {
    ASSERT_EQ(machine.Install(), "");
    ASSERT_EQ(machine.StartService(), "");
    service_before = spl::SpoolerServiceProcessId();
    ASSERT_TRUE(service_before);
  }

  // Both services, the first and the restarted one, wrote to this log.
  void TearDown() override {
    const std::string log = machine.ServiceLog();
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
  }

  bool Restarted() const {
    const std::optional<pid_t> now = spl::SpoolerServiceProcessId();
    return now && *now != *service_before;
  }

  uint32_t LockOwner() const {
    const auto info = machine.MonitorState();
    return info ? info->LockOwner : 0xFFFFFFFFu;
  }

  // The machine's destructor ends the service also when a test fails.
  MonitoredPrinter machine;
  std::optional<pid_t> service_before;
};

// A setup run while an application prints a ticket on its channel: the
// ticket is printed whole and the application's session ends as it should;
// only then does the service restart.
TEST_F(VendorSetupChannelTest, TheChannelsTicketPrintsWholeBeforeTheRestart) {
  CrossProcessSignal holds;
  ChildProcess client([&]() -> int {
    void* channel = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, 0, kOpenTimeoutMs);
    if (channel == nullptr) return kOpenFailed;
    holds.Notify();
    // The setup looks at the ports now, while the ticket is still to come.
    platform::Sleep(1000);
    const std::vector<uint8_t> ticket = pm::testing::TicketPage(kTicketRows);
    const int size = static_cast<int>(ticket.size());
    if (Twl_Api_Pio_PrinterWrite(channel, ticket.data(), static_cast<uint32_t>(size), 5000) != size) {
      return kWriteFailed;
    }
    // The status answer comes behind the ticket: the printer has taken it all.
    const uint8_t inquiry[3] = {pcl::kGs, pcl::kRecordInquiry, pcl::kRecordStatus};
    if (Twl_Api_Pio_PrinterWrite(channel, inquiry, sizeof inquiry, 1000) != 3) return kWriteFailed;
    uint8_t answer[4 + pcl::kLengthStatus] = {};
    if (Twl_Api_Pio_PrinterRead(channel, answer, sizeof answer, 5000) != static_cast<int>(sizeof answer)) {
      return kReadFailed;
    }
    return Twl_Api_Pio_PrinterClose(channel) == 1 ? kAllWell : kWriteFailed;
  });
  ASSERT_TRUE(holds.Await(kChildJoinMs));
  ASSERT_EQ(LockOwner(), kLockOwnerPipeClient);

  RecordedRestart restart;
  EXPECT_TRUE(RestartIdleSpooler(restart.Pacing(20000)));
  EXPECT_EQ(client.Join(kChildJoinMs), kAllWell) << "the restart cut the channel";
  EXPECT_TRUE(Restarted());
  EXPECT_GE(restart.PortWaitMs(), 500u);
  EXPECT_TRUE(restart.Said("a program's channel holds it")) << testing::PrintToString(restart.said);
  EXPECT_FALSE(restart.Said("not waited longer")) << testing::PrintToString(restart.said);

  EXPECT_EQ(machine.sim().Counter("tickets"), 1);
  EXPECT_EQ(machine.sim().Counter("lost-tickets"), 0);
  EXPECT_EQ(machine.sim().TicketRows(), std::vector<uint32_t>{kTicketRows});
}

// A channel held past the bound does not keep the service from its restart
// for ever: the restart comes once the bound has passed, and says so.
TEST_F(VendorSetupChannelTest, AChannelHeldPastTheBoundIsCutAfterIt) {
  HeldChannel client;
  ASSERT_TRUE(client.Holds());
  ASSERT_EQ(LockOwner(), kLockOwnerPipeClient);

  RecordedRestart restart;
  constexpr uint32_t kBoundMs = 1000;
  EXPECT_TRUE(RestartIdleSpooler(restart.Pacing(kBoundMs)));
  EXPECT_TRUE(Restarted());
  EXPECT_EQ(restart.PortWaitMs(), kBoundMs);
  EXPECT_TRUE(restart.Said("not waited longer than 1 s")) << testing::PrintToString(restart.said);
  EXPECT_TRUE(restart.Said(machine.port_name())) << testing::PrintToString(restart.said);
  client.Close();
}

// A channel on one printer and a job queued on another, both past the
// bound: the job still keeps the service from the restart, whichever printer
// is looked at first.
TEST_F(VendorSetupChannelTest, AJobQueuedBesideAHeldChannelIsNotCutAfterTheBound) {
  // A second queue on the same printer: its job waits while the first queue holds the printer.
  constexpr const char* kSecondQueue = "Trevalo M37 Lobby";
  ASSERT_EQ(machine.AddPrinter(kSecondQueue, "COM6:", machine.sim().socket_path()), "");
  {
    spl::ScopedPrinter printer(kSecondQueue, spl::PrinterAccess::kUse);
    const spl::DocInfo1 doc{"waiting ticket", nullptr, "RAW"};
    ASSERT_NE(spl::StartDocPrinter(printer.get(), 1, &doc), 0u);
    const std::vector<uint8_t> ticket = pm::testing::TicketPage(10);
    ASSERT_TRUE(spl::WritePrinter(printer.get(), ticket.data(), static_cast<uint32_t>(ticket.size()), nullptr));
    ASSERT_TRUE(spl::EndDocPrinter(printer.get()));
  }
  HeldChannel client;
  ASSERT_TRUE(client.Holds());

  RecordedRestart restart;
  EXPECT_FALSE(RestartIdleSpooler(restart.Pacing(1000)));
  EXPECT_FALSE(Restarted());
  EXPECT_TRUE(restart.Said("\"" + std::string(kSecondQueue) + "\" still has 1 queued job(s)"))
      << testing::PrintToString(restart.said);
  EXPECT_EQ(client.Close(), kAllWell) << "the channel was cut";
}

}  // namespace
}  // namespace twl::vendor_setup
