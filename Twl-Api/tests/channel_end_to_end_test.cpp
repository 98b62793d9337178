// The channel and the stored status answers on the real road: applications in
// processes of their own use libTwl_Api.so and the tool box's readers; the
// spooler service `spoolsv` runs the print monitor of the port (its pipe
// server and its status inquiry); a printer-sim process sits behind the port
// and logs every byte it receives. Every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-Api/twl_api.h"
#include "Twl-PrintMon/tests/job_stream.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "Twl-ToolBox/twl_tb_lt.h"
#include "common/data_response.h"
#include "common/print_mon_info.h"
#include "common/printer_answer_records.h"
#include "common/printer_command_language.h"
#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/imaging/bmp_writer.h"
#include "platform/ipc/tests/child_process.h"

namespace twl::api::testing {
namespace {

using platform::ipc::testing::ChildProcess;
using platform::ipc::testing::CrossProcessSignal;
using pm::testing::WaitFor;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(20);
constexpr uint32_t kOpenTimeoutMs = 10000;
constexpr uint32_t kChildJoinMs = 30000;

const Bytes kWakeUp(5, 0x00);
const Bytes kStatusInquiry{pcl::kGs, pcl::kRecordInquiry, pcl::kRecordStatus};
const Bytes kInformationInquiry{pcl::kGs, pcl::kRecordInquiry, pcl::kRecordInformation};
const Bytes kStatusAndInformationInquiry{pcl::kGs, pcl::kRecordInquiry,
                                         pcl::kRecordStatus | pcl::kRecordInformation};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What a child reports as its exit status: 0 when every step went as it
// should, else the first step that did not.
enum ChildStep : int {
  kAllWell = 0,
  kOpenFailed = 10,
  kWriteFailed,
  kReadFailed,
  kWrongAnswer,
  kClearFailed,
  kCloseFailed,
  kNoSignal,
  kNoStoredAnswer,
  kStaleAnswer,
};

// Asks for one answer on an open channel: writes the record inquiry for
// `bit`, reads the answer head and data, and checks the head.
int AskOnChannel(void* channel, uint8_t bit, pcl::AnswerId id, uint8_t length) {
  const uint8_t inquiry[3] = {pcl::kGs, pcl::kRecordInquiry, bit};
  if (Twl_Api_Pio_PrinterWrite(channel, inquiry, sizeof inquiry, 1000) != 3) return kWriteFailed;
  std::array<uint8_t, 4 + 255> answer{};
  const int wanted = 4 + length;
  if (Twl_Api_Pio_PrinterRead(channel, answer.data(), static_cast<uint32_t>(wanted), 2000) != wanted) {
    return kReadFailed;
  }
  const bool head_right =
      answer[0] == pcl::kEsc && answer[1] == pcl::kFamilyExchange && answer[2] == id && answer[3] == length;
  return head_right ? kAllWell : kWrongAnswer;
}

int AskForStatus(void* channel) {
  return AskOnChannel(channel, pcl::kRecordStatus, pcl::kAnswerStatus, pcl::kLengthStatus);
}

class ChannelEndToEndTest : public ::testing::Test {
 protected:
  ChannelEndToEndTest()
      : machine({TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE}) {}

  void SetUp() override {
    const std::string installed = machine.Install();
    ASSERT_EQ(installed, "");
    const std::string started = machine.StartService();
    ASSERT_EQ(started, "");
  }

  void TearDown() override {
    EXPECT_TRUE(machine.StopService());
    const std::string log = machine.ServiceLog();
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
  }

  uint32_t LockOwner() const {
    const auto info = machine.MonitorState();
    return info ? info->LockOwner : 0xFFFFFFFFu;
  }

  bool PortFree() const {
    const auto info = machine.MonitorState();
    return info && info->LockOwner == kLockOwnerNone && (info->ApiFlags & kApiFlagPrinterOpen) == 0;
  }

  MonitoredPrinter machine;
};

// One application's session, in a process of its own: the open wakes the
// printer and clears what it had sent before (here the answer to an earlier
// client's inquiry that nobody read), the inquiry is answered, the input is
// cleared, the close wakes the printer again and gives the port back.
TEST_F(ChannelEndToEndTest, ClientProcessOpensAsksReadsClearsAndCloses) {
  ChildProcess earlier([]() -> int {
    void* channel = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, kApiOpenNoWakeUp, kOpenTimeoutMs);
    if (channel == nullptr) return kOpenFailed;
    const uint8_t inquiry[3] = {pcl::kGs, pcl::kRecordInquiry, pcl::kRecordStatus};
    if (Twl_Api_Pio_PrinterWrite(channel, inquiry, sizeof inquiry, 1000) != 3) return kWriteFailed;
    return Twl_Api_Pio_PrinterClose(channel) == 1 ? kAllWell : kCloseFailed;
  });
  ASSERT_EQ(earlier.Join(kChildJoinMs), kAllWell);
  // The printer answered; the answer waits at the port, which stays open.
  ASSERT_TRUE(WaitFor([&] { return machine.Received() == kStatusInquiry; }, kPatience));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  ChildProcess client([]() -> int {
    void* channel = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, 0, kOpenTimeoutMs);
    if (channel == nullptr) return kOpenFailed;
    // Without the clearing at the open, this read would find the earlier
    // client's status answer first.
    if (const int step = AskOnChannel(channel, pcl::kRecordInformation, pcl::kAnswerInformation,
                                      pcl::kLengthInformation)) {
      return step;
    }
    if (Twl_Api_Pio_PrinterReadClear(channel) != 1) return kClearFailed;
    return Twl_Api_Pio_PrinterClose(channel) == 1 ? kAllWell : kCloseFailed;
  });
  EXPECT_EQ(client.Join(kChildJoinMs), kAllWell);

  // Nothing but the two sessions reached the printer: the first without
  // wake-up bytes, the second with them at its open and at its close.
  const Bytes sessions = Concat({kStatusInquiry, kWakeUp, kInformationInquiry, kWakeUp});
  // The printer reads on a thread of its own: the last bytes may still be on their way.
  WaitFor([&] { return machine.Received() == sessions; }, kPatience);
  EXPECT_EQ(machine.Received(), sessions);
  EXPECT_TRUE(WaitFor([&] { return PortFree(); }, kPatience));
}

// The pipe has one instance: a second application's open keeps trying while
// the first holds the port, and succeeds once the first closes.
TEST_F(ChannelEndToEndTest, SecondClientWaitsForThePortUntilTheFirstCloses) {
  CrossProcessSignal first_holds, first_may_close, second_opened;
  ChildProcess first([&]() -> int {
    void* channel = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, 0, kOpenTimeoutMs);
    if (channel == nullptr) return kOpenFailed;
    first_holds.Notify();
    if (!first_may_close.Await(kChildJoinMs)) return kNoSignal;
    if (const int step = AskForStatus(channel)) return step;
    return Twl_Api_Pio_PrinterClose(channel) == 1 ? kAllWell : kCloseFailed;
  });
  ASSERT_TRUE(first_holds.Await());
  EXPECT_EQ(LockOwner(), kLockOwnerPipeClient);

  ChildProcess second([&]() -> int {
    void* channel = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, 0, 20000);
    if (channel == nullptr) return kOpenFailed;
    second_opened.Notify();
    if (const int step = AskForStatus(channel)) return step;
    return Twl_Api_Pio_PrinterClose(channel) == 1 ? kAllWell : kCloseFailed;
  });
  EXPECT_FALSE(second_opened.Await(1500)) << "the second client opened while the first held the port";

  first_may_close.Notify();
  EXPECT_EQ(first.Join(kChildJoinMs), kAllWell);
  EXPECT_TRUE(second_opened.Await(kChildJoinMs));
  EXPECT_EQ(second.Join(kChildJoinMs), kAllWell);

  // The sessions one after the other, never interleaved.
  const Bytes sessions = Concat({kWakeUp, kStatusInquiry, kWakeUp, kWakeUp, kStatusInquiry, kWakeUp});
  WaitFor([&] { return machine.Received() == sessions; }, kPatience);
  EXPECT_EQ(machine.Received(), sessions);
  EXPECT_TRUE(WaitFor([&] { return PortFree(); }, kPatience));
}

// An application killed while it holds the port: the monitor sees its end of
// the pipe go and lends the port to the next one.
TEST_F(ChannelEndToEndTest, ClientKilledMidSessionFreesThePortForTheNext) {
  CrossProcessSignal holds;
  ChildProcess doomed([&]() -> int {
    void* channel = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, 0, kOpenTimeoutMs);
    if (channel == nullptr) return kOpenFailed;
    holds.Notify();
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return kAllWell;
  });
  ASSERT_TRUE(holds.Await());
  ASSERT_EQ(LockOwner(), kLockOwnerPipeClient);
  doomed.Kill();

  const auto start = Clock::now();
  void* channel = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, 0, kOpenTimeoutMs);
  ASSERT_NE(channel, nullptr) << std::hex << platform::GetLastError();
  // Far below the 30 s after which a silent client would lose the port.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(AskForStatus(channel), kAllWell);
  EXPECT_EQ(Twl_Api_Pio_PrinterClose(channel), 1);
  EXPECT_TRUE(WaitFor([&] { return PortFree(); }, kPatience));
}

// A job spooled while an application holds the port waits for it (the
// application keeps talking to the printer meanwhile) and prints once the
// application closes.
TEST_F(ChannelEndToEndTest, JobSpooledWhileAClientHoldsThePortPrintsAfterItCloses) {
  CrossProcessSignal holds, may_close;
  ChildProcess client([&]() -> int {
    void* channel = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, 0, kOpenTimeoutMs);
    if (channel == nullptr) return kOpenFailed;
    holds.Notify();
    if (!may_close.Await(kChildJoinMs)) return kNoSignal;
    if (const int step = AskForStatus(channel)) return step;
    return Twl_Api_Pio_PrinterClose(channel) == 1 ? kAllWell : kCloseFailed;
  });
  ASSERT_TRUE(holds.Await());
  ASSERT_NE(machine.SpoolJob(pm::testing::TicketPage(16)), 0u) << platform::GetLastError();

  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(machine.sim().Counter("tickets"), 0) << "the job did not wait for the port";
  EXPECT_EQ(machine.QueuedJobs(), 1u);
  EXPECT_EQ(LockOwner(), kLockOwnerPipeClient);

  may_close.Notify();
  EXPECT_EQ(client.Join(kChildJoinMs), kAllWell);
  EXPECT_TRUE(WaitFor([&] { return machine.sim().Counter("tickets") == 1; }, kPatience));
  EXPECT_TRUE(WaitFor([&] { return machine.QueuedJobs() == 0u; }, kPatience));
  // The client's exchange came whole before the job's first byte.
  const Bytes received = machine.Received();
  const Bytes session = Concat({kWakeUp, kStatusInquiry, kWakeUp});
  ASSERT_GE(received.size(), session.size());
  EXPECT_EQ(Bytes(received.begin(), received.begin() + static_cast<long>(session.size())), session);
}

// Two tools in two processes ask for the status and the information while
// the port is lent to an application; once it is free, one record inquiry
// serves both, and each tool then reads its answer with a fresh stamp.
TEST_F(ChannelEndToEndTest, TwoToolsAskingAtOnceAreServedByOneInquiry) {
  void* holder = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, kApiOpenNoWakeUp, kOpenTimeoutMs);
  ASSERT_NE(holder, nullptr) << std::hex << platform::GetLastError();
  const size_t mark = machine.Received().size();

  CrossProcessSignal status_asked, information_asked, status_read_again, information_read_again;
  ChildProcess status_tool([&]() -> int {
    PrinterStatusResponse status{};
    Twl_Tb_Dat_GetPrinterStatus(kMonitoredPrinter, &status, sizeof status);
    status_asked.Notify();
    if (!status_read_again.Await(kChildJoinMs)) return kNoSignal;
    const uint32_t stamp = Twl_Tb_Dat_GetPrinterStatus(kMonitoredPrinter, &status, sizeof status);
    if (stamp == kNoDataResponse) return kNoStoredAnswer;
    return Twl_Tb_Lt_GetAgeMs(stamp) < 5000 ? kAllWell : kStaleAnswer;
  });
  ChildProcess information_tool([&]() -> int {
    PrinterInfoResponse information{};
    Twl_Tb_Dat_GetPrinterInfo(kMonitoredPrinter, &information, sizeof information);
    information_asked.Notify();
    if (!information_read_again.Await(kChildJoinMs)) return kNoSignal;
    const uint32_t stamp = Twl_Tb_Dat_GetPrinterInfo(kMonitoredPrinter, &information, sizeof information);
    if (stamp == kNoDataResponse) return kNoStoredAnswer;
    return Twl_Tb_Lt_GetAgeMs(stamp) < 5000 ? kAllWell : kStaleAnswer;
  });
  ASSERT_TRUE(status_asked.Await());
  ASSERT_TRUE(information_asked.Await());
  // Both requests reach the monitor's pending set while the port is lent.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(machine.Received().size(), mark) << "the status inquiry took a port that was lent";

  const uint32_t released = platform::TickCount();
  ASSERT_EQ(Twl_Api_Pio_PrinterClose(holder), 1);
  auto stamp_of = [&](const DataResponseKind& kind) -> std::optional<uint32_t> {
    const Bytes value = machine.PrinterData(DataResponseValueName(kind));
    if (value.size() != kDataResponseStampSize + kind.length) return std::nullopt;
    uint32_t stamp = 0;
    std::memcpy(&stamp, value.data(), sizeof stamp);
    return stamp;
  };
  ASSERT_TRUE(WaitFor([&] { return stamp_of(kDataResponseKinds[0]) && stamp_of(kDataResponseKinds[1]); }, kPatience));

  // One inquiry with both bits behind the monitor's marker inquiry, and nothing else.
  const Bytes received = machine.Received();
  EXPECT_EQ(Bytes(received.begin() + static_cast<long>(mark), received.end()),
            Concat({{pcl::kGs, pcl::kRecordInquiry, pcl::kRecordSensors}, kStatusAndInformationInquiry}));
  const uint32_t status_stamp = *stamp_of(kDataResponseKinds[0]);
  const uint32_t information_stamp = *stamp_of(kDataResponseKinds[1]);
  EXPECT_LT(status_stamp - released, 5000u) << "stored before the port was free";
  EXPECT_LT(information_stamp - status_stamp, 1000u) << "not stored by the same inquiry";

  status_read_again.Notify();
  information_read_again.Notify();
  EXPECT_EQ(status_tool.Join(kChildJoinMs), kAllWell);
  EXPECT_EQ(information_tool.Join(kChildJoinMs), kAllWell);
}

// The port's reads end as soon as the answer is there, but never before their
// time-out when it is not: a silent printer's round trip still comes back
// empty after the caller's time-out, on a port kept open (COM) as the
// monitor keeps it. Once the printer speaks again, so does the channel.
TEST_F(ChannelEndToEndTest, ARoundTripToASilentPrinterComesBackEmptyAfterItsTimeOut) {
  void* channel = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, 0, kOpenTimeoutMs);
  ASSERT_NE(channel, nullptr) << platform::GetLastError();
  ASSERT_EQ(AskForStatus(channel), kAllWell);

  ASSERT_EQ(machine.sim().Control("silence 2000"), "OK");
  constexpr uint32_t kReadTimeoutMs = 300;
  std::array<uint8_t, 4 + pcl::kLengthStatus> answer{};
  ASSERT_EQ(Twl_Api_Pio_PrinterWrite(channel, kStatusInquiry.data(), 3, 1000), 3);
  const auto start = Clock::now();
  EXPECT_EQ(Twl_Api_Pio_PrinterRead(channel, answer.data(), answer.size(), kReadTimeoutMs), 0);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kReadTimeoutMs));
  EXPECT_LT(waited, std::chrono::milliseconds(kReadTimeoutMs + 2500)) << "past the answer's grace";

  ASSERT_TRUE(WaitFor([&] { return machine.sim().Status()["silenced"] == "off"; }, kPatience));
  EXPECT_EQ(Twl_Api_Pio_PrinterReadClear(channel), 1);
  EXPECT_EQ(AskForStatus(channel), kAllWell);
  EXPECT_EQ(Twl_Api_Pio_PrinterClose(channel), 1);
}

// A printer that stays silent: the tool's request is asked again about every
// half second and dropped some 10 s after it came; nothing is stored.
TEST_F(ChannelEndToEndTest, SilentPrintersRequestIsRetriedThenDropped) {
  ASSERT_EQ(machine.sim().Control("silence 60000"), "OK");
  const size_t mark = machine.Received().size();

  PrinterStatusResponse status{};
  const auto asked = Clock::now();
  EXPECT_EQ(Twl_Tb_Dat_GetPrinterStatus(kMonitoredPrinter, &status, sizeof status), kNoDataResponse);

  // The moments at which each inquiry was seen at the printer.
  std::vector<Clock::duration> inquiries;
  for (;;) {
    const auto now = Clock::now();
    const size_t seen = Count(machine.Received(), kStatusInquiry, mark);
    while (inquiries.size() < seen) inquiries.push_back(now - asked);
    const bool quiet_after_drop =
        now - asked > std::chrono::milliseconds(10800) &&
        (inquiries.empty() || now - asked - inquiries.back() > std::chrono::milliseconds(1200));
    if (quiet_after_drop || now - asked > std::chrono::seconds(14)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  ASSERT_GE(inquiries.size(), 10u) << "the request was not asked again";
  EXPECT_LT(inquiries.front(), std::chrono::milliseconds(1000));
  for (size_t i = 1; i < inquiries.size(); ++i) {
    EXPECT_GE(inquiries[i] - inquiries[i - 1], std::chrono::milliseconds(400)) << "inquiry " << i;
  }
  EXPECT_GE(inquiries.back(), std::chrono::milliseconds(8500));
  EXPECT_LE(inquiries.back(), std::chrono::milliseconds(10600)) << "the request outlived its 10 s";
  EXPECT_TRUE(machine.PrinterData(DataResponseValueName(kDataResponseKinds[0])).empty());
  EXPECT_EQ(machine.Received().size() - mark, inquiries.size() * 2 * kStatusInquiry.size())
      << "only the status inquiry, behind its marker inquiry, went to the printer";
}

// An image printed over the channel is cut by a lost link in its middle. The
// caller learns it failed; the reset that goes out before the next byte drops
// what the printer held of it, so the caller's next status read shows the
// printout lost and the next job's ticket is whole.
TEST_F(ChannelEndToEndTest, AnImageCutByADisconnectIsReportedLostAndNothingGlues) {
  // Far more than the sockets on the way hold: scattered dots, which no dot
  // line packs small and no two rows share.
  constexpr uint32_t kWidth = 640;
  constexpr uint32_t kHeight = 3000;
  std::vector<uint8_t> pixels(size_t{kWidth} * 3 * kHeight);
  for (size_t pixel = 0; pixel < size_t{kWidth} * kHeight; ++pixel) {
    const uint8_t grey = ((pixel * 2654435761u) >> 15) % 2 == 0 ? 0 : 255;
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(pixel * 3), 3, grey);
  }
  const std::filesystem::path picture = machine.root() / "dots.bmp";
  ASSERT_TRUE(platform::imaging::WriteBmp(picture, {kWidth, kHeight, 24, kWidth * 3, pixels, {}}));

  pm::testing::SimPrinter& sim = machine.sim();
  void* channel = Twl_Api_Pio_PrinterOpen(kMonitoredPrinter, 0, kOpenTimeoutMs);
  ASSERT_NE(channel, nullptr) << platform::GetLastError();
  ASSERT_EQ(sim.Control("slow 512 20"), "OK");
  const long received = sim.Counter("received");
  int printed = -1;
  std::thread image([&] { printed = Twl_Api_Pio_PrinterPrintImage(channel, picture.c_str(), 10000); });
  const bool under_way = WaitFor([&] { return sim.Counter("received") >= received + 20000; }, kPatience);
  EXPECT_EQ(sim.Control("disconnect"), "OK");
  EXPECT_EQ(sim.Control("slow off"), "OK");
  image.join();
  ASSERT_TRUE(under_way) << "the image never began";
  EXPECT_EQ(printed, 0) << "the cut image is not reported printed";
  EXPECT_EQ(Twl_Api_Pio_PrinterClose(channel), 1);

  PrinterStatusResponse status{};
  EXPECT_TRUE(WaitFor(
      [&] {
        const uint32_t stamp = Twl_Tb_Dat_GetPrinterStatus(kMonitoredPrinter, &status, sizeof status);
        if (stamp != kNoDataResponse && (status.status_bits.value() & kStatusLastPrintoutLost) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
      },
      kPatience))
      << "the printer tells the loss";

  const size_t tickets = sim.TicketRows().size();
  ASSERT_NE(machine.SpoolJob(pm::testing::TicketPage(101)), 0u) << platform::GetLastError();
  ASSERT_TRUE(WaitFor([&] { return sim.TicketRows().size() > tickets && machine.QueuedJobs() == 0u; }, kPatience));
  EXPECT_EQ(sim.TicketRows().size(), tickets + 1) << "nothing of the image printed";
  EXPECT_EQ(sim.TicketRows().back(), 101u);
}

}  // namespace
}  // namespace twl::api::testing
