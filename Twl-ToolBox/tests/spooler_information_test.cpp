// Driver and printer information and the printer's queue through the tool
// box: the information blocks, the driver data file path, the driver name of a
// handle, the status word, and counting, testing and purging the queue, also
// by a user who may not administer the printer.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Twl-ToolBox/tests/printer_fixture.h"
#include "Twl-ToolBox/twl_tb_drv.h"
#include "Twl-ToolBox/twl_tb_prt.h"
#include "Twl-ToolBox/twl_tb_spl.h"
#include "platform/core/last_error.h"
#include "platform/ipc/tests/child_process.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printers.h"

namespace twl::tb::testing {
namespace {

namespace spooler = platform::spooler;
using spooler::testing::kDriverName;

// The tests below compare whole strings with this path and derive buffer sizes from it: 55
// characters, so 56 bytes with the terminator.
constexpr const char* kDataFilePath = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_M37_x64.gpd";

// Adds a way to fill the queue to the base fixture, which supplies printer_ and root_. The queue
// tests rely on each SpoolJob call leaving exactly one job behind.
class SpoolerInformation : public ToolBoxPrinterTest {
 protected:
  // Spools one small document into the printer's queue.
  void SpoolJob(const char* document) {
    const spooler::ScopedPrinter printer(kPrinterName, spooler::PrinterAccess::kUse);
    const spooler::DocInfo1 info{document, nullptr, nullptr};
    // A failing ASSERT returns from SpoolJob only. The calling test runs on with the failure
    // recorded, so a wrong job count later may merely follow from a failure here.
    ASSERT_NE(spooler::StartDocPrinter(printer.get(), 1, &info), 0u);
    ASSERT_TRUE(spooler::WritePrinter(printer.get(), "ticket", 6, nullptr));
    ASSERT_TRUE(spooler::EndDocPrinter(printer.get()));
  }
};

TEST_F(SpoolerInformation, DriverInformationBlocksHoldTheirTextsAndAreFreed) {
  // The level picks the structure behind the untyped pointer: 6 gives a DriverInfo6, 2 a
  // DriverInfo2. The cast must match the level asked for.
  void* by_name = Twl_Tb_Drv_CreateDriverInfo(kPrinterName, 6);
  ASSERT_NE(by_name, nullptr);
  const auto* info6 = static_cast<const spooler::DriverInfo6*>(by_name);
  EXPECT_STREQ(info6->name, kDriverName);
  EXPECT_STREQ(info6->data_file, kDataFilePath);
  Twl_Tb_Drv_DestroyDriverInfo(by_name);

  // The same kind of block, fetched through an open handle instead of a name. Blocks from both
  // creators go back through the one destroy function, which also accepts null.
  void* by_handle = Twl_Tb_Drv_CreateDriverInfo2(printer_.get(), 2);
  ASSERT_NE(by_handle, nullptr);
  EXPECT_STREQ(static_cast<const spooler::DriverInfo2*>(by_handle)->name, kDriverName);
  Twl_Tb_Drv_DestroyDriverInfo(by_handle);
  Twl_Tb_Drv_DestroyDriverInfo(nullptr);

  EXPECT_EQ(Twl_Tb_Drv_CreateDriverInfo2(nullptr, 6), nullptr);
  // Refused because of the level and not the handle, as the error code shows; the same handle
  // served level 2 above.
  EXPECT_EQ(Twl_Tb_Drv_CreateDriverInfo2(printer_.get(), 5), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidLevel);
  EXPECT_EQ(Twl_Tb_Drv_CreateDriverInfo("No Such Printer", 6), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidPrinterName);
  EXPECT_EQ(Twl_Tb_Drv_CreateDriverInfo(nullptr, 6), nullptr);
  // An empty name would open the print server, which has no driver.
  EXPECT_EQ(Twl_Tb_Drv_CreateDriverInfo("", 6), nullptr);
}

TEST_F(SpoolerInformation, TheDriverDataFilePathIsCopiedOnlyWhole) {
  const std::string path = kDataFilePath;
  char buffer[260];
  ASSERT_EQ(Twl_Tb_Drv_GetDriverDataFile(kPrinterName, buffer, sizeof buffer), 1);
  EXPECT_EQ(buffer, path);
  // Filling the buffer with 'x' removes the earlier result and its terminator, so the next
  // comparison passes only if this call writes both.
  std::memset(buffer, 'x', sizeof buffer);
  // The exact fit: 55 characters and the terminator in 56 bytes.
  ASSERT_EQ(Twl_Tb_Drv_GetDriverDataFile2(printer_.get(), buffer, static_cast<int>(path.size() + 1)), 1);
  EXPECT_EQ(buffer, path);

  // One byte short: a cut path would name another file, so it is no success.
  std::memset(buffer, 'x', sizeof buffer);
  // Cleared first, so that the code read afterwards must come from this call and not from an
  // earlier failure.
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Tb_Drv_GetDriverDataFile2(printer_.get(), buffer, static_cast<int>(path.size())), 0);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInsufficientBuffer);
  // With 55 bytes the buffer receives 54 characters, ending in ".gp", and a terminator. The text
  // is changed even though the call returns 0, so callers must go by the return value and not by
  // the buffer.
  EXPECT_EQ(buffer, path.substr(0, path.size() - 1));

  EXPECT_EQ(Twl_Tb_Drv_GetDriverDataFile2(nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(Twl_Tb_Drv_GetDriverDataFile2(printer_.get(), nullptr, sizeof buffer), 0);
  EXPECT_EQ(Twl_Tb_Drv_GetDriverDataFile2(printer_.get(), buffer, 0), 0);
  EXPECT_EQ(Twl_Tb_Drv_GetDriverDataFile("No Such Printer", buffer, sizeof buffer), 0);
}

TEST_F(SpoolerInformation, PrinterInformationBlocksByNameAndHandle) {
  void* info = Twl_Tb_Prt_CreatePrinterInfo(kPrinterName, 2);
  ASSERT_NE(info, nullptr);
  const auto* info2 = static_cast<const spooler::PrinterInfo2*>(info);
  EXPECT_STREQ(info2->printer_name, kPrinterName);
  EXPECT_STREQ(info2->driver_name, kDriverName);
  EXPECT_STREQ(info2->port_name, spooler::testing::kPort);
  Twl_Tb_Prt_DestroyPrinterInfo(info);
  Twl_Tb_Prt_DestroyPrinterInfo(nullptr);

  // Null comes back for a missing handle, for level 3 and for an unknown name alike, so callers
  // must test the pointer before casting it.
  EXPECT_EQ(Twl_Tb_Prt_CreatePrinterInfo2(nullptr, 2), nullptr);
  EXPECT_EQ(Twl_Tb_Prt_CreatePrinterInfo2(printer_.get(), 3), nullptr);
  EXPECT_EQ(Twl_Tb_Prt_CreatePrinterInfo("No Such Printer", 2), nullptr);
}

// The save returns 0 both when it works and when the printer does not exist. Reading the block
// back at level 6 is the only proof here that the status was stored.
TEST_F(SpoolerInformation, TheStatusWordIsSetButTheOutcomeNeverReported) {
  const uint32_t status = 0x00000080;
  EXPECT_EQ(Twl_Tb_Prt_SavePrinterInfo(kPrinterName, &status, 0), 0);
  void* info = Twl_Tb_Prt_CreatePrinterInfo2(printer_.get(), 6);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(static_cast<const spooler::PrinterInfo6*>(info)->status, status);
  Twl_Tb_Prt_DestroyPrinterInfo(info);
  EXPECT_EQ(Twl_Tb_Prt_SavePrinterInfo("No Such Printer", &status, 0), 0);
}

TEST_F(SpoolerInformation, TheDriverNameOfAHandleClosesTheHandleOnSuccessOnly) {
  // The test opens a handle of its own because the successful call below closes whatever handle it
  // is given; printer_ must not be passed here.
  spooler::PrinterHandle handle = spooler::OpenPrinter(kPrinterName, spooler::PrinterAccess::kUse);
  ASSERT_NE(handle, nullptr);
  const std::string name = kDriverName;

  // Failures leave the handle open for the caller to close.
  platform::SetLastError(0);
  // A null buffer reports the same code as a handle that is not open, so that code alone does not
  // tell the two apart.
  EXPECT_EQ(Twl_Tb_Prt_GetPrinterNameFromHandle(handle, nullptr, 64), 0);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorCantOpen);
  char short_buffer[8];
  // Unlike the data file path, a name that does not fit leaves an empty string and no cut text.
  EXPECT_EQ(Twl_Tb_Prt_GetPrinterNameFromHandle(handle, short_buffer, sizeof short_buffer), 0);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInsufficientBuffer);
  EXPECT_STREQ(short_buffer, "");

  char buffer[64];
  // Success returns the bytes used, terminator included, and not a plain 1.
  ASSERT_EQ(Twl_Tb_Prt_GetPrinterNameFromHandle(handle, buffer, sizeof buffer), static_cast<int>(name.size() + 1));
  EXPECT_EQ(buffer, name);
  // Closed by the call: a second close finds no such handle.
  EXPECT_FALSE(spooler::ClosePrinter(handle));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);

  // A handle that is not open is no information.
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Tb_Prt_GetPrinterNameFromHandle(handle, buffer, sizeof buffer), 0);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorCantOpen);
  EXPECT_EQ(Twl_Tb_Prt_GetPrinterNameFromHandle(nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorCantOpen);
}

TEST_F(SpoolerInformation, TheQueueIsCountedTestedAndPurged) {
  EXPECT_EQ(Twl_Tb_Spl_GetSpoolerJobCount(kPrinterName), 0);
  EXPECT_EQ(Twl_Tb_Spl_IsSpoolerEmpty(kPrinterName), 1);
  SpoolJob("first");
  SpoolJob("second");
  SpoolJob("third");
  EXPECT_EQ(Twl_Tb_Spl_GetSpoolerJobCount(kPrinterName), 3);
  EXPECT_EQ(Twl_Tb_Spl_IsSpoolerEmpty(kPrinterName), 0);

  EXPECT_EQ(Twl_Tb_Spl_ClearSpooler(kPrinterName), 1);
  EXPECT_EQ(Twl_Tb_Spl_GetSpoolerJobCount(kPrinterName), 0);
  EXPECT_EQ(Twl_Tb_Spl_IsSpoolerEmpty(kPrinterName), 1);
  EXPECT_EQ(Twl_Tb_Spl_ClearSpooler(kPrinterName), 1);  // nothing left to purge is no failure
}

// The count has its own failure value, -1, but the emptiness test answers 0 for an unknown printer
// just as for a queue with jobs. Only the count separates the two.
TEST_F(SpoolerInformation, AnUnknownPrinterHasNoQueue) {
  EXPECT_EQ(Twl_Tb_Spl_GetSpoolerJobCount("No Such Printer"), -1);
  EXPECT_EQ(Twl_Tb_Spl_IsSpoolerEmpty("No Such Printer"), 0);
  EXPECT_EQ(Twl_Tb_Spl_ClearSpooler("No Such Printer"), 0);
  EXPECT_EQ(Twl_Tb_Spl_GetSpoolerJobCount(nullptr), -1);
  EXPECT_EQ(Twl_Tb_Spl_IsSpoolerEmpty(nullptr), 0);
  EXPECT_EQ(Twl_Tb_Spl_ClearSpooler(nullptr), 0);
}

// Another user of the machine counts the queue but may not purge it.
TEST_F(SpoolerInformation, AUserWhoMayNotAdministerThePrinterPurgesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  SpoolJob("root's ticket");
  // Opens up the files so that their modes do not keep the child from the queue. The iterator
  // visits what lies below the root but not the root itself, hence the separate call after the
  // loop.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
  }
  std::filesystem::permissions(root_.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);

  constexpr uint32_t kNobody = 65534;
  // Expectations failing in another process would not reach this one, so the child returns its
  // findings as bits. A purge that wrongly worked would give 1 + 2 + 4 = 7; 100 stands apart as a
  // failed change of user.
  platform::ipc::testing::ChildProcess child([] {
    if (!platform::ipc::testing::BecomeUser(kNobody, kNobody, {kNobody})) return 100;
    int failures = 0;
    if (Twl_Tb_Spl_ClearSpooler(kPrinterName) != 0) failures |= 1;
    if (Twl_Tb_Spl_GetSpoolerJobCount(kPrinterName) != 1) failures |= 2;
    if (Twl_Tb_Spl_IsSpoolerEmpty(kPrinterName) != 0) failures |= 4;
    return failures;
  });
  EXPECT_EQ(child.Join(), 0);
  // Counted again from the parent, so the surviving job does not rest on the child's view alone.
  EXPECT_EQ(Twl_Tb_Spl_GetSpoolerJobCount(kPrinterName), 1);
}

}  // namespace
}  // namespace twl::tb::testing
