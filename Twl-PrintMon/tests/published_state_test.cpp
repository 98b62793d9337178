// The state record as the print monitor publishes it on this machine's
// spooler: a reader sees each change at once, the registry is not written,
// and a printer deleted and added again under the monitor still gets it.
// Also what the spooler tells the monitor of a printer's ports.
#include <gtest/gtest.h>

#include <optional>

#include "Twl-PrintMon/log_manager.h"
#include "Twl-PrintMon/platform_spooler_access.h"
#include "Twl-ToolBox/twl_tb_reg.h"
#include "common/print_mon_info.h"
#include "platform/registry/registry.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace twl::pm {
namespace {

namespace spl = platform::spooler;
using spl::testing::kPrinterName;

class PublishedStateTest : public spl::testing::SpoolerTest {
 protected:
  void SetUp() override {
    InstallDriver();
    AddTestPrinter();
  }

  // The record as a watching tool reads it.
  static std::optional<PrintMonInfo> Read(const char* printer = kPrinterName) {
    PrintMonInfo info{};
    const std::string name(kPrintMonInfoValueName);
    if (!Twl_Tb_Reg_ReadPrinterDataFromRegistry(printer, name.c_str(), &info, sizeof info)) return std::nullopt;
    return info;
  }

  static bool InTheRegistry() {
    const platform::registry::Key key = platform::registry::Key::Open(
        platform::registry::Hive::kLocalMachine,
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\M37 Lobby\\TREVALO-DRIVER");
    return key && key.GetValue(kPrintMonInfoValueName).has_value();
  }

  PlatformSpoolerAccess spooler;
  LogManager log{&spooler};
};

TEST_F(PublishedStateTest, EveryChangeIsSeenAtOnceWithoutARegistryWriteAndFollowsThePrinter) {
  log.Begin(kPrinterName, "COM1:", DriverSettings{});
  ASSERT_TRUE(Read());
  EXPECT_EQ(+Read()->Version, kPrintMonInfoVersion);
  log.SetLockOwner(kLockOwnerPipeClient);
  log.SetIoEvent(kIoEventWriting);
  ASSERT_TRUE(Read());
  EXPECT_EQ(+Read()->LockOwner, kLockOwnerPipeClient);
  EXPECT_EQ(+Read()->IoEvent, kIoEventWriting);
  EXPECT_FALSE(InTheRegistry());

  // The printer goes and comes back under the running record: the record's
  // next change reaches the new printer.
  {
    spl::ScopedPrinter printer(kPrinterName, spl::PrinterAccess::kFull);
    ASSERT_TRUE(spl::DeletePrinter(printer.get()));
  }
  log.SetIoEvent(kIoEventReading);
  EXPECT_FALSE(Read()) << "a deleted printer keeps no record";
  AddTestPrinter();
  EXPECT_FALSE(Read()) << "a new printer starts without the old one's record";
  log.SetIoEvent(kIoEventNone);
  ASSERT_TRUE(Read());
  EXPECT_EQ(+Read()->LockOwner, kLockOwnerPipeClient);

  log.End();
  ASSERT_TRUE(Read());
  EXPECT_EQ(+Read()->LockOwner, kLockOwnerNone);
  EXPECT_FALSE(InTheRegistry());
}

// A printer prints to each port of its port text (another port is where it
// was moved from), until it is deleted.
TEST_F(PublishedStateTest, APrinterUsesThePortsOfItsPortTextUntilItIsDeleted) {
  AddTestPrinter("Pooled", "COM2:, COM9:");
  const struct {
    const char* printer;
    const char* port;
    bool uses;
  } cases[] = {
      {kPrinterName, "COM1:", true}, {kPrinterName, "com1:", true}, {kPrinterName, "COM2:", false},
      {"Pooled", "COM9:", true},     {"Pooled", "COM2:", true},     {"Pooled", "COM1:", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spooler.PrinterUsesPort(c.printer, c.port), c.uses) << c.printer << " on " << c.port;
  }
  {
    spl::ScopedPrinter printer(kPrinterName, spl::PrinterAccess::kFull);
    ASSERT_TRUE(spl::DeletePrinter(printer.get()));
  }
  EXPECT_FALSE(spooler.PrinterUsesPort(kPrinterName, "COM1:"));
}

// Two printers of one monitor, on two ports, change their records by turns:
// each record holds its own values after every change, so a publish that
// silently does nothing for the second printer, or lands in the first one's
// record, shows.
TEST_F(PublishedStateTest, TwoPrintersOfOneMonitorEachKeepTheirOwnRecord) {
  constexpr const char* kSecond = "M37 Bar";
  AddTestPrinter(kSecond, "COM2:");
  LogManager second{&spooler};
  log.Begin(kPrinterName, "COM1:", DriverSettings{});
  second.Begin(kSecond, "COM2:", DriverSettings{});
  const struct {
    LogManager* who;
    uint32_t owner;
  } changes[] = {
      {&log, kLockOwnerPrintJob}, {&second, kLockOwnerPipeClient}, {&second, kLockOwnerPlugin},
      {&log, kLockOwnerStatusInquiry}, {&log, kLockOwnerNone}, {&second, kLockOwnerPrintJob},
  };
  uint32_t first_owner = kLockOwnerNone;
  uint32_t second_owner = kLockOwnerNone;
  for (const auto& change : changes) {
    change.who->SetLockOwner(change.owner);
    (change.who == &log ? first_owner : second_owner) = change.owner;
    const std::optional<PrintMonInfo> first_record = Read(kPrinterName);
    const std::optional<PrintMonInfo> second_record = Read(kSecond);
    ASSERT_TRUE(first_record && second_record);
    EXPECT_EQ(+first_record->LockOwner, first_owner);
    EXPECT_EQ(+second_record->LockOwner, second_owner);
  }
  second.End();
  log.End();
}

}  // namespace
}  // namespace twl::pm
