// The polling of the diagnostic tools on a fake clock: the records' valid
// flags and the connection rule against a table of stored records, the block
// intervals per page, and whole ticks against a simulated printer in the
// same process; then the worker mode, whose ticks never wait for the printer.
#include "toolkit/status_polling/status_polling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "common/block_answer_records.h"
#include "common/printer_answer_records.h"
#include "common/printer_command_language.h"
#include "toolkit/printer_link/testing/simulated_printer_link.h"
#include "platform/core/tick.h"

namespace twl::polling {
namespace {

using ::testing::ElementsAre;

// Stored records as the print monitor would keep them: a stamp per record,
// and the status bits of the status record.
class TableOfRecords final : public StoredRecords {
 public:
  std::optional<uint32_t> Read(const std::string& printer, RecordFlag record, std::span<uint8_t> buffer) override {
    reads.push_back(record);
    if (printer != printer_name) return std::nullopt;
    const auto it = stamps.find(record);
    if (it == stamps.end()) return std::nullopt;
    std::fill(buffer.begin(), buffer.end(), 0);
    if (record == kValidStatus) {
      auto* status = reinterpret_cast<PrinterStatusResponse*>(buffer.data());
      status->status_bits.set(status_bits);
      status->printer_state = kPrinterStateIdle;
    }
    return it->second;
  }
  std::string printer_name = "Trevalo M37";
  std::map<RecordFlag, uint32_t> stamps;
  uint32_t status_bits = 0;
  std::vector<RecordFlag> reads;
};

TEST(RecordPoller, ValidWhileYoungEnoughPerRecord) {
  TableOfRecords table;
  table.status_bits = kStatusPresenterAvailable;
  const struct {
    RecordFlag record;
    int tab;
    uint32_t age;
    bool valid;
  } cases[] = {
      {kValidStatus, 0, 5000, true},     {kValidStatus, 0, 5001, false},
      {kValidInformation, 0, 0, true},   {kValidSensors, 2, 7000, false},
      {kValidSensors, 2, 4999, true},    {kValidFlash, 3, 5001, false},
      {kValidPresenter, 4, 7000, true},  {kValidPresenter, 4, 10000, true},
      {kValidPresenter, 4, 10001, false}, {kValidRecordedData, 5, 5000, true},
      {kValidRecordedData, 9, 100, true}, {kValidRecordedData, 0, 100, false},  // not read on tab 0
      // Stored after the tick took its time: fresh, not 49 days old.
      {kValidSensors, 2, static_cast<uint32_t>(-20), true},
  };
  for (const auto& c : cases) {
    RecordPoller poller(kDiagnosticRecords);
    const uint32_t now = 100000;
    table.stamps = {{kValidStatus, now}};
    table.stamps[c.record] = now - c.age;
    poller.ReadRecords(table, table.printer_name, c.tab, now);
    EXPECT_EQ(poller.valid(c.record), c.valid) << c.record << " tab " << c.tab << " age " << c.age;
  }
}

TEST(RecordPoller, RecordsReadPerTabAndPresenterOnlyWithItsStatusBit) {
  TableOfRecords table;
  const uint32_t now = 50000;
  for (RecordFlag r : {kValidStatus, kValidInformation, kValidSensors, kValidFlash, kValidPresenter,
                       kValidRecordedData}) {
    table.stamps[r] = now;
  }
  const struct {
    int tab;
    uint32_t status_bits;
    std::vector<RecordFlag> reads;
  } cases[] = {
      {0, 0, {kValidStatus, kValidInformation}},
      {2, 0, {kValidStatus, kValidInformation, kValidSensors}},
      {3, 0, {kValidStatus, kValidInformation, kValidFlash}},
      {4, 0, {kValidStatus, kValidInformation}},
      {4, kStatusPresenterAvailable, {kValidStatus, kValidInformation, kValidPresenter}},
      {5, 0, {kValidStatus, kValidInformation, kValidRecordedData}},
      {9, 0, {kValidStatus, kValidInformation, kValidRecordedData}},
      {12, 0, {kValidStatus, kValidInformation}},
  };
  for (const auto& c : cases) {
    RecordPoller poller(kDiagnosticRecords);
    table.reads.clear();
    table.status_bits = c.status_bits;
    poller.ReadRecords(table, table.printer_name, c.tab, now);
    EXPECT_EQ(table.reads, c.reads) << "tab " << c.tab;
  }
  // A stale status record stops the presenter record too.
  RecordPoller poller(kDiagnosticRecords);
  table.reads.clear();
  table.status_bits = kStatusPresenterAvailable;
  table.stamps[kValidStatus] = now - 6000;
  poller.ReadRecords(table, table.printer_name, 4, now);
  EXPECT_THAT(table.reads, ElementsAre(kValidStatus, kValidInformation));
}

TEST(RecordPoller, ConnectedWhileTheStatusIsAtMostFiveSecondsOld) {
  TableOfRecords table;
  RecordPoller poller(kDiagnosticRecords);
  poller.ForgetStatus();
  // Nothing stored yet: disconnected, and no change to report.
  poller.ReadRecords(table, table.printer_name, 0, 1000);
  EXPECT_FALSE(poller.UpdateConnected(1000));
  EXPECT_FALSE(poller.connected());

  table.stamps = {{kValidStatus, 1000}, {kValidInformation, 1000}};
  EXPECT_TRUE(poller.ReadRecords(table, table.printer_name, 0, 1000));  // a new stamp
  EXPECT_TRUE(poller.UpdateConnected(1000));
  EXPECT_TRUE(poller.connected());
  EXPECT_EQ(poller.valid_flags(), kValidStatus | kValidInformation);

  // The same stamps again: no new stamp, no change.
  EXPECT_FALSE(poller.ReadRecords(table, table.printer_name, 0, 6000));
  EXPECT_FALSE(poller.UpdateConnected(6000));
  EXPECT_TRUE(poller.connected());

  // 5001 ms: disconnected, and every flag cleared although the information
  // record alone would still be taken as valid under its own rule.
  table.stamps[kValidInformation] = 5500;
  poller.ReadRecords(table, table.printer_name, 0, 6001);
  EXPECT_TRUE(poller.UpdateConnected(6001));
  EXPECT_FALSE(poller.connected());
  EXPECT_EQ(poller.valid_flags(), 0u);

  // A change of printer forgets the stamp at once.
  table.stamps[kValidStatus] = 7000;
  poller.ReadRecords(table, table.printer_name, 0, 7000);
  poller.UpdateConnected(7000);
  ASSERT_TRUE(poller.connected());
  poller.ForgetStatus();
  EXPECT_FALSE(poller.connected());
  poller.ReadRecords(table, "Another printer", 0, 7250);
  EXPECT_FALSE(poller.UpdateConnected(7250));
  EXPECT_FALSE(poller.connected());
}

// What the tool has received stays received, however old, until the printer
// changes; a record never read can be inquired whatever page is shown.
TEST(RecordPoller, ReceivedCopiesOutliveTheirAgeButNotAChangeOfPrinter) {
  TableOfRecords table;
  table.status_bits = kStatusPresenterAvailable;
  RecordPoller poller(kDiagnosticRecords);
  uint32_t now = 100000;
  table.stamps = {{kValidStatus, now}, {kValidSensors, now}};
  poller.ReadRecords(table, table.printer_name, 2, now);
  EXPECT_TRUE(poller.received(kValidSensors));
  EXPECT_FALSE(poller.received(kValidFlash));  // not read on this page

  now += 60000;
  table.stamps[kValidStatus] = now;
  poller.ReadRecords(table, table.printer_name, 0, now);
  EXPECT_FALSE(poller.valid(kValidSensors));
  EXPECT_TRUE(poller.received(kValidSensors));

  // Inquired from another page: held, valid flags untouched.
  EXPECT_FALSE(poller.Inquire(table, table.printer_name, kValidFlash));
  table.stamps[kValidFlash] = now - 30000;
  EXPECT_TRUE(poller.Inquire(table, table.printer_name, kValidFlash));
  EXPECT_TRUE(poller.received(kValidFlash));
  EXPECT_FALSE(poller.valid(kValidFlash));

  poller.ForgetStatus();
  for (RecordFlag r : {kValidStatus, kValidInformation, kValidSensors, kValidFlash}) {
    EXPECT_FALSE(poller.received(r)) << r;
    EXPECT_FALSE(poller.valid(r)) << r;
  }
  EXPECT_EQ(poller.status_bits(), 0u);  // the last printer's status is gone too
}

TEST(BlockPoller, IntervalsPerTab) {
  BlockPoller poller(QzDiagnosticBlocks());
  auto due_ids = [&](int tab, uint32_t now) {
    std::vector<uint8_t> ids;
    for (const BlockInquiry& i : poller.Due(tab, 7, now)) ids.push_back(poller.rules()[i.index].answer_id);
    return ids;
  };
  EXPECT_THAT(due_ids(0, 1000), ElementsAre());
  EXPECT_THAT(due_ids(7, 1000), ElementsAre(13));
  EXPECT_THAT(due_ids(8, 1000), ElementsAre(16, 17));
  EXPECT_THAT(due_ids(10, 1000), ElementsAre(19));
  EXPECT_THAT(due_ids(11, 1000), ElementsAre(20));
  EXPECT_THAT(due_ids(12, 1000), ElementsAre(23));
  EXPECT_EQ(poller.Due(12, 7, 1000)[0].argument, 7);

  // Inquired at 1000 (failed or not, the stamp counts).
  for (size_t i = 0; i < poller.rules().size(); ++i) poller.Store({i, 0, false, {}, 1000});
  const struct {
    int tab;
    uint32_t now;
    size_t due;
  } cases[] = {
      {7, 1500, 0}, {7, 1501, 1},  // more than 500 ms
      {8, 1999, 0}, {8, 2000, 2},  {10, 1999, 0}, {10, 2000, 1},
      {11, 2000, 1}, {12, 1999, 0}, {12, 2000, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(poller.Due(c.tab, 0, c.now).size(), c.due) << c.tab << " " << c.now;
}

// Whole ticks against a simulated printer in this process.
class Ticks : public ::testing::Test {
 protected:
  Ticks() { table_.stamps = {{kValidStatus, 0}, {kValidInformation, 0}}; }
  TickOutcome Tick(int tab, uint8_t argument = 0, std::function<PrintoutHandoff()> printouts = {}) {
    clock_.Advance(kPollPeriodMs);
    table_.stamps[kValidStatus] = clock_.Now();
    return polling_.Tick(table_.printer_name, tab, argument, clock_.Now(), printouts);
  }
  platform::FakeTickCounter clock_{10000};
  TableOfRecords table_;
  link::testing::SimulatedPrinterLink link_;
  StatusPolling polling_{kDiagnosticRecords, QzDiagnosticBlocks(), table_, link_, ChannelWorker::Mode::kInline};
};

TEST_F(Ticks, BlocksOfTheShownPageAreInquiredAndOthersCleared) {
  TickOutcome first = Tick(10);
  EXPECT_TRUE(first.connected_changed);
  EXPECT_TRUE(first.blocks_stored);
  EXPECT_TRUE(polling_.blocks().valid(pcl::kAnswerMemoryInfo));
  EXPECT_EQ(polling_.blocks().data(pcl::kAnswerMemoryInfo).size(), pcl::kLengthMemoryInfo);
  // The channel opens on every tick, also with nothing to inquire.
  Tick(10);
  EXPECT_EQ(link_.opened_for.size(), 2u);
  EXPECT_TRUE(polling_.blocks().valid(pcl::kAnswerMemoryInfo));

  Tick(11);
  EXPECT_FALSE(polling_.blocks().valid(pcl::kAnswerMemoryInfo));
  EXPECT_TRUE(polling_.blocks().valid(pcl::kAnswerRecordingInfo));
}

TEST_F(Ticks, AChannelThatDoesNotOpenKeepsRequestsAndInquiresNothing) {
  link_.refuse = true;
  std::vector<bool> settled;
  bool worked = false;
  auto printouts = [&] {
    return PrintoutHandoff{[&](dx::ByteChannel&) { worked = true; }, [&](bool opened) { settled.push_back(opened); }};
  };
  const TickOutcome refused = Tick(7, 0, printouts);
  EXPECT_FALSE(refused.printouts_handled);
  EXPECT_FALSE(refused.blocks_stored);
  EXPECT_FALSE(worked);
  EXPECT_FALSE(polling_.blocks().valid(pcl::kAnswerMarkTest));

  link_.refuse = false;
  const TickOutcome opened = Tick(7, 0, printouts);
  EXPECT_TRUE(opened.printouts_handled);
  EXPECT_TRUE(worked);
  EXPECT_THAT(settled, ElementsAre(false, true));
  EXPECT_TRUE(polling_.blocks().valid(pcl::kAnswerMarkTest));
}

TEST_F(Ticks, TicketIndexGoesWithTheInquiry) {
  Tick(12, 3);
  EXPECT_TRUE(polling_.blocks().valid(pcl::kAnswerTicketRecord));
  const std::vector<uint8_t> sent = link_.BytesReceived();
  ASSERT_GE(sent.size(), 9u);
  EXPECT_THAT(std::vector<uint8_t>(sent.end() - 9, sent.end()),
              ElementsAre(0x1B, 0xF2, 0x0D, 0x05, 0x00, 0x00, 0x04, 0x00, 0x03));
}

TEST_F(Ticks, ChangeOfPrinterDisconnectsAndForgetsBlocks) {
  Tick(8);
  ASSERT_TRUE(polling_.records().connected());
  ASSERT_TRUE(polling_.blocks().valid(pcl::kAnswerSensorInfo));
  polling_.ChangePrinter();
  EXPECT_FALSE(polling_.records().connected());
  EXPECT_FALSE(polling_.blocks().valid(pcl::kAnswerSensorInfo));
}

// A link whose opening waits until the test lets it go, like a printer
// that does not answer.
class HeldLink final : public link::PrinterLink {
 public:
  std::unique_ptr<link::PrinterChannel> Open(const std::string&, uint32_t) override {
    entered = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!released && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
  }
  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
};

TEST(ChannelWorkerMode, TicksGoOnWhileTheChannelStepWaits) {
  platform::FakeTickCounter clock(1000);
  TableOfRecords table;
  table.stamps = {{kValidStatus, 1000}};
  HeldLink link;
  StatusPolling polling(kDiagnosticRecords, QzDiagnosticBlocks(), table, link, ChannelWorker::Mode::kThread);
  int settled = 0;
  auto printouts = [&] { return PrintoutHandoff{{}, [&](bool) { ++settled; }}; };
  polling.Tick(table.printer_name, 7, 0, 1000, printouts);
  ASSERT_TRUE(polling.channel_step_under_way());
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) polling.Tick(table.printer_name, 7, 0, 1000 + 250 * i, printouts);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(polling.records().connected());
  EXPECT_EQ(settled, 0);

  link.released = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (settled == 0 && std::chrono::steady_clock::now() < deadline) {
    polling.Tick(table.printer_name, 7, 0, 6000, printouts);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(settled, 1);
  link.released = true;
}

}  // namespace
}  // namespace twl::polling
