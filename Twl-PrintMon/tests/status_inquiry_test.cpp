// The status inquiry against a scripted port, in a machine root with one
// printer: requests made through the tool box's `Dat` readers, merged into
// one record inquiry, answers checked head by head and stored where the
// readers find them; bad answers, a silent printer and a port held by
// another owner on the replaced clock; and the service thread, its start,
// its stop and a reader in another process.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Twl-PrintMon/platform_spooler_access.h"
#include "Twl-PrintMon/status_inquiry.h"
#include "Twl-PrintMon/tests/monitor_fakes.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "Twl-ToolBox/twl_tb_reg.h"
#include "common/data_response.h"
#include "common/print_mon_info.h"
#include "platform/core/tick.h"
#include "platform/ipc/event.h"
#include "platform/ipc/tests/child_process.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace twl::pm {
namespace {

using platform::spooler::testing::kPrinterName;
using testing::Bytes;
using testing::FakePort;

constexpr const char* kPort = "USB001";
using Reader = uint32_t (*)(const char*, void*, uint32_t);

// The data bytes the scripted printer sends for an answer: a pattern of the
// answer's id, so that answers cannot be mistaken for one another.
Bytes AnswerData(const DataResponseKind& kind) {
  Bytes data(kind.length);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(kind.answer_id * 16 + i);
  return data;
}

// Whole and correct answers to a record inquiry 1D 61 m, in bit order.
Bytes RecordAnswers(const Bytes& written) {
  if (written.size() != 3 || written[0] != 0x1D || written[1] != 0x61) return {};
  Bytes answers;
  for (const DataResponseKind& kind : kDataResponseKinds) {
    if ((written[2] & kind.request_bit) == 0) continue;
    answers.insert(answers.end(), {0x1B, 0xFF, static_cast<uint8_t>(kind.answer_id), kind.length});
    const Bytes data = AnswerData(kind);
    answers.insert(answers.end(), data.begin(), data.end());
  }
  return answers;
}

const DataResponseKind& Kind(uint16_t bit) {
  for (const DataResponseKind& kind : kDataResponseKinds) {
    if (kind.request_bit == bit) return kind;
  }
  throw std::logic_error("no such kind");
}

Reader ReaderOf(uint16_t bit) {
  switch (bit) {
    case 0x01: return Twl_Tb_Dat_GetPrinterStatus;
    case 0x02: return Twl_Tb_Dat_GetPrinterInfo;
    case 0x04: return Twl_Tb_Dat_GetPrinterSensors;
    case 0x08: return Twl_Tb_Dat_GetPrinterFlash;
    case 0x10: return Twl_Tb_Dat_GetPresenterStatus;
    case 0x20: return Twl_Tb_Dat_GetPrinterLifeCycle;
    default: return Twl_Tb_Dat_GetPrinterRecord;
  }
}

class StatusInquiryTest : public platform::spooler::testing::SpoolerTest {
 protected:
  void SetUp() override {
    InstallDriver();
    AddTestPrinter();
    ASSERT_TRUE(io->Start(kPrinterName, kPort, FakePort::Table()));
  }

  // Reads an answer as a tool does (which also asks for a fresh one); the
  // stamp, and the data in `data` when there is one.
  uint32_t Ask(uint16_t bit, Bytes* data = nullptr) {
    Bytes buffer(Kind(bit).length);
    const uint32_t stamp = ReaderOf(bit)(kPrinterName, buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (data != nullptr) *data = buffer;
    return stamp;
  }

  // Whether the answer is stored, looked at without asking for a fresh one.
  bool Stored(uint16_t bit) {
    Bytes value(4 + Kind(bit).length);
    return Twl_Tb_Reg_ReadPrinterDataFromRegistry(kPrinterName, DataResponseValueName(Kind(bit)).c_str(),
                                                  value.data(), static_cast<uint32_t>(value.size()));
  }

  FakePort port{kPort};
  std::shared_ptr<LogManager> log = std::make_shared<LogManager>(nullptr);
  std::shared_ptr<IoManager> io = std::make_shared<IoManager>(*log);
  PlatformSpoolerAccess spooler;
};

TEST_F(StatusInquiryTest, TwoToolsAskingAtOnceAreServedByOneInquiryWithFreshStamps) {
  platform::FakeTickCounter clock(100000);
  port.respond = RecordAnswers;
  DataInquiry inquiry(*io, *log, spooler, kPrinterName);
  ASSERT_EQ(inquiry.EventCount(), 7u);

  // Two tools, each reading its answer: nothing stored yet, both ask.
  EXPECT_EQ(Ask(0x01), kNoDataResponse);
  EXPECT_EQ(Ask(0x02), kNoDataResponse);
  inquiry.Pass();
  EXPECT_EQ(port.Received(), (Bytes{0x1D, 0x61, 0x03}));
  EXPECT_EQ(inquiry.Pending(), 0);
  EXPECT_EQ(io->Owner(), kLockOwnerNone);
  EXPECT_EQ(port.opens, 1) << "a port other than COM is opened for the inquiry";
  EXPECT_EQ(port.closes, 1) << "and closed after it";

  clock.Advance(250);
  Bytes status;
  Bytes info;
  EXPECT_EQ(Ask(0x01, &status), 100000u);
  EXPECT_EQ(Ask(0x02, &info), 100000u);
  EXPECT_EQ(status, AnswerData(Kind(0x01)));
  EXPECT_EQ(info, AnswerData(Kind(0x02)));
  EXPECT_EQ(Ask(0x04), kNoDataResponse) << "nobody asked for the sensors before";

  // Too soon for the next inquiry: the three requests wait, merged.
  inquiry.Pass();
  EXPECT_EQ(port.Received().size(), 3u);
  EXPECT_EQ(inquiry.Pending(), 0x07);
  clock.Advance(250);
  inquiry.Pass();
  EXPECT_EQ(port.Received(), (Bytes{0x1D, 0x61, 0x03, 0x1D, 0x61, 0x07}));
  EXPECT_EQ(Ask(0x01), 100500u);
  EXPECT_EQ(Ask(0x02), 100500u);
  EXPECT_EQ(Ask(0x04), 100500u);
  EXPECT_EQ(+log->Snapshot().DatFlags, 0u) << "no inquiry in progress between passes";
}

// Answers that go wrong somewhere: what is stored and what stays pending.
// The tools asked for the status and the information answer.
struct BadAnswerCase {
  const char* name;
  // Spoils the well-formed answers (status at 0, information at 18).
  void (*spoil)(Bytes& answers);
  uint16_t stored;
  uint16_t pending;
};

const BadAnswerCase kBadAnswers[] = {
    {"status length byte 13, one data byte short",
     [](Bytes& a) {
       a[3] = 13;
       a.erase(a.begin() + 17);
     },
     0, 0x03},
    {"status with the id of another answer", [](Bytes& a) { a[2] = 4; }, 0, 0x03},
    {"status head not 1B FF", [](Bytes& a) { a[1] = 0xFE; }, 0, 0x03},
    {"status data cut short", [](Bytes& a) { a.resize(4 + 10); }, 0, 0x03},
    {"information length byte wrong", [](Bytes& a) { a[18 + 3] = 108; }, 0x01, 0x02},
    {"information missing", [](Bytes& a) { a.resize(18); }, 0x01, 0x02},
    {"information data cut short", [](Bytes& a) { a.resize(18 + 4 + 50); }, 0x01, 0x02},
};

TEST_F(StatusInquiryTest, ABadAnswerStoresNothingFromItOnAndStaysPendingUntilTheNextInquiry) {
  for (const BadAnswerCase& c : kBadAnswers) {
    SCOPED_TRACE(c.name);
    platform::FakeTickCounter clock(200000);
    DeleteStoredAnswers(spooler, kPrinterName);
    DataInquiry inquiry(*io, *log, spooler, kPrinterName);
    port.respond = [&c](const Bytes& written) {
      Bytes answers = RecordAnswers(written);
      c.spoil(answers);
      return answers;
    };
    Ask(0x01);
    Ask(0x02);
    inquiry.Pass();
    EXPECT_EQ(inquiry.Pending(), c.pending);
    EXPECT_EQ(Stored(0x01), (c.stored & 0x01) != 0);
    EXPECT_EQ(Stored(0x02), (c.stored & 0x02) != 0);
    EXPECT_EQ(io->Owner(), kLockOwnerNone);

    // The next inquiry, 500 ms later, asks for what is still pending; what
    // the printer left of the spoiled answers is drained away first.
    port.respond = RecordAnswers;
    clock.Advance(500);
    const size_t sent = port.Received().size();
    inquiry.Pass();
    const Bytes received = port.Received();
    ASSERT_EQ(received.size(), sent + 3);
    EXPECT_EQ(received.back(), c.pending);
    EXPECT_EQ(inquiry.Pending(), 0);
    Bytes status;
    EXPECT_EQ(Ask(0x01, &status), (c.stored & 0x01) ? 200000u : 200500u);
    EXPECT_EQ(status, AnswerData(Kind(0x01)));
    EXPECT_EQ(Ask(0x02), 200500u);
  }
}

TEST_F(StatusInquiryTest, SilentPrinterIsAskedAgainEvery500MsAndTheRequestDroppedAfter10s) {
  platform::FakeTickCounter clock(300000);
  // Every read finds nothing and waits its time-out.
  port.clock = &clock;
  port.advance_per_read = kAnswerHeadTimeoutMs;
  DataInquiry inquiry(*io, *log, spooler, kPrinterName);
  const uint32_t asked = clock.Now();
  Ask(0x01);

  std::vector<uint32_t> inquiries;
  uint32_t dropped = 0;
  for (int pass = 0; pass < 400 && dropped == 0; ++pass) {
    const uint32_t start = clock.Now();
    const size_t sent = port.Received().size();
    inquiry.Pass();
    if (port.Received().size() != sent) inquiries.push_back(start);
    if (inquiry.Pending() == 0) dropped = clock.Now();
    clock.Advance(kInquiryPollMs);
  }
  ASSERT_NE(dropped, 0u) << "the request was never dropped";
  EXPECT_GT(dropped - asked, kRequestDropMs);
  EXPECT_LE(dropped - asked, kRequestDropMs + 2 * kAnswerHeadTimeoutMs + kInquiryPollMs);
  ASSERT_GE(inquiries.size(), 10u);
  EXPECT_EQ(inquiries.front(), asked);
  for (size_t i = 1; i < inquiries.size(); ++i) {
    const uint32_t spacing = inquiries[i] - inquiries[i - 1];
    // At least 500 ms apart, and at the first pass that may ask again (an
    // inquiry itself lets 500 ms pass: the drain's read and the head's read).
    EXPECT_GE(spacing, kInquirySpacingMs) << i;
    EXPECT_LE(spacing, 2 * kAnswerHeadTimeoutMs + kInquiryPollMs) << i;
  }
  Bytes expected;
  for (size_t i = 0; i < inquiries.size(); ++i) expected.insert(expected.end(), {0x1D, 0x61, 0x01});
  EXPECT_EQ(port.Received(), expected);

  // Dropped means forgotten: no more inquiries until a tool asks again.
  for (int pass = 0; pass < 20; ++pass) {
    inquiry.Pass();
    clock.Advance(kInquiryPollMs);
  }
  EXPECT_EQ(port.Received().size(), expected.size());
  EXPECT_FALSE(Stored(0x01));
}

TEST_F(StatusInquiryTest, LockedOutWhileAPrintJobHoldsThePortThenServedAtTheFirstPassAfter) {
  platform::FakeTickCounter clock(400000);
  port.respond = RecordAnswers;
  DataInquiry inquiry(*io, *log, spooler, kPrinterName);
  ASSERT_TRUE(io->Lock(kLockOwnerPrintJob, kPrinterName, 7, 1, nullptr));
  const size_t job_opens = static_cast<size_t>(port.opens);

  // A tool that asked once: its request ages out after 10 s.
  const uint32_t asked = clock.Now();
  Ask(0x01);
  uint32_t dropped = 0;
  for (int pass = 0; pass < 200 && dropped == 0; ++pass) {
    inquiry.Pass();
    if (inquiry.Pending() == 0) dropped = clock.Now();
    clock.Advance(kInquiryPollMs);
  }
  EXPECT_GT(dropped - asked, kRequestDropMs);
  EXPECT_LE(dropped - asked, kRequestDropMs + kInquiryPollMs);
  EXPECT_TRUE(port.Received().empty()) << "the status inquiry never touched the port";
  EXPECT_EQ(static_cast<size_t>(port.opens), job_opens);
  EXPECT_EQ(io->Owner(), kLockOwnerPrintJob);

  // A tool that keeps asking starts a new 10-s window after the drop.
  Ask(0x01);
  for (int pass = 0; pass < 90; ++pass) {
    inquiry.Pass();
    clock.Advance(kInquiryPollMs);
  }
  EXPECT_EQ(inquiry.Pending(), 0x01);
  ASSERT_TRUE(io->Unlock(kLockOwnerPrintJob));
  inquiry.Pass();
  EXPECT_EQ(port.Received(), (Bytes{0x1D, 0x61, 0x01}));
  EXPECT_EQ(inquiry.Pending(), 0);
  EXPECT_NE(Ask(0x01), kNoDataResponse);
}

TEST_F(StatusInquiryTest, ServiceDeletesStaleAnswersAtStartServesReadersAndStops) {
  port.respond = RecordAnswers;
  const uint8_t stale[4 + 163] = {0x10, 0x27};
  for (const DataResponseKind& kind : kDataResponseKinds) {
    ASSERT_TRUE(Twl_Tb_Reg_WritePrinterDataToRegistry(kPrinterName, DataResponseValueName(kind).c_str(), stale,
                                                      4 + kind.length));
  }
  auto service = std::make_unique<DataInquiryManager>(io, log, spooler, kPrinterName,
                                                      DataInquiryManager::Options{5, kInquiryStopWaitMs});
  ASSERT_TRUE(service->Start());
  for (const DataResponseKind& kind : kDataResponseKinds) EXPECT_FALSE(Stored(kind.request_bit)) << kind.suffix;
  EXPECT_FALSE(service->Start()) << "one thread per record";
  ASSERT_TRUE(testing::WaitFor([&] { return log->Snapshot().DatFlags & kDatFlagServiceRunning; }));

  // A tool polling as the diagnostic tools do, only faster.
  Bytes presenter;
  uint32_t stamp = kNoDataResponse;
  ASSERT_TRUE(testing::WaitFor([&] {
    stamp = Ask(0x10, &presenter);
    return stamp != kNoDataResponse;
  }));
  EXPECT_EQ(presenter, AnswerData(Kind(0x10)));
  EXPECT_LT(platform::TickCount() - stamp, 5000u);

  service->Stop();
  EXPECT_EQ(+log->Snapshot().DatFlags, 0u) << "the thread ended";
  EXPECT_EQ(platform::ipc::NamedEvent::Open(DataRequestEventName(kPrinterName, 0x10)), nullptr)
      << "the events went with the thread";
  EXPECT_EQ(io->Owner(), kLockOwnerNone);
  service.reset();
}

TEST_F(StatusInquiryTest, AReaderInAnotherProcessAsksAndReadsWhatTheServiceStored) {
  port.respond = RecordAnswers;
  const Bytes expected = AnswerData(Kind(0x20));
  // The child polls as a tool does; the service comes up while it does.
  platform::ipc::testing::ChildProcess tool([&] {
    for (int attempt = 0; attempt < 400; ++attempt) {
      uint8_t data[39];
      const uint32_t stamp = Twl_Tb_Dat_GetPrinterLifeCycle(kPrinterName, data, sizeof data);
      if (stamp != kNoDataResponse) return std::memcmp(data, expected.data(), sizeof data) == 0 ? 0 : 1;
      platform::Sleep(20);
    }
    return 2;
  });
  DataInquiryManager service(io, log, spooler, kPrinterName, DataInquiryManager::Options{10, kInquiryStopWaitMs});
  ASSERT_TRUE(service.Start());
  EXPECT_EQ(tool.Join(), 0);
  service.Stop();
}

}  // namespace
}  // namespace twl::pm
