// The status inquiry against a scripted port, in a machine root with one
// printer: requests made through the tool box's `Dat` readers, merged into
// one record inquiry, answers checked head by head and stored where the
// readers find them; bad answers, a silent printer and a port held by
// another owner on the replaced clock; and the service thread, its start,
// its stop and a reader in another process.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Twl-PrintMon/platform_spooler_access.h"
#include "Twl-PrintMon/status_inquiry.h"
#include "Twl-PrintMon/ticket_fate.h"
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
// answer's id, so that answers cannot be mistaken for one another, and of
// the moment (`age`), so that an earlier answer cannot pass for a later one.
Bytes AnswerData(const DataResponseKind& kind, uint8_t age = 0) {
  Bytes data(kind.length);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((kind.answer_id * 16 + i) ^ age);
  return data;
}

// Whole and correct answers to the record inquiries 1D 61 m in `written`,
// each in bit order.
Bytes AnswersOfAge(const Bytes& written, uint8_t age) {
  if (written.empty() || written.size() % 3 != 0) return {};
  Bytes answers;
  for (size_t at = 0; at < written.size(); at += 3) {
    if (written[at] != 0x1D || written[at + 1] != 0x61) return {};
    for (const DataResponseKind& kind : kDataResponseKinds) {
      if ((written[at + 2] & kind.request_bit) == 0) continue;
      answers.insert(answers.end(), {0x1B, 0xFF, static_cast<uint8_t>(kind.answer_id), kind.length});
      const Bytes data = AnswerData(kind, age);
      answers.insert(answers.end(), data.begin(), data.end());
    }
  }
  return answers;
}

Bytes RecordAnswers(const Bytes& written) { return AnswersOfAge(written, 0); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What the service sends for `bits`: a marker inquiry, then the inquiry.
Bytes Inquiry(uint8_t marker, uint8_t bits) { return {0x1D, 0x61, marker, 0x1D, 0x61, bits}; }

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

  // The stored answer's data, looked at without asking for a fresh one.
  std::optional<Bytes> StoredData(uint16_t bit) {
    Bytes value(4 + Kind(bit).length);
    if (!Twl_Tb_Reg_ReadPrinterDataFromRegistry(kPrinterName, DataResponseValueName(Kind(bit)).c_str(),
                                                value.data(), static_cast<uint32_t>(value.size()))) {
      return std::nullopt;
    }
    return Bytes(value.begin() + 4, value.end());
  }
  bool Stored(uint16_t bit) { return StoredData(bit).has_value(); }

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
  EXPECT_EQ(port.Received(), Inquiry(0x04, 0x03)) << "marked by the sensors, never the presenter";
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
  EXPECT_EQ(port.Received().size(), 6u);
  EXPECT_EQ(inquiry.Pending(), 0x07);
  clock.Advance(250);
  inquiry.Pass();
  EXPECT_EQ(port.Received(), Join({Inquiry(0x04, 0x03), Inquiry(0x04, 0x07)}));
  EXPECT_EQ(Ask(0x01), 100500u);
  EXPECT_EQ(Ask(0x02), 100500u);
  EXPECT_EQ(Ask(0x04), 100500u);
  EXPECT_EQ(+log->Snapshot().DatFlags, 0u) << "no inquiry in progress between passes";
}

// Each kind asked alone, and all of them at once: every requested answer is
// stored, fetched behind a marker the printer answers before them. No
// answers of the service's ever pass for the end-of-job inquiry's own pair.
TEST_F(StatusInquiryTest, EveryRequestedKindIsStoredFromBehindItsMarker) {
  platform::FakeTickCounter clock(150000);
  port.respond = RecordAnswers;
  DataInquiry inquiry(*io, *log, spooler, kPrinterName);
  std::vector<uint16_t> requests;
  for (const DataResponseKind& kind : kDataResponseKinds) requests.push_back(kind.request_bit);
  requests.push_back(0x7F);
  for (const uint16_t bits : requests) {
    SCOPED_TRACE(bits);
    DeleteStoredAnswers(spooler, kPrinterName);
    for (const DataResponseKind& kind : kDataResponseKinds) {
      if (bits & kind.request_bit) Ask(kind.request_bit);
    }
    const size_t before = port.Received().size();
    inquiry.Pass();
    EXPECT_EQ(inquiry.Pending(), 0);
    const Bytes received = port.Received();
    ASSERT_EQ(received.size(), before + 6);
    const Bytes sent(received.end() - 6, received.end());
    const uint8_t first = static_cast<uint8_t>(bits & -bits);
    const uint8_t marker = sent[2];
    EXPECT_EQ(sent, Inquiry(marker, static_cast<uint8_t>(bits)));
    EXPECT_TRUE(marker > first || (marker == first && first != 0x01)) << "no single inquiry gives the pair";
    EXPECT_FALSE(FindOwnStatusAnswer(RecordAnswers(sent)).has_value());
    clock.Advance(kInquirySpacingMs);
    for (const DataResponseKind& kind : kDataResponseKinds) {
      if ((bits & kind.request_bit) == 0) continue;
      EXPECT_EQ(StoredData(kind.request_bit), AnswerData(kind)) << kind.suffix;
    }
  }
}

// Answers the port still owed earlier holders come before the inquiry's own
// (a channel client's, or the service's own inquiry given up while its
// answers waited behind a ticket): they tell of an earlier moment and are
// never stored, however they are framed.
TEST_F(StatusInquiryTest, AnswersOwedToEarlierHoldersAreNeverStoredAsFresh) {
  constexpr uint8_t kStale = 0x5A;
  constexpr uint8_t kFresh = 0;
  const struct {
    const char* what;
    Bytes owed;                  // sent ahead of the answers to the service's inquiry
    bool own_inquiry_given_up;   // the service asked once before, and its answers came late
  } cases[] = {
      {"a stale status answer", AnswersOfAge({0x1D, 0x61, 0x01}, kStale), false},
      {"a stale full answer set", AnswersOfAge({0x1D, 0x61, 0x7F}, kStale), false},
      {"the tail of an answer, then stale status and information",
       Join({{0x00, 0x17, 0x1B}, AnswersOfAge({0x1D, 0x61, 0x03}, kStale)}), false},
      {"the marker and answers of its own inquiry given up", {}, true},
  };
  platform::FakeTickCounter clock(250000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Long after the last case's inquiry: the drain need not wait for its answers.
    clock.Advance(1000);
    DeleteStoredAnswers(spooler, kPrinterName);
    DataInquiry inquiry(*io, *log, spooler, kPrinterName);
    Bytes owed = c.owed;
    bool busy = c.own_inquiry_given_up;
    port.respond = [&](const Bytes& written) -> Bytes {
      if (busy) {
        // Behind a ticket: the answers come later, ahead of the next inquiry's.
        owed = AnswersOfAge(written, kStale);
        return {};
      }
      return Join({std::exchange(owed, {}), AnswersOfAge(written, kFresh)});
    };
    Ask(0x01);
    Ask(0x02);
    if (c.own_inquiry_given_up) {
      // Nothing comes while the service waits.
      port.clock = &clock;
      port.advance_per_read = kAnswerHeadTimeoutMs;
      inquiry.Pass();
      port.clock = nullptr;
      port.advance_per_read = 0;
      EXPECT_EQ(inquiry.Pending(), 0x03);
      EXPECT_FALSE(Stored(0x01));
      busy = false;
      clock.Advance(kInquirySpacingMs);
    }
    inquiry.Pass();
    EXPECT_EQ(inquiry.Pending(), 0);
    EXPECT_TRUE(owed.empty()) << "the stale answers were sent";
    Bytes status;
    Bytes info;
    EXPECT_EQ(Ask(0x01, &status), clock.Now());
    EXPECT_EQ(Ask(0x02, &info), clock.Now());
    EXPECT_EQ(status, AnswerData(Kind(0x01), kFresh));
    EXPECT_EQ(info, AnswerData(Kind(0x02), kFresh));
  }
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
      // The marker's answer comes whole; the requested ones are spoiled.
      Bytes answers = RecordAnswers(Bytes(written.begin() + 3, written.end()));
      c.spoil(answers);
      return Join({RecordAnswers(Bytes(written.begin(), written.begin() + 3)), answers});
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
    ASSERT_EQ(received.size(), sent + 6);
    EXPECT_EQ(received.back(), c.pending);
    EXPECT_EQ(inquiry.Pending(), 0);
    EXPECT_FALSE(testing::HoldMarkLeft(kPort)) << "answered behind its marker, the inquiry was taken whole";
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
  // Each behind a marker other than the one before, whose answers may still come.
  const Bytes received = port.Received();
  ASSERT_EQ(received.size(), 6 * inquiries.size());
  for (size_t i = 0; i < inquiries.size(); ++i) {
    const Bytes sent(received.begin() + static_cast<std::ptrdiff_t>(6 * i),
                     received.begin() + static_cast<std::ptrdiff_t>(6 * i + 6));
    EXPECT_EQ(sent, Inquiry(sent[2], 0x01)) << i;
    EXPECT_TRUE(sent[2] == 0x04 || sent[2] == 0x20 || sent[2] == 0x40) << i;
    if (i > 0) {
      EXPECT_NE(sent[2], received[6 * i - 4]) << i;
    }
  }

  // Dropped means forgotten: no more inquiries until a tool asks again.
  for (int pass = 0; pass < 20; ++pass) {
    inquiry.Pass();
    clock.Advance(kInquiryPollMs);
  }
  EXPECT_EQ(port.Received().size(), received.size());
  EXPECT_FALSE(Stored(0x01));
  EXPECT_TRUE(testing::HoldMarkLeft(kPort)) << "never answered, the inquiries may sit cut in the printer";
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
  EXPECT_EQ(port.Received(), Inquiry(0x04, 0x01));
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
