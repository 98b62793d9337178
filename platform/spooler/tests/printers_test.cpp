/*
 * Exercises the printer calls from adding and opening through querying, enumerating and changing
 * to deleting, against the machine root that the fixture sets up. Tests on PrintersTest start with
 * one driver and one printer installed, and mostly read results back through QueryBlock, which
 * makes the size query and then the filling call. The returned bytes are cast to the structure of
 * the requested level, so a block has to outlive the pointers taken from it. Refusals are checked
 * by the return value first and GetLastError right after, before another call can replace the
 * code. The last test needs no machine root: it checks the splitting of port lists alone.
 */
#include "platform/spooler/printers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/registry/registry.h"
#include "platform/spooler/device_mode.h"
#include "platform/spooler/job_queue.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace platform::spooler {
namespace {

using testing::kDriverName;
using testing::kPort;
using testing::kPrinterName;
using testing::QueryBlock;

// Every pointer of an information block must lead into the same block, so
// that freeing the one buffer frees everything.
void ExpectInside(const std::vector<uint8_t>& block, const void* pointer, size_t length = 1) {
  const auto* p = static_cast<const uint8_t*>(pointer);
  // A failed ASSERT leaves this helper only; the calling test carries on.
  ASSERT_NE(p, nullptr);
  EXPECT_GE(p, block.data());
  // `p + length` may equal the end of the block, since it points one past the last byte checked.
  // For a text, passing strlen + 1 brings the terminator into the check.
  EXPECT_LE(p + length, block.data() + block.size());
}

// Gives an empty vector when the query fails or has nothing to return, so callers check the size
// before casting the data.
std::vector<uint8_t> GetInfo(PrinterHandle printer, uint32_t level) {
  return QueryBlock([&](uint8_t* buffer, uint32_t size, uint32_t* needed) {
    return GetPrinter(printer, level, buffer, size, needed);
  });
}

class PrintersTest : public testing::SpoolerTest {
 protected:
  // The driver goes first: AddPrinter refuses a printer whose driver is not installed.
  void SetUp() override {
    InstallDriver();
    AddTestPrinter();
  }
};

TEST_F(PrintersTest, EveryLevelAnswersTheSizeQueryAndHoldsItsTextsInTheBlock) {
  ScopedPrinter printer(kPrinterName, PrinterAccess::kUse);
  ASSERT_TRUE(printer);

  std::vector<uint8_t> block = GetInfo(printer.get(), 1);
  ASSERT_GE(block.size(), sizeof(PrinterInfo1));
  const auto* info1 = reinterpret_cast<const PrinterInfo1*>(block.data());
  ExpectInside(block, info1->description);
  EXPECT_STREQ(info1->name, kPrinterName);
  // The description is put together from name, driver and location, joined by commas; "lobby" is
  // the location that AddTestPrinter sets.
  EXPECT_STREQ(info1->description, "M37 Lobby,Quarnholt Trevalo M37,lobby");
  EXPECT_STREQ(info1->comment, "ticket printer");

  block = GetInfo(printer.get(), 2);
  ASSERT_GE(block.size(), sizeof(PrinterInfo2));
  const auto* info2 = reinterpret_cast<const PrinterInfo2*>(block.data());
  // A null text would fail here too, so fields the printer was never given, such as the share
  // name, must still come back as texts inside the block.
  for (const char* text :
       {info2->server_name, info2->printer_name, info2->share_name, info2->port_name, info2->driver_name,
        info2->comment, info2->location, info2->print_processor, info2->datatype, info2->parameters}) {
    ExpectInside(block, text, std::strlen(text) + 1);
  }
  EXPECT_STREQ(info2->printer_name, kPrinterName);
  EXPECT_STREQ(info2->port_name, kPort);
  EXPECT_STREQ(info2->driver_name, kDriverName);
  EXPECT_STREQ(info2->print_processor, "winprint");
  EXPECT_STREQ(info2->datatype, "RAW");
  EXPECT_EQ(info2->attributes & kPrinterAttributeLocal, kPrinterAttributeLocal);
  EXPECT_EQ(info2->status, 0u);
  EXPECT_EQ(info2->job_count, 0u);
  // Without a device mode of its own the printer reports its driver's default.
  ASSERT_NE(info2->device_mode, nullptr);
  // The private driver bytes follow the public structure directly, so the range checked is both
  // sizes together, not sizeof(DeviceMode) alone.
  ExpectInside(block, info2->device_mode, sizeof(DeviceMode) + info2->device_mode->driver_extra);
  EXPECT_TRUE(IsValidDeviceMode(info2->device_mode, DeviceModeTotalSize(*info2->device_mode)));
  // Both values come from the fixture's kModelData: "default-bin 15" gives the source, and the 48
  // hex digits of its private-devmode line make 24 extra bytes.
  EXPECT_EQ(info2->device_mode->default_source, 15);
  EXPECT_EQ(info2->device_mode->driver_extra, 24);

  block = GetInfo(printer.get(), 4);
  ASSERT_GE(block.size(), sizeof(PrinterInfo4));
  const auto* info4 = reinterpret_cast<const PrinterInfo4*>(block.data());
  EXPECT_STREQ(info4->printer_name, kPrinterName);
  EXPECT_STREQ(info4->server_name, "");

  block = GetInfo(printer.get(), 5);
  ASSERT_GE(block.size(), sizeof(PrinterInfo5));
  const auto* info5 = reinterpret_cast<const PrinterInfo5*>(block.data());
  EXPECT_STREQ(info5->printer_name, kPrinterName);
  EXPECT_STREQ(info5->port_name, kPort);
  EXPECT_EQ(info5->attributes & kPrinterAttributeLocal, kPrinterAttributeLocal);

  block = GetInfo(printer.get(), 6);
  // Exact equality, where the other levels use at least: a status word has no texts to store
  // behind the structure.
  ASSERT_EQ(block.size(), sizeof(PrinterInfo6));

  uint32_t needed = 0;
  // An unsupported level must be told apart from a short buffer, even in a size query with no
  // buffer at all.
  EXPECT_FALSE(GetPrinter(printer.get(), 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), kErrorInvalidLevel);
}

TEST_F(PrintersTest, EnumerationListsLocalPrintersInNameOrderAtLevels1245) {
  // Added second but sorted first, so a list in order of creation would fail the comparison below.
  AddTestPrinter("A Kiosk", "COM2:");
  for (const uint32_t level : {1u, 2u, 4u, 5u}) {
    // Starts at a value no correct answer has, so a count the call leaves unwritten is noticed.
    uint32_t returned = 99;
    const std::vector<uint8_t> block = QueryBlock([&](uint8_t* buffer, uint32_t size, uint32_t* needed) {
      return EnumPrinters(kPrinterEnumLocal | kPrinterEnumConnections, nullptr, level, buffer, size, needed, &returned);
    });
    // Has to stop the test on a mismatch, because the loop below indexes the block by this count.
    ASSERT_EQ(returned, 2u) << level;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < returned; ++i) {
      // The block begins with an array of `returned` structures, hence the cast of its start
      // followed by an index. The name field differs between level 1 and the others.
      if (level == 1) names.emplace_back(reinterpret_cast<const PrinterInfo1*>(block.data())[i].name);
      if (level == 2) names.emplace_back(reinterpret_cast<const PrinterInfo2*>(block.data())[i].printer_name);
      if (level == 4) names.emplace_back(reinterpret_cast<const PrinterInfo4*>(block.data())[i].printer_name);
      if (level == 5) {
        const auto& info = reinterpret_cast<const PrinterInfo5*>(block.data())[i];
        names.emplace_back(info.printer_name);
        // Index 0 is "A Kiosk" on COM2: and index 1 the fixture's printer on COM1:, which shows
        // that each entry carries its own port.
        EXPECT_STREQ(info.port_name, i == 0 ? "COM2:" : kPort);
      }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A Kiosk", kPrinterName})) << level;
  }
}

TEST_F(PrintersTest, EnumerationEdges) {
  // Both start at 1 so that the zeros expected below prove the call wrote them.
  uint32_t needed = 1;
  uint32_t returned = 1;
  // No print server to connect to: connections alone list nothing, and that needs no buffer.
  EXPECT_TRUE(EnumPrinters(kPrinterEnumConnections, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
  // Level 6 works for GetPrinter on a single printer but is not a level of enumeration.
  EXPECT_FALSE(EnumPrinters(kPrinterEnumLocal, nullptr, 6, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), kErrorInvalidLevel);
  EXPECT_FALSE(EnumPrinters(kPrinterEnumLocal, "\\\\elsewhere", 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), kErrorInvalidName);
}

TEST_F(PrintersTest, AddPrinterRefusesBadNamesDuplicatesAndMissingLinks) {
  // Each row spoils one thing about an otherwise acceptable printer and names the error expected
  // for it. In "COM1:, LPT1:" the first port is known and the second is not, so one unknown port
  // is enough to refuse a whole pool.
  struct Case {
    std::string name;
    const char* port;
    const char* driver;
    uint32_t level;
    uint32_t error;
  } const cases[] = {
      {kPrinterName, kPort, kDriverName, 2, kErrorPrinterAlreadyExists},
      {"m37 LOBBY", kPort, kDriverName, 2, kErrorPrinterAlreadyExists},  // names ignore case
      {"", kPort, kDriverName, 2, kErrorInvalidPrinterName},
      {"Back\\Office", kPort, kDriverName, 2, kErrorInvalidPrinterName},
      {"Two,Names", kPort, kDriverName, 2, kErrorInvalidPrinterName},
      {"Line\nBreak", kPort, kDriverName, 2, kErrorInvalidPrinterName},
      {std::string(kMaxPrinterName + 1, 'x'), kPort, kDriverName, 2, kErrorInvalidPrinterName},
      {"New", kPort, "No Such Driver", 2, kErrorUnknownPrinterDriver},
      {"New", "", kDriverName, 2, kErrorInvalidParameter},
      {"New", "LPT1:", kDriverName, 2, kErrorUnknownPort},
      {"New", "COM1:, LPT1:", kDriverName, 2, kErrorUnknownPort},
      {"New", kPort, kDriverName, 1, kErrorInvalidLevel},
  };
  for (const Case& c : cases) {
    // Zeroed so that the fields not set here are null; the three texts are enough for AddPrinter
    // to reach the error of the row.
    PrinterInfo2 info{};
    info.printer_name = c.name.c_str();
    info.port_name = c.port;
    info.driver_name = c.driver;
    EXPECT_EQ(AddPrinter(nullptr, c.level, &info), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  uint32_t returned = 0;
  uint32_t needed = 0;
  // The result is ignored on purpose: this call is made for `needed`, and with a printer present
  // it fails for want of a buffer.
  EnumPrinters(kPrinterEnumLocal, nullptr, 4, nullptr, 0, &needed, &returned);
  std::vector<uint8_t> block(needed);
  ASSERT_TRUE(EnumPrinters(kPrinterEnumLocal, nullptr, 4, block.data(), needed, &needed, &returned));
  EXPECT_EQ(returned, 1u);  // none of them left a printer behind

  // The limit is inclusive: kMaxPrinterName characters are accepted here, while one more was
  // refused in the table above.
  const std::string longest(kMaxPrinterName, 'x');
  AddTestPrinter(longest.c_str(), "COM1:, COM2:");  // a pool of two ports
  EXPECT_TRUE(ScopedPrinter(longest.c_str(), PrinterAccess::kUse));
}

TEST_F(PrintersTest, OpeningIgnoresCaseAndKeepsTheStoredName) {
  // Opened in lower case, yet the block must show the spelling the printer was added with.
  ScopedPrinter printer("m37 lobby", PrinterAccess::kUse);
  ASSERT_TRUE(printer);
  const std::vector<uint8_t> block = GetInfo(printer.get(), 4);
  ASSERT_FALSE(block.empty());
  EXPECT_STREQ(reinterpret_cast<const PrinterInfo4*>(block.data())->printer_name, kPrinterName);

  // A well-formed name that no printer has and a malformed name end in the same error code.
  EXPECT_EQ(OpenPrinter("M37 Hall", PrinterAccess::kUse), nullptr);
  EXPECT_EQ(GetLastError(), kErrorInvalidPrinterName);
  EXPECT_EQ(OpenPrinter("Bad\\Name", PrinterAccess::kUse), nullptr);
  EXPECT_EQ(GetLastError(), kErrorInvalidPrinterName);
}

TEST_F(PrintersTest, HandlesAreCheckedOnEveryCall) {
  // A raw handle instead of ScopedPrinter, because the test closes it itself and then goes on
  // using the stale value.
  PrinterHandle handle = OpenPrinter(kPrinterName, PrinterAccess::kUse);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(ClosePrinter(handle));
  uint32_t needed = 0;
  EXPECT_FALSE(GetPrinter(handle, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  EXPECT_FALSE(ClosePrinter(handle));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  EXPECT_FALSE(GetPrinter(nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);

  // The server's handle is for forms and drivers, not a printer's information.
  ScopedPrinter server(nullptr, PrinterAccess::kUse);
  ASSERT_TRUE(server);
  EXPECT_FALSE(GetPrinter(server.get(), 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

TEST_F(PrintersTest, TheStatusWordIsSetByLevel6OrTheSetStatusCommandWithFullAccessOnly) {
  ScopedPrinter full(kPrinterName, PrinterAccess::kFull);
  ScopedPrinter use(kPrinterName, PrinterAccess::kUse);
  ASSERT_TRUE(full && use);
  // Queries afresh on each call, and through the use handle, so a change made with the full handle
  // must be visible to others. 0xFFFFFFFF stands for a failed read and matches none of the values
  // expected below.
  const auto status = [&] {
    const std::vector<uint8_t> block = GetInfo(use.get(), 6);
    return block.empty() ? 0xFFFFFFFFu : reinterpret_cast<const PrinterInfo6*>(block.data())->status;
  };

  const PrinterInfo6 error{0x2};
  EXPECT_FALSE(SetPrinter(use.get(), 6, &error, 0));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_EQ(status(), 0u);

  ASSERT_TRUE(SetPrinter(full.get(), 6, &error, 0));
  EXPECT_EQ(status(), 0x2u);
  const uint32_t paper_out = 0x10;
  ASSERT_TRUE(SetPrinter(full.get(), 0, &paper_out, kPrinterControlSetStatus));
  // The new value replaces the old one: after 0x2 and then 0x10 the word is 0x10, not the combined
  // 0x12.
  EXPECT_EQ(status(), 0x10u);

  // The set-status command goes with level 0 only, so level 6 is wrong as soon as a command is
  // given.
  EXPECT_FALSE(SetPrinter(full.get(), 6, &error, kPrinterControlSetStatus));
  EXPECT_EQ(GetLastError(), kErrorInvalidLevel);
  EXPECT_FALSE(SetPrinter(full.get(), 0, &error, 99));
  EXPECT_EQ(GetLastError(), kErrorInvalidPrinterCommand);
  // Level 5 can be read by GetPrinter but is refused here.
  EXPECT_FALSE(SetPrinter(full.get(), 5, &error, 0));
  EXPECT_EQ(GetLastError(), kErrorInvalidLevel);
}

TEST_F(PrintersTest, Level2ChangesThePrinterButNeverRenamesIt) {
  ScopedPrinter full(kPrinterName, PrinterAccess::kFull);
  ASSERT_TRUE(full);
  std::vector<uint8_t> block = GetInfo(full.get(), 2);
  ASSERT_FALSE(block.empty());
  // Copies the structure but not its texts: the pointers still lead into `block`, which must stay
  // unchanged until SetPrinter below has run.
  PrinterInfo2 info = *reinterpret_cast<const PrinterInfo2*>(block.data());

  // A device mode of the printer's own: the bin changes, the private part is kept.
  std::vector<uint8_t> mode(info.device_mode->size + info.device_mode->driver_extra);
  std::memcpy(mode.data(), info.device_mode, mode.size());
  reinterpret_cast<DeviceMode*>(mode.data())->default_source = 1;
  info.device_mode = reinterpret_cast<const DeviceMode*>(mode.data());
  info.port_name = "COM7:";
  info.comment = "moved";
  ASSERT_TRUE(SetPrinter(full.get(), 2, &info, 0)) << GetLastError();

  // Replacing the block ends the life of the texts `info` points to; from here on the test uses
  // `now` instead.
  block = GetInfo(full.get(), 2);
  ASSERT_FALSE(block.empty());
  const auto* now = reinterpret_cast<const PrinterInfo2*>(block.data());
  EXPECT_STREQ(now->port_name, "COM7:");
  EXPECT_STREQ(now->comment, "moved");
  ASSERT_NE(now->device_mode, nullptr);
  // Compares public part and private bytes together, so losing any of the driver's 24 extra bytes
  // would show as well as a wrong bin.
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(now->device_mode),
                                 reinterpret_cast<const uint8_t*>(now->device_mode) + mode.size()),
            mode);

  // Without a device mode the stored one stays. (`without` points into `block`, which stays.)
  PrinterInfo2 without = *now;
  without.device_mode = nullptr;
  ASSERT_TRUE(SetPrinter(full.get(), 2, &without, 0));
  // Read into a vector of its own, since the structures further down are still built from pointers
  // into `block`.
  const std::vector<uint8_t> after = GetInfo(full.get(), 2);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(reinterpret_cast<const PrinterInfo2*>(after.data())->device_mode->default_source, 1);

  // The three refusals below each change one field of `without`, which was just accepted, so the
  // error can only come from that field.
  PrinterInfo2 renamed = without;
  renamed.printer_name = "Another Name";
  EXPECT_FALSE(SetPrinter(full.get(), 2, &renamed, 0));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  PrinterInfo2 foreign = without;
  foreign.driver_name = "No Such Driver";
  EXPECT_FALSE(SetPrinter(full.get(), 2, &foreign, 0));
  EXPECT_EQ(GetLastError(), kErrorUnknownPrinterDriver);
  PrinterInfo2 broken = without;
  uint8_t garbage[sizeof(DeviceMode)] = {};
  broken.device_mode = reinterpret_cast<const DeviceMode*>(garbage);
  EXPECT_FALSE(SetPrinter(full.get(), 2, &broken, 0));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST_F(PrintersTest, DeletingAPrinterTakesItsDataAndJobsAndLeavesItsHandleFailing) {
  ScopedPrinter full(kPrinterName, PrinterAccess::kFull);
  ASSERT_TRUE(full);
  const uint8_t record[] = {1, 2, 3};
  // The printer data calls return the error code itself, with 0 for success, unlike the calls that
  // return a bool and leave the code to GetLastError.
  ASSERT_EQ(SetPrinterDataEx(full.get(), "TREVALO-DRIVER", "TREVALO-SETTINGS", registry::kRegBinary, record, 3), 0u);
  const DocInfo1 doc{"ticket", nullptr, nullptr};
  // Two finished documents stay queued, which gives the job count of 2 that the deletion must
  // report.
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(StartDocPrinter(full.get(), 1, &doc), 0u);
    ASSERT_TRUE(EndDocPrinter(full.get()));
  }

  ScopedPrinter use(kPrinterName, PrinterAccess::kUse);
  uint32_t jobs = 9;
  EXPECT_FALSE(DeletePrinter(use.get(), &jobs));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  // The count is written even when the deletion is refused: the 9 it started with must become 0.
  EXPECT_EQ(jobs, 0u);
  EXPECT_TRUE(TakeDeletedPrinters().empty()) << "nothing was deleted";
  ASSERT_TRUE(DeletePrinter(full.get(), &jobs));
  EXPECT_EQ(jobs, 2u) << "the jobs that went with it";
  // The service is told once, whenever it looks.
  EXPECT_EQ(TakeDeletedPrinters(), (std::vector<DeletedPrinter>{{kPrinterName, 2}}));
  EXPECT_TRUE(TakeDeletedPrinters().empty());

  uint32_t needed = 0;
  // The handle itself is still open, so the error names the missing printer and not an invalid
  // handle, as it would after ClosePrinter.
  EXPECT_FALSE(GetPrinter(full.get(), 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), kErrorInvalidPrinterName);
  EXPECT_EQ(OpenPrinter(kPrinterName, PrinterAccess::kUse), nullptr);
  EXPECT_FALSE(registry::Key::Open(registry::Hive::kLocalMachine,
                                   "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\M37 Lobby"));

  // A new printer of the same name starts clean: no data, no jobs.
  AddTestPrinter();
  ScopedPrinter again(kPrinterName, PrinterAccess::kUse);
  uint32_t type = 0;
  EXPECT_EQ(GetPrinterDataEx(again.get(), "TREVALO-DRIVER", "TREVALO-SETTINGS", &type, nullptr, 0, &needed),
            kErrorFileNotFound);
  uint32_t returned = 9;
  // An empty queue makes the size query succeed outright, with no second call needed.
  EXPECT_TRUE(EnumJobs(again.get(), 0, 100, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(returned, 0u);
  // Deleted with an empty queue, it leaves nothing to tell.
  ScopedPrinter full_again(kPrinterName, PrinterAccess::kFull);
  ASSERT_TRUE(DeletePrinter(full_again.get(), &jobs));
  EXPECT_EQ(jobs, 0u);
  EXPECT_TRUE(TakeDeletedPrinters().empty());
}

TEST(PrinterPorts, APoolOfPortsSplitsAtCommasWithoutBlanksOrEmptyNames) {
  // The function only cuts up the text: names such as SIM1 and USB001 pass without being in a port
  // table. Blanks and tabs around a name are dropped, and a part left empty is skipped, so
  // "SIM1,,SIM2," gives two ports and " , " gives none.
  struct Case {
    const char* text;
    std::vector<std::string> ports;
  } const cases[] = {
      {"COM1:", {"COM1:"}},
      {"COM1:,COM2:", {"COM1:", "COM2:"}},
      {" COM1: ,\tUSB001 ", {"COM1:", "USB001"}},
      {"SIM1,,SIM2,", {"SIM1", "SIM2"}},
      {"", {}},
      {" , ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(PrinterPorts(c.text), c.ports) << c.text;
}

}  // namespace
}  // namespace platform::spooler
