// The port's input/output manager: which ports stay open, the lock and its
// four owners, timed writes and reads with their read-ahead, the bounded
// drain, and the reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Twl-PrintMon/io_manager.h"
#include "Twl-PrintMon/tests/monitor_fakes.h"
#include "common/printer_command_language.h"
#include "platform/core/machine_root.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::pm {
namespace {

using testing::Bytes;
using testing::FakePort;
using testing::FakeSpooler;
using testing::HoldMarkLeft;

class IoManagerTest : public ::testing::Test {
 protected:
  IoManagerTest() : log(&spooler) { log.Begin("P", "USB001", DriverSettings{}); }

  platform::testing::ScopedMachineRoot root;
  platform::FakeTickCounter ticks{5000};
  FakeSpooler spooler;
  LogManager log;
};

TEST_F(IoManagerTest, ComPortStaysOpenOtherPortsOpenAtEachLock) {
  const struct {
    const char* name;
    bool stays_open;
  } cases[] = {{"COM3:", true}, {"COM1", true}, {"USB001", false}, {"com3:", false}, {"TCP1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePort port(c.name);
    IoManager io(log);
    ASSERT_TRUE(io.Start("P", c.name, FakePort::Table()));
    EXPECT_EQ(port.open, c.stays_open);
    EXPECT_EQ(port.start_docs, c.stays_open ? 1 : 0);
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(io.Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
      EXPECT_TRUE(port.open);
      ASSERT_TRUE(io.Unlock(kLockOwnerPipeClient));
      EXPECT_EQ(port.open, c.stays_open);
    }
    EXPECT_EQ(port.opens, c.stays_open ? 1 : 2);
    EXPECT_EQ(port.start_docs, c.stays_open ? 1 : 2);
    EXPECT_EQ(port.end_docs, c.stays_open ? 0 : 2);
    io.Close();
    EXPECT_FALSE(port.open);
    EXPECT_EQ(port.closes, c.stays_open ? 1 : 2);
  }
}

TEST_F(IoManagerTest, ComPortThatCannotBeOpenedFailsTheStart) {
  FakePort port("COM2:");
  port.refuse_start_doc = true;
  IoManager io(log);
  EXPECT_FALSE(io.Start("P", "COM2:", FakePort::Table()));
  EXPECT_FALSE(port.open);
  EXPECT_EQ(port.closes, 1);
  EXPECT_FALSE(io.Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
}

TEST_F(IoManagerTest, LockAdmitsOneOwnerAndOnlyTheHolderMayUseOrReleaseIt) {
  FakePort port("USB001");
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerStatusInquiry, "P", 0, 0, nullptr));
  EXPECT_EQ(+log.Snapshot().LockOwner, kLockOwnerStatusInquiry);
  for (LockOwner other : {kLockOwnerPrintJob, kLockOwnerPipeClient, kLockOwnerPlugin, kLockOwnerStatusInquiry}) {
    EXPECT_FALSE(io.Lock(other, "P", 0, 0, nullptr)) << other;
  }
  EXPECT_EQ(port.opens, 1) << "a refused lock leaves the port as it was";

  uint32_t count = 99;
  uint8_t buffer[4];
  EXPECT_FALSE(io.Write(kLockOwnerPrintJob, Bytes{1, 2}, &count, 0));
  EXPECT_EQ(count, 0u);
  count = 99;
  EXPECT_FALSE(io.Read(kLockOwnerPipeClient, buffer, &count, 0));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(io.Drain(kLockOwnerPlugin, 0));
  EXPECT_FALSE(io.Reset(kLockOwnerPrintJob));
  EXPECT_FALSE(io.Unlock(kLockOwnerPrintJob));
  EXPECT_EQ(port.write_calls + port.read_calls + port.resets, 0);

  EXPECT_TRUE(io.Unlock(kLockOwnerStatusInquiry));
  EXPECT_FALSE(io.Unlock(kLockOwnerStatusInquiry));
  EXPECT_EQ(+log.Snapshot().LockOwner, kLockOwnerNone);
  EXPECT_TRUE(io.Lock(kLockOwnerPrintJob, "P", 7, 1, nullptr));
}

TEST_F(IoManagerTest, PrintJobPassesItsOwnDocumentToThePortMonitor) {
  FakePort port("USB001");
  IoManager io(log);
  ASSERT_TRUE(io.Start("Monitor printer", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPrintJob, "Job printer", 42, 1, nullptr));
  ASSERT_EQ(port.start_doc_levels.size(), 1u);
  EXPECT_EQ(port.start_doc_levels[0], 1u);
  EXPECT_EQ(port.start_doc_printers[0], "Job printer");
  EXPECT_EQ(+log.Snapshot().IoFlags, kIoFlagPortOpen | kIoFlagPortLocked | kIoFlagDocumentOpen);
}

TEST_F(IoManagerTest, PortThatCannotBeOpenedLeavesItClosedAndUnlocked) {
  FakePort port("USB001");
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  port.refuse_open = true;
  EXPECT_FALSE(io.Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
  port.refuse_open = false;
  port.refuse_start_doc = true;
  EXPECT_FALSE(io.Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
  EXPECT_EQ(port.closes, 1) << "a port opened for a document that would not start is closed again";
  EXPECT_FALSE(port.open);
  EXPECT_EQ(io.Owner(), kLockOwnerNone);
  EXPECT_EQ(+log.Snapshot().IoFlags, 0u);
  port.refuse_start_doc = false;
  EXPECT_TRUE(io.Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
}

TEST_F(IoManagerTest, ReadKeepsWhatTheUsbPortDeliveredBeyondTheCountForTheNextRead) {
  FakePort port("USB001");
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerStatusInquiry, "P", 0, 0, nullptr));
  Bytes answer(64);
  for (size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<uint8_t>(i);
  port.Send(answer);

  uint8_t first[14];
  uint32_t read = 0;
  ASSERT_TRUE(io.Read(kLockOwnerStatusInquiry, first, &read, 250));
  EXPECT_EQ(read, 14u);
  EXPECT_EQ(port.read_calls, 1);
  EXPECT_EQ(port.read_asks[0], 64u);
  uint8_t rest[50];
  ASSERT_TRUE(io.Read(kLockOwnerStatusInquiry, rest, &read, 0));
  EXPECT_EQ(read, 50u);
  EXPECT_EQ(port.read_calls, 1) << "the read-ahead served the second read";
  EXPECT_EQ(rest[0], 14);
  EXPECT_EQ(rest[49], 63);
}

TEST_F(IoManagerTest, AnyLockEmptiesTheReadAhead) {
  FakePort port("USB001");
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerStatusInquiry, "P", 0, 0, nullptr));
  port.Send(Bytes(64, 0xAA));
  uint8_t some[4];
  uint32_t read = 0;
  ASSERT_TRUE(io.Read(kLockOwnerStatusInquiry, some, &read, 0));
  ASSERT_TRUE(io.Unlock(kLockOwnerStatusInquiry));
  ASSERT_TRUE(io.Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
  uint8_t next[4];
  EXPECT_FALSE(io.Read(kLockOwnerPipeClient, next, &read, 0));
  EXPECT_EQ(read, 0u);
}

TEST_F(IoManagerTest, ComPortReadsOneByteFirstThenWhatIsStillWanted) {
  FakePort port("COM1:");
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "COM1:", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPlugin, "P", 0, 0, nullptr));
  port.Send(Bytes(20, 0x11));
  uint8_t buffer[18];
  uint32_t read = 0;
  ASSERT_TRUE(io.Read(kLockOwnerPlugin, buffer, &read, 100));
  EXPECT_EQ(read, 18u);
  ASSERT_GE(port.read_asks.size(), 2u);
  EXPECT_EQ(port.read_asks[0], 1u);
  EXPECT_EQ(port.read_asks[1], 17u);
}

TEST_F(IoManagerTest, ReadOfASilentPrinterEndsAfterItsTimeOut) {
  FakePort port("USB001");
  port.clock = &ticks;
  port.advance_per_read = 10;
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
  uint8_t buffer[4];
  uint32_t read = 7;
  EXPECT_FALSE(io.Read(kLockOwnerPrintJob, buffer, &read, 100));
  EXPECT_EQ(read, 0u);
  EXPECT_GE(port.read_calls, 9);
  EXPECT_LE(port.read_calls, 12);

  // A time-out of 0: the read-ahead and one port read.
  port.read_calls = 0;
  EXPECT_FALSE(io.Read(kLockOwnerPrintJob, buffer, &read, 0));
  EXPECT_EQ(port.read_calls, 1);
}

TEST_F(IoManagerTest, WriteWithTimeOutZeroMakesExactlyOnePortWrite) {
  FakePort port("USB001");
  port.accept_per_write = 3;
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
  uint32_t written = 0;
  EXPECT_TRUE(io.Write(kLockOwnerPrintJob, Bytes(10, 1), &written, 0)) << "a port write that succeeded counts";
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(port.write_calls, 1);
}

TEST_F(IoManagerTest, WriteGoesOnUntilAllIsWrittenOrItsTimeOutHasPassed) {
  FakePort port("USB001");
  port.clock = &ticks;
  port.advance_per_write = 1000;
  port.accept_per_write = 2;
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
  uint32_t written = 0;
  EXPECT_TRUE(io.Write(kLockOwnerPrintJob, Bytes(10, 1), &written, 30000));
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(port.write_calls, 5);

  // A port that takes nothing: the write ends once 30 s have passed.
  port.accept_per_write = 0;
  port.write_calls = 0;
  EXPECT_TRUE(io.Write(kLockOwnerPrintJob, Bytes(10, 1), &written, 30000));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(port.write_calls, 30);

  // No caller waits longer than 60 s.
  port.write_calls = 0;
  EXPECT_TRUE(io.Write(kLockOwnerPrintJob, Bytes(10, 1), &written, 600000));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(port.write_calls, 60);
}

// A long write goes in pieces; a piece the port took whole is followed by the
// next at once. The clock stands still here, so pausing after every piece
// would use up the write's time-out on pauses alone and end it short.
TEST_F(IoManagerTest, PiecesThePortTakesWholeFollowEachOtherWithoutPause) {
  FakePort port("USB001");
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
  const uint32_t timeout_ms = 2;
  const uint32_t size = 5 * kWritePieceSize;
  uint32_t written = 0;
  EXPECT_TRUE(io.Write(kLockOwnerPrintJob, Bytes(size, 1), &written, timeout_ms));
  EXPECT_EQ(written, size);
  EXPECT_EQ(port.write_asks, std::vector<uint32_t>(5, kWritePieceSize));
}

TEST(WritePieceSizeTest, PiecesAreBoundedUnlessNoTimeOutApplies) {
  const struct {
    uint32_t left, remaining_ms, piece;
  } cases[] = {
      {1000000, 0, 1000000},  // no time-out: the whole buffer in one call
      {1000000, 30000, kWritePieceSize},
      {100, 30000, 100},
      {1000000, 1, kWritePieceSize},
      {0, 30000, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(WritePieceSize(c.left, c.remaining_ms), c.piece) << c.left << " " << c.remaining_ms;
}

// The port's own write time-out of a piece (10 ms a byte and 10 ms more) is
// kept while it fits what is left of the caller's time-out, and cut to that
// otherwise: no port call runs past the write's end.
TEST(PieceTimeoutsTest, APieceEndsWithinWhatIsLeftOfTheTimeOut) {
  const struct {
    uint32_t piece, remaining_ms, multiplier, constant;
  } cases[] = {
      {100, 30000, 10, 10},
      {2999, 30000, 10, 10},
      {3000, 30000, 0, 30000},
      {kWritePieceSize, 10000, 0, 10000},
      {1, 15, 0, 15},
  };
  for (const auto& c : cases) {
    const platform::spooler::CommTimeouts timeouts = PieceTimeouts(c.piece, c.remaining_ms);
    EXPECT_EQ(timeouts.write_total_multiplier, c.multiplier) << c.piece << " " << c.remaining_ms;
    EXPECT_EQ(timeouts.write_total_constant, c.constant) << c.piece << " " << c.remaining_ms;
    EXPECT_EQ(timeouts.read_total_multiplier, kPortTimeouts.read_total_multiplier) << "reads keep theirs";
  }
}

TEST_F(IoManagerTest, PortThatTakesNothingGetsPiecesWhoseOwnTimeOutFits) {
  FakePort port("USB001");
  port.clock = &ticks;
  port.advance_per_write = 1000;
  port.accept_per_write = 0;
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
  uint32_t written = 0;
  io.Write(kLockOwnerPrintJob, Bytes(200000, 0x20), &written, 30000);
  ASSERT_EQ(port.write_asks.size(), 30u);
  for (size_t i = 0; i < port.write_asks.size(); ++i) {
    const uint32_t remaining = 30000 - 1000 * static_cast<uint32_t>(i);
    const platform::spooler::CommTimeouts& in_force = port.write_timeouts[i];
    EXPECT_LE(uint64_t{in_force.write_total_multiplier} * port.write_asks[i] + in_force.write_total_constant,
              remaining)
        << i;
  }
  EXPECT_EQ(port.write_asks[0], kWritePieceSize);
  EXPECT_EQ(port.timeouts.write_total_multiplier, kPortTimeouts.write_total_multiplier)
      << "the port's own time-outs are back after the write";
  EXPECT_EQ(port.timeouts.write_total_constant, kPortTimeouts.write_total_constant);

  // With a time-out of 0 the port gets the whole buffer in its one call.
  port.write_asks.clear();
  io.Write(kLockOwnerPrintJob, Bytes(200000, 0x20), &written, 0);
  EXPECT_EQ(port.write_asks, std::vector<uint32_t>{200000});
}

TEST_F(IoManagerTest, DrainRightAfterAWriteKeepsReadingForTwentyFiveMilliseconds) {
  FakePort port("USB001");
  port.clock = &ticks;
  port.advance_per_read = 5;
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
  uint32_t written = 0;
  ASSERT_TRUE(io.Write(kLockOwnerPipeClient, Bytes{0, 0, 0, 0, 0}, &written, 0));
  ASSERT_TRUE(io.Drain(kLockOwnerPipeClient, 0));
  EXPECT_EQ(port.read_calls, 5) << "empty reads at 5, 10, 15, 20 and 25 ms after the write";
  EXPECT_EQ(port.read_asks[0], 512u);

  // Long after the last write, the first empty read ends it.
  ticks.Advance(1000);
  port.read_calls = 0;
  port.Send(Bytes(700, 0x33));
  ASSERT_TRUE(io.Drain(kLockOwnerPipeClient, 0));
  EXPECT_EQ(port.read_calls, 3);
  uint8_t byte;
  uint32_t read = 0;
  io.Read(kLockOwnerPipeClient, std::span(&byte, 1), &read, 0);
  EXPECT_EQ(read, 0u) << "drained bytes are gone";
}

// Clearing input takes what the printer sent, and does not wait for what it
// did not: a port that tells that nothing waits is not read, since its read
// would wait out its time-out (512 ms for a USB port's 512 bytes).
TEST_F(IoManagerTest, DrainReadsOnlyWhenThePortHasBytesWaiting) {
  FakePort port("USB001");
  port.clock = &ticks;
  port.advance_per_read = 5;
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::TableWithWait()));
  ASSERT_TRUE(io.Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
  ticks.Advance(1000);
  ASSERT_TRUE(io.Drain(kLockOwnerPipeClient, 0));
  EXPECT_EQ(port.read_calls, 0);
  EXPECT_EQ(port.readiness_looks, 1);

  port.Send(Bytes(700, 0x33));
  ASSERT_TRUE(io.Drain(kLockOwnerPipeClient, 0));
  EXPECT_EQ(port.read_calls, 2) << "512 and 188 bytes, then nothing waits";
  EXPECT_TRUE(port.incoming.empty());

  // Right after a write the drain still looks for 25 ms, as for a port
  // that cannot tell.
  uint32_t written = 0;
  ASSERT_TRUE(io.Write(kLockOwnerPipeClient, Bytes{0, 0, 0, 0, 0}, &written, 0));
  port.Send(Bytes(3, 0x44));
  port.read_calls = 0;
  port.readiness_looks = 0;
  ASSERT_TRUE(io.Drain(kLockOwnerPipeClient, 0));
  EXPECT_EQ(port.read_calls, 1);
  EXPECT_GE(port.readiness_looks, 2);
  EXPECT_TRUE(port.incoming.empty());
}

TEST_F(IoManagerTest, DrainOfAPrinterThatNeverStopsTalkingEnds) {
  FakePort port("USB001");
  port.endless_talk = true;
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
  EXPECT_TRUE(io.Drain(kLockOwnerPrintJob, 0));
  EXPECT_LE(port.read_calls, static_cast<int>(kMaxDrainBytes / 512 + 1));

  // Also when the clock runs: it ends by time before the byte bound.
  port.read_calls = 0;
  port.clock = &ticks;
  port.advance_per_read = 100;
  EXPECT_TRUE(io.Drain(kLockOwnerPrintJob, 0));
  EXPECT_EQ(port.read_calls, static_cast<int>(kMaxDrainMs / 100));
}

// The three kinds of port as the reset sees them: one whose port monitor
// makes the printer-class request (USB, the simulated printer's socket), one
// whose port monitor refuses it (a serial line, a network printer), and one
// whose port monitor has no device request at all.
enum class ResetRoad { kRequest, kRequestUnsupported, kNoRequest };

struct ResetRoadCase {
  const char* name;
  ResetRoad road;
};
constexpr ResetRoadCase kResetRoads[] = {{"USB001", ResetRoad::kRequest},
                                         {"COM5:", ResetRoad::kRequest},
                                         {"COM6:", ResetRoad::kRequestUnsupported},
                                         {"TCP7", ResetRoad::kRequestUnsupported},
                                         {"COM8:", ResetRoad::kNoRequest}};

const platform::spooler::PortMonitorTable& TableWithoutRequest() {
  static const platform::spooler::PortMonitorTable table = [] {
    platform::spooler::PortMonitorTable without = FakePort::Table();
    without.GetPrinterDataFromPort = nullptr;
    return without;
  }();
  return table;
}

const Bytes kInBand(pcl::kInBandReset.begin(), pcl::kInBandReset.end());

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class ResetRoadTest : public IoManagerTest {
 protected:
  // A manager on a fresh port of the case's kind (the last case's go first).
  void StartOn(const ResetRoadCase& c) {
    io.reset();
    port.reset();
    port.emplace(c.name);
    port->reset_request_unsupported = c.road == ResetRoad::kRequestUnsupported;
    io.emplace(log);
    ASSERT_TRUE(io->Start("P", c.name, c.road == ResetRoad::kNoRequest ? TableWithoutRequest() : FakePort::Table()));
  }

  std::optional<FakePort> port;
  std::optional<IoManager> io;
};

TEST(InBandResetTest, NulFillAsLongAsTheLongestCommandThenTheResetCommand) {
  ASSERT_EQ(kInBand.size(), 259u + 4u);
  EXPECT_EQ(Bytes(kInBand.begin(), kInBand.end() - 4), Bytes(259, 0x00));
  EXPECT_EQ(Bytes(kInBand.end() - 4, kInBand.end()), (Bytes{0x1B, 0xF2, 0x03, 0x00}));
}

// The holder's reset: the request where the port monitor makes it, else the
// printer's own reset in-band, at once; a port monitor without any device
// request refuses it, as the pipe's reset command tells its client.
TEST_F(ResetRoadTest, ResetIsTheRequestWhereThePortMakesItAndInBandElse) {
  for (const ResetRoadCase& c : kResetRoads) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartOn(c));
    ASSERT_TRUE(io->Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
    uint32_t written = 0;
    ASSERT_TRUE(io->Write(kLockOwnerPipeClient, Bytes{1, 2}, &written, 0));
    EXPECT_EQ(io->Reset(kLockOwnerPipeClient), c.road != ResetRoad::kNoRequest);
    ASSERT_TRUE(io->Write(kLockOwnerPipeClient, Bytes{3}, &written, 0));
    EXPECT_EQ(port->resets, c.road == ResetRoad::kRequest ? 1 : 0);
    EXPECT_EQ(port->Received(),
              c.road == ResetRoad::kRequestUnsupported ? Join({{1, 2}, kInBand, {3}}) : (Bytes{1, 2, 3}));
    ASSERT_TRUE(io->Unlock(kLockOwnerPipeClient));
  }
}

// A lost link leaves part of a command or ticket in the printer: whoever
// holds the port next, the reset goes out before its first byte (in-band
// where the port makes no request, also where it has none at all); the
// holder that had written before the loss is cut and writes nothing more.
TEST_F(ResetRoadTest, AfterALostLinkTheResetGoesOutBeforeAnyFurtherByte) {
  for (const ResetRoadCase& c : kResetRoads) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartOn(c));
    ASSERT_TRUE(io->Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
    uint32_t written = 0;
    ASSERT_TRUE(io->Write(kLockOwnerPrintJob, Bytes{1, 2, 3, 4}, &written, 1000));
    port->vanished = true;
    EXPECT_FALSE(io->Write(kLockOwnerPrintJob, Bytes{5, 6}, &written, 1000));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorDeviceNotConnected);
    EXPECT_EQ(port->write_calls, 2) << "no silent retry into a new connection";
    EXPECT_TRUE(io->Cut(kLockOwnerPrintJob));

    port->vanished = false;  // the port monitor connects again
    EXPECT_FALSE(io->Write(kLockOwnerPrintJob, Bytes{7, 8}, &written, 1000));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(port->write_calls, 2) << "the cut holder writes no more";
    ASSERT_TRUE(io->Unlock(kLockOwnerPrintJob));

    ASSERT_TRUE(io->Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
    EXPECT_FALSE(io->Cut(kLockOwnerPipeClient));
    ASSERT_TRUE(io->Write(kLockOwnerPipeClient, Bytes{9, 9}, &written, 1000));
    ASSERT_TRUE(io->Write(kLockOwnerPipeClient, Bytes{10}, &written, 1000));
    if (c.road == ResetRoad::kRequest) {
      EXPECT_EQ(port->Received(), (Bytes{1, 2, 3, 4, 9, 9, 10}));
      EXPECT_EQ(port->reset_at, std::vector<size_t>{4}) << "reset before the next holder's first byte";
    } else {
      EXPECT_EQ(port->Received(), Join({{1, 2, 3, 4}, kInBand, {9, 9, 10}})) << "one reset settles the loss";
      EXPECT_EQ(port->resets, 0);
    }
    ASSERT_TRUE(io->Unlock(kLockOwnerPipeClient));
  }
}

// The in-band reset asked for as such goes into the stream on every port,
// behind what was written before it; while it cannot go out it stays due,
// in-band, before the next byte, until a lost link makes the port's own
// reset due instead (the request, where the port makes it).
TEST_F(ResetRoadTest, AnInBandResetGoesBehindWhatWasWrittenOnEveryPort) {
  for (const ResetRoadCase& c : kResetRoads) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartOn(c));
    ASSERT_TRUE(io->Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
    EXPECT_FALSE(io->ResetInBand(kLockOwnerPipeClient)) << "only the holder resets";
    uint32_t written = 0;
    ASSERT_TRUE(io->Write(kLockOwnerPrintJob, Bytes{1, 2}, &written, 0));
    EXPECT_TRUE(io->ResetInBand(kLockOwnerPrintJob));
    port->accept_per_write = 0;  // the printer takes nothing for a while
    EXPECT_TRUE(io->ResetInBand(kLockOwnerPrintJob));
    port->accept_per_write = 0xFFFFFFFF;
    ASSERT_TRUE(io->Write(kLockOwnerPrintJob, Bytes{3}, &written, 0));
    EXPECT_EQ(port->Received(), Join({{1, 2}, kInBand, kInBand, {3}}));
    EXPECT_EQ(port->resets, 0);

    port->accept_per_write = 0;
    EXPECT_TRUE(io->ResetInBand(kLockOwnerPrintJob));
    port->accept_per_write = 0xFFFFFFFF;
    port->vanished = true;
    uint8_t byte = 0;
    io->Read(kLockOwnerPrintJob, std::span(&byte, 1), &written, 0);  // the link is lost
    port->vanished = false;
    ASSERT_TRUE(io->Unlock(kLockOwnerPrintJob));
    ASSERT_TRUE(io->Lock(kLockOwnerStatusInquiry, "P", 0, 0, nullptr));
    port->received.clear();
    ASSERT_TRUE(io->Write(kLockOwnerStatusInquiry, Bytes{4}, &written, 0));
    const bool request = c.road == ResetRoad::kRequest;
    EXPECT_EQ(port->resets, request ? 1 : 0) << "the port's own reset after the loss";
    EXPECT_EQ(port->Received(), request ? Bytes{4} : Join({kInBand, {4}}));
    ASSERT_TRUE(io->Unlock(kLockOwnerStatusInquiry));
  }
}

// A holder that lost the link before it wrote anything has nothing of its own
// in the printer: its write goes on after the reset. A cut holder may write
// again once it has reset the printer itself; while the printer cannot be
// reached, the reset cannot go out and neither does any byte.
TEST_F(IoManagerTest, WritesAfterALostLinkWaitForTheReset) {
  FakePort port("USB001");
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerStatusInquiry, "P", 0, 0, nullptr));
  port.vanished = true;
  io.Drain(kLockOwnerStatusInquiry, 0);  // the loss shows on a read
  port.vanished = false;
  port.reset_refused = true;
  uint32_t written = 0;
  EXPECT_FALSE(io.Write(kLockOwnerStatusInquiry, Bytes{1, 2, 3}, &written, 0));
  EXPECT_TRUE(port.Received().empty()) << "nothing goes out before the reset";
  EXPECT_FALSE(io.Cut(kLockOwnerStatusInquiry));
  port.reset_refused = false;
  EXPECT_TRUE(io.Write(kLockOwnerStatusInquiry, Bytes{1, 2, 3}, &written, 0));
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(port.reset_at, std::vector<size_t>{0});

  port.vanished = true;
  EXPECT_FALSE(io.Write(kLockOwnerStatusInquiry, Bytes{4}, &written, 0));
  port.vanished = false;
  ASSERT_TRUE(io.Cut(kLockOwnerStatusInquiry));
  EXPECT_TRUE(io.Reset(kLockOwnerStatusInquiry));
  EXPECT_FALSE(io.Cut(kLockOwnerStatusInquiry));
  EXPECT_TRUE(io.Write(kLockOwnerStatusInquiry, Bytes{5}, &written, 0));
  EXPECT_EQ(port.Received(), (Bytes{1, 2, 3, 5}));
  EXPECT_EQ(port.resets, 2);
}

// The in-band reset must reach the printer whole, or the printer may read
// its last bytes as part of a cut command. It stays due while the printer
// cannot be reached, goes on where it stopped when the port takes part of
// it, and starts again whole when the link is lost in its middle; meanwhile
// nothing else goes out, and a write that runs out of time before it has
// gone leaves it due for the next one.
TEST_F(IoManagerTest, TheInBandResetStaysDueUntilItHasGoneOutWhole) {
  FakePort port("COM6:");
  port.reset_request_unsupported = true;
  port.clock = &ticks;
  port.advance_per_write = 100;
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "COM6:", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerStatusInquiry, "P", 0, 0, nullptr));
  port.vanished = true;
  io.Drain(kLockOwnerStatusInquiry, 0);  // the link is lost

  // Out of reach: neither the reset nor the data goes out within the time-out.
  uint32_t written = 9;
  EXPECT_FALSE(io.Write(kLockOwnerStatusInquiry, Bytes{1, 2, 3}, &written, 1000));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(port.Received().empty());
  port.vanished = false;

  // A port that takes 100 bytes a call, and a write whose time-out ends
  // after two calls: what went out of the reset is not sent again.
  port.accept_per_write = 100;
  EXPECT_FALSE(io.Write(kLockOwnerStatusInquiry, Bytes{1, 2, 3}, &written, 150));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(port.Received(), Bytes(kInBand.begin(), kInBand.begin() + 200));

  // The link is lost before the rest went: the reset goes out whole on the next.
  port.vanished = true;
  EXPECT_FALSE(io.Write(kLockOwnerStatusInquiry, Bytes{1, 2, 3}, &written, 150));
  port.vanished = false;
  port.accept_per_write = 0xFFFFFFFF;
  EXPECT_TRUE(io.Write(kLockOwnerStatusInquiry, Bytes{1, 2, 3}, &written, 1000));
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(port.Received(), Join({Bytes(kInBand.begin(), kInBand.begin() + 200), kInBand, {1, 2, 3}}));

  // Settled: the next write is the data alone.
  EXPECT_TRUE(io.Write(kLockOwnerStatusInquiry, Bytes{4}, &written, 1000));
  EXPECT_EQ(port.Received().size(), 200 + kInBand.size() + 4);
}

// The in-band reset keeps to the time the caller has: its port write ends
// within what is left of a write's time-out, or within kInBandResetTimeoutMs
// when the holder asked for it, and the port's own time-outs are back after.
TEST_F(IoManagerTest, TheInBandResetEndsWithinTheTimeItIsGiven) {
  FakePort port("COM6:");
  port.reset_request_unsupported = true;
  port.accept_per_write = 0;
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "COM6:", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
  EXPECT_TRUE(io.Reset(kLockOwnerPipeClient));
  ASSERT_EQ(port.write_timeouts.size(), 1u);
  EXPECT_EQ(port.write_timeouts[0].write_total_multiplier, 0u);
  EXPECT_EQ(port.write_timeouts[0].write_total_constant, kInBandResetTimeoutMs);
  EXPECT_EQ(port.timeouts.write_total_multiplier, kPortTimeouts.write_total_multiplier);
  EXPECT_EQ(port.timeouts.write_total_constant, kPortTimeouts.write_total_constant);

  // Still due; a write with 500 ms left gives the reset no more than that.
  uint32_t written = 0;
  io.Write(kLockOwnerPipeClient, Bytes{1}, &written, 500);
  ASSERT_GE(port.write_timeouts.size(), 2u);
  EXPECT_LE(port.write_timeouts[1].write_total_constant, 500u);
  EXPECT_EQ(port.write_timeouts[1].write_total_multiplier, 0u);
  EXPECT_TRUE(port.Received().empty());
}

TEST(HoldMarkFileNameTest, EveryPortHasAFileOfItsOwnInsideTheFolder) {
  const struct {
    const char* port;
    const char* file;
  } cases[] = {{"USB001", "USB001"},       {"com1:", "COM1%3A"},   {"COM1:", "COM1%3A"},
               {"../x", "%2E%2E%2FX"},     {"a b\\c", "A%20B%5CC"}, {"", "%"},
               {"TCP_1-2", "TCP_1-2"},     {"\xE9", "%E9"}};
  for (const auto& c : cases) EXPECT_EQ(HoldMarkFileName(c.port), c.file) << c.port;
}

// The mark of a process that ended while its holder's data was under way
// (the object gone without the data having ended whole, as a killed
// process's is): the next start resets the printer before the first byte of
// whoever holds the port first, in-band on every kind of port, so that what
// the ended process had already handed to the link goes first. A holder
// whose data ended whole clears it, and the start after that resets nothing.
TEST_F(ResetRoadTest, AStartThatFindsTheHoldMarkResetsInBandBeforeAnyHoldersFirstByte) {
  for (const ResetRoadCase& c : kResetRoads) {
    for (const LockOwner owner : {kLockOwnerPrintJob, kLockOwnerPipeClient, kLockOwnerPlugin, kLockOwnerStatusInquiry}) {
      SCOPED_TRACE(std::string(c.name) + ", first holder " + std::to_string(owner));
      uint32_t written = 0;
      ASSERT_NO_FATAL_FAILURE(StartOn(c));
      ASSERT_TRUE(io->Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
      ASSERT_TRUE(io->Write(kLockOwnerPipeClient, Bytes{1, 2, 3}, &written, 1000));
      EXPECT_TRUE(HoldMarkLeft(c.name)) << "set before the first byte";

      ASSERT_NO_FATAL_FAILURE(StartOn(c));  // the next process
      ASSERT_TRUE(io->Lock(owner, "P", 1, 1, nullptr));
      EXPECT_TRUE(io->Drain(owner, 0)) << "reading sends nothing";
      EXPECT_FALSE(io->EndedWhole(owner)) << "the reset is still due";
      ASSERT_TRUE(io->Write(owner, Bytes{7}, &written, 1000));
      ASSERT_TRUE(io->Write(owner, Bytes{8}, &written, 1000));
      EXPECT_EQ(port->Received(), Join({kInBand, {7, 8}}));
      EXPECT_EQ(port->resets, 0) << "never the request, which would act ahead of what is on the link";
      EXPECT_TRUE(io->EndedWhole(owner));
      EXPECT_FALSE(HoldMarkLeft(c.name));
      ASSERT_TRUE(io->Unlock(owner));

      ASSERT_NO_FATAL_FAILURE(StartOn(c));
      ASSERT_TRUE(io->Lock(owner, "P", 1, 1, nullptr));
      ASSERT_TRUE(io->Write(owner, Bytes{9}, &written, 1000));
      EXPECT_EQ(port->Received(), Bytes{9});
      EXPECT_TRUE(io->EndedWhole(owner));
      ASSERT_TRUE(io->Unlock(owner));
    }
  }
}

// Data that did not end whole keeps the mark: a holder cut by a lost link
// (until its reset reached the printer), and any holder while a reset is
// due; nor may another owner clear it.
TEST_F(ResetRoadTest, TheMarkStaysWhileWhatThePrinterHoldsIsUnsettled) {
  for (const ResetRoadCase& c : kResetRoads) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartOn(c));
    ASSERT_TRUE(io->Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
    uint32_t written = 0;
    ASSERT_TRUE(io->Write(kLockOwnerPrintJob, Bytes{1, 2}, &written, 1000));
    EXPECT_FALSE(io->EndedWhole(kLockOwnerPipeClient)) << "only the holder";
    port->vanished = true;
    uint8_t byte = 0;
    io->Read(kLockOwnerPrintJob, std::span(&byte, 1), &written, 0);
    port->vanished = false;
    ASSERT_TRUE(io->Cut(kLockOwnerPrintJob));
    EXPECT_FALSE(io->EndedWhole(kLockOwnerPrintJob));
    EXPECT_TRUE(HoldMarkLeft(c.name));
    if (c.road != ResetRoad::kNoRequest) {
      ASSERT_TRUE(io->Reset(kLockOwnerPrintJob));
      EXPECT_TRUE(io->EndedWhole(kLockOwnerPrintJob)) << "settled by the reset";
      EXPECT_FALSE(HoldMarkLeft(c.name));
    }
    ASSERT_TRUE(io->Unlock(kLockOwnerPrintJob));

    // A link lost before the next holder wrote: its data is not cut, but the
    // printer is not settled until the reset has gone out before it.
    ASSERT_TRUE(io->Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
    port->vanished = true;
    io->Drain(kLockOwnerPipeClient, 0);
    port->vanished = false;
    EXPECT_FALSE(io->EndedWhole(kLockOwnerPipeClient));
    ASSERT_TRUE(io->Write(kLockOwnerPipeClient, Bytes{3}, &written, 1000));
    EXPECT_TRUE(io->EndedWhole(kLockOwnerPipeClient));
    EXPECT_FALSE(HoldMarkLeft(c.name));
    ASSERT_TRUE(io->Unlock(kLockOwnerPipeClient));
  }
}

// The mark costs a holder one file, made before its first byte, and none of
// its further writes touch the disk. A machine root that cannot take the
// mark stops no printing.
TEST_F(IoManagerTest, TheMarkIsMadeOnceAHoldAndItsFailureStopsNoWrite) {
  FakePort port("USB001");
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
  uint32_t written = 0;
  ASSERT_TRUE(io.Write(kLockOwnerPipeClient, Bytes{}, &written, 0));
  EXPECT_FALSE(HoldMarkLeft("USB001")) << "no byte, no mark";
  ASSERT_TRUE(io.Write(kLockOwnerPipeClient, Bytes{1}, &written, 0));
  ASSERT_TRUE(HoldMarkLeft("USB001"));
  const std::filesystem::path folder = platform::MachineFolderPath(platform::MachineFolder::kHoldMarks);
  std::filesystem::remove(folder / HoldMarkFileName("USB001"));
  ASSERT_TRUE(io.Write(kLockOwnerPipeClient, Bytes{2}, &written, 0));
  EXPECT_FALSE(HoldMarkLeft("USB001")) << "a later write does not look at the disk";
  EXPECT_TRUE(io.EndedWhole(kLockOwnerPipeClient));
  ASSERT_TRUE(io.Unlock(kLockOwnerPipeClient));

  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "not a folder";
  ASSERT_TRUE(io.Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr));
  EXPECT_TRUE(io.Write(kLockOwnerPipeClient, Bytes{3}, &written, 0));
  EXPECT_TRUE(io.Write(kLockOwnerPipeClient, Bytes{4}, &written, 0));
  EXPECT_EQ(port.Received(), (Bytes{1, 2, 3, 4}));
  ASSERT_TRUE(io.Unlock(kLockOwnerPipeClient));
}

TEST_F(IoManagerTest, CloseLeavesAHeldPortToItsHolder) {
  FakePort port("USB001");
  IoManager io(log);
  ASSERT_TRUE(io.Start("P", "USB001", FakePort::Table()));
  ASSERT_TRUE(io.Lock(kLockOwnerPrintJob, "P", 1, 1, nullptr));
  io.Close();
  EXPECT_TRUE(port.open);
  uint32_t written = 0;
  EXPECT_TRUE(io.Write(kLockOwnerPrintJob, Bytes{1}, &written, 0));
  EXPECT_TRUE(io.Unlock(kLockOwnerPrintJob));
  EXPECT_FALSE(port.open);
  EXPECT_FALSE(io.Lock(kLockOwnerPipeClient, "P", 0, 0, nullptr)) << "a closed manager lends the port no more";
}

}  // namespace
}  // namespace twl::pm
