// The monitor state record: its exact bytes as published, the setters that
// publish only real changes, and the reset at the end of a record.
#include <gtest/gtest.h>

#include "Twl-PrintMon/log_manager.h"
#include "Twl-PrintMon/tests/monitor_fakes.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::pm {
namespace {

using testing::Bytes;
using testing::FakeSpooler;

class StateRecordTest : public ::testing::Test {
 protected:
  StateRecordTest() : log(&spooler, [] { return LocalTime{2018, 7, 2, 12, 0, 0, 0}; }) {}

  void Begin() {
    DriverSettings settings{};  // logging off: the record is published all the same
    log.Begin("Printer A", "COM1:", settings);
  }

  platform::testing::ScopedMachineRoot root;
  platform::FakeTickCounter ticks{0x01020304};
  FakeSpooler spooler;
  LogManager log;
};

TEST_F(StateRecordTest, PublishedBytesAreTheRecordLayout) {
  Begin();
  ticks.Set(0x11111111);
  log.SetLockOwner(kLockOwnerPrintJob);
  ticks.Set(0x22222222);
  log.SetIoFlags(kIoFlagPortOpen | kIoFlagPortLocked, true);
  log.SetIoEvent(kIoEventWriting);
  log.SetApiFlags(kApiFlagServiceRunning | kApiFlagPipeOpen | kApiFlagPipeConnected, true);
  ticks.Set(0x33333333);
  log.SetPmpCall(kPmpCallEndPage);
  log.SetPmpFlags(kPmpFlagServiceRunning, true);
  log.SetPrintFlags(kPrintFlagPortOpen | kPrintFlagDocumentOpen, true);
  ticks.Set(0x44444444);
  log.SetPrintEvent(kPrintEventWriting);
  log.CountPrinted();
  log.CountWriteFailure();
  log.CountWriteFailure();
  log.CountCancelled();
  ticks.Set(0x55555555);
  log.SetDatFlags(kDatFlagServiceRunning, true);

  const Bytes expected = {
      101, 0, 0, 0,            // size
      1,                       // version
      0x55, 0x55, 0x55, 0x55,  // last change
      1, 0, 0, 0,              // lock owner: print job
      0x11, 0x11, 0x11, 0x11,  // its tick
      3, 0, 0, 0,              // I/O flags
      3, 0, 0, 0,              // I/O event: writing
      0x22, 0x22, 0x22, 0x22,  // its tick
      7, 0, 0, 0,              // pipe server flags
      1, 0, 0, 0,              // plug-in flags
      8, 0, 0, 0,              // plug-in call: end page
      0x33, 0x33, 0x33, 0x33,  // its tick
      3, 0, 0, 0,              // print flags
      5, 0, 0, 0,              // print event: writing to port
      0x44, 0x44, 0x44, 0x44,  // its tick
      1, 0, 0, 0,              // documents printed
      2, 0, 0, 0,              // write failures
      1, 0, 0, 0,              // documents cancelled
      1, 0, 0, 0,              // status inquiry flags
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  };
  ASSERT_EQ(expected.size(), 101u);
  EXPECT_EQ(spooler.LastWrite(kPrintMonInfoValueName), expected);
  EXPECT_EQ(spooler.writes.back().printer, "Printer A");
}

TEST_F(StateRecordTest, InitialRecordStampsFourTicksAndLeavesThePrintEventTickZero) {
  Begin();
  const Bytes record = spooler.LastWrite(kPrintMonInfoValueName);
  ASSERT_EQ(record.size(), 101u);
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(record[at] | record[at + 1] << 8 | record[at + 2] << 16 | record[at + 3] << 24);
  };
  EXPECT_EQ(u32(5), 0x01020304u);   // last change
  EXPECT_EQ(u32(13), 0x01020304u);  // lock owner
  EXPECT_EQ(u32(25), 0x01020304u);  // I/O event
  EXPECT_EQ(u32(41), 0x01020304u);  // plug-in call
  EXPECT_EQ(u32(53), 0u);           // print event
  for (size_t at : {9u, 17u, 21u, 29u, 33u, 37u, 45u, 49u, 57u, 61u, 65u, 69u}) EXPECT_EQ(u32(at), 0u) << at;
}

TEST_F(StateRecordTest, SetterWithTheCurrentValueWritesNothing) {
  Begin();
  log.SetIoFlags(kIoFlagPortOpen, true);
  log.SetLockOwner(kLockOwnerPlugin);
  log.SetPrintEvent(kPrintEventReading);
  const size_t writes = spooler.WriteCount();
  const PrintMonInfo before = log.Snapshot();
  ticks.Advance(500);

  log.SetIoFlags(kIoFlagPortOpen, true);      // already set
  log.SetIoFlags(kIoFlagPortLocked, false);   // already clear
  log.SetLockOwner(kLockOwnerPlugin);
  log.SetPrintEvent(kPrintEventReading);
  log.SetPmpCall(kPmpCallNone);
  log.SetApiFlags(0, true);

  EXPECT_EQ(spooler.WriteCount(), writes);
  EXPECT_EQ(+log.Snapshot().LastChangeTick, +before.LastChangeTick);

  log.SetIoFlags(kIoFlagPortLocked, true);
  EXPECT_EQ(spooler.WriteCount(), writes + 1);
  EXPECT_EQ(+log.Snapshot().LastChangeTick, +before.LastChangeTick + 500);
  // A flag change has no tick of its own; the lock owner's stays.
  EXPECT_EQ(+log.Snapshot().LockOwnerTick, +before.LockOwnerTick);
}

TEST_F(StateRecordTest, EveryCountPublishes) {
  Begin();
  const size_t writes = spooler.WriteCount();
  log.CountPrinted();
  log.CountPrinted();
  EXPECT_EQ(spooler.WriteCount(), writes + 2);
  EXPECT_EQ(+log.Snapshot().DocumentsPrinted, 2u);
}

TEST_F(StateRecordTest, EndPublishesTheIdleRecordOnceAndThenStaysSilent) {
  Begin();
  log.SetLockOwner(kLockOwnerPrintJob);
  log.SetPrintFlags(kPrintFlagPortOpen, true);
  log.CountPrinted();
  ticks.Set(0x0A0B0C0D);
  log.End();
  const Bytes idle = spooler.LastWrite(kPrintMonInfoValueName);
  ASSERT_EQ(idle.size(), 101u);
  EXPECT_EQ(idle[9], 0);    // no lock owner
  EXPECT_EQ(idle[45], 0);   // no print flags
  EXPECT_EQ(idle[57], 0);   // totals back to zero
  EXPECT_EQ(idle[5], 0x0D);

  // A late report of a record torn down must not overwrite what a newer
  // record of the same printer publishes.
  const size_t writes = spooler.WriteCount();
  log.SetPrintFlags(kPrintFlagDocumentOpen, true);
  log.CountPrinted();
  EXPECT_EQ(spooler.WriteCount(), writes);
}

}  // namespace
}  // namespace twl::pm
