/*
 * Checks the installing, describing, replacing and deleting of printer drivers, and of the
 * monitors they name. The objects depend on each other in a fixed order: a monitor needs its
 * module file, a driver needs its files and its monitor, and a printer needs its driver. Deleting
 * runs the other way, and is refused while something still depends on the object. Tests place
 * small files in the machine root, install from them, and read the result back through a printer
 * handle at several information levels.
 */
#include "platform/spooler/drivers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/core/windows_path.h"
#include "platform/spooler/errors.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace platform::spooler {
namespace {

using testing::kDataFile;
using testing::kDriverName;
using testing::kPrinterName;
using testing::QueryBlock;

// Splits a list of strings that each end in a zero, with an empty string as the end mark: "a",
// zero, "b", zero, zero gives a and b. The step is the length plus one to get past the terminator.
// An empty list gives an empty vector, and a null pointer is not allowed.
std::vector<std::string> ListTexts(const char* list) {
  std::vector<std::string> texts;
  for (const char* text = list; *text; text += std::strlen(text) + 1) texts.emplace_back(text);
  return texts;
}

class DriversTest : public testing::SpoolerTest {
 protected:
  // The content does not matter to these tests; what counts is that a regular file of that name
  // exists in the system folder.
  void PutSystemFile(const std::string& name) {
    std::ofstream(MachineFolderPath(MachineFolder::kSystem32) / name) << "module";
  }

  // Needs the test printer to exist, as the driver is found through it. The block holds a
  // structure whose strings are reached by pointers, so tests check its size before casting and
  // keep the vector alive while they read.
  std::vector<uint8_t> DriverInfo(uint32_t level) {
    ScopedPrinter printer(kPrinterName, PrinterAccess::kUse);
    return QueryBlock([&](uint8_t* buffer, uint32_t size, uint32_t* needed) {
      return GetPrinterDriver(printer.get(), nullptr, level, buffer, size, needed);
    });
  }
};

TEST_F(DriversTest, Level6NamesTheFilesInTheDriverDirectoryTheMonitorAndThePackage) {
  // The module file has to be there before the monitor is added, and the monitor before the driver
  // that names it; either step fails in the other order.
  PutSystemFile("Twl_PrintMon_x64.dll");
  ASSERT_TRUE(AddMonitor(nullptr, nullptr, "Quarnholt Trevalo Print Monitor", "Twl_PrintMon_x64.dll"));
  // Installing checks that the driver's files are already in the driver directory and does not
  // bring them there, so each file named below is put in place first.
  for (const char* file : {"Twl_M37_x64.dll", "Twl_UserInterface_x64.dll", "Twl_Tb_x64.dll", "Twl_M37_x64.dat"}) {
    PutDriverFile(file);
  }
  PutDriverFile(kDataFile, testing::kModelData);
  DriverInfo6 in{};
  // Everything not set stays zero or null, including the version and the environment. The answer
  // below still reports version 3 and "Windows x64", so the spooler fills those in itself.
  in.name = kDriverName;
  in.driver_path = "Twl_M37_x64.dll";
  // A path is reduced to its file name, wherever it pointed.
  in.data_file = "D:\\media\\..\\x\\Twl_M37_x64.gpd";
  in.config_file = "Twl_UserInterface_x64.dll";
  // The literal writes a zero after each name, and the compiler's own terminator adds the one that
  // ends the list.
  in.dependent_files = "Twl_Tb_x64.dll\0Twl_M37_x64.dat\0";
  in.monitor_name = "Quarnholt Trevalo Print Monitor";
  in.default_datatype = "RAW";
  in.previous_names = "Quarnholt M-37\0";
  in.driver_date = 1546300800;
  in.driver_version = 0x0008000200040000;
  in.manufacturer = "Quarnholt";
  in.provider = "Quarnholt";
  in.hardware_id = "trevalo_m37";
  ASSERT_TRUE(AddPrinterDriver(nullptr, 6, &in)) << GetLastError();
  AddTestPrinter();

  const std::vector<uint8_t> block = DriverInfo(6);
  ASSERT_GE(block.size(), sizeof(DriverInfo6));
  const auto& info = *reinterpret_cast<const DriverInfo6*>(block.data());
  EXPECT_EQ(info.version, kDriverVersion3);
  EXPECT_STREQ(info.name, kDriverName);
  EXPECT_STREQ(info.environment, "Windows x64");
  // The folders given with the data file, "D:\media\..\x", are gone; only its last component was
  // kept and joined to the driver directory.
  EXPECT_STREQ(info.data_file, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_M37_x64.gpd");
  EXPECT_STREQ(info.driver_path, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_M37_x64.dll");
  EXPECT_STREQ(info.config_file, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_UserInterface_x64.dll");
  // Each dependent file gets the full directory too, in the order given. The previous names
  // further down are no files and come back unchanged.
  EXPECT_EQ(ListTexts(info.dependent_files),
            (std::vector<std::string>{"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_Tb_x64.dll",
                                      "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_M37_x64.dat"}));
  EXPECT_STREQ(info.monitor_name, "Quarnholt Trevalo Print Monitor");
  EXPECT_STREQ(info.default_datatype, "RAW");
  EXPECT_EQ(ListTexts(info.previous_names), std::vector<std::string>{"Quarnholt M-37"});
  EXPECT_EQ(info.driver_date, 1546300800u);
  EXPECT_EQ(info.driver_version, 0x0008000200040000u);
  EXPECT_STREQ(info.manufacturer, "Quarnholt");
  EXPECT_STREQ(info.hardware_id, "trevalo_m37");
  // The path the modules get leads to the file on this machine.
  const std::optional<std::filesystem::path> data = WindowsPathToMachinePath(info.data_file);
  // Checked before it is dereferenced: the translation from a Windows path gives an empty optional
  // when it fails.
  ASSERT_TRUE(data);
  EXPECT_TRUE(std::filesystem::is_regular_file(*data));

  // The lower levels describe the same installed driver, although it was added at level 6.
  const std::vector<uint8_t> level2 = DriverInfo(2);
  ASSERT_GE(level2.size(), sizeof(DriverInfo2));
  EXPECT_STREQ(reinterpret_cast<const DriverInfo2*>(level2.data())->data_file, info.data_file);
  const std::vector<uint8_t> level1 = DriverInfo(1);
  ASSERT_GE(level1.size(), sizeof(DriverInfo1));
  EXPECT_STREQ(reinterpret_cast<const DriverInfo1*>(level1.data())->name, kDriverName);

  ScopedPrinter printer(kPrinterName, PrinterAccess::kUse);
  uint32_t needed = 0;
  // Level and environment are refused even with no buffer, so the caller gets the real reason and
  // not a request for more room.
  EXPECT_FALSE(GetPrinterDriver(printer.get(), nullptr, 4, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), kErrorInvalidLevel);
  EXPECT_FALSE(GetPrinterDriver(printer.get(), "Windows NT x86", 6, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), kErrorInvalidEnvironment);
}

TEST_F(DriversTest, AddingADriverNeedsItsFilesInPlaceAndAKnownMonitor) {
  // Only these two files exist, so a row below fails for the one thing that is wrong in it.
  PutDriverFile("Twl_M37_x64.dll");
  PutDriverFile(kDataFile, testing::kModelData);
  // One faulty request and the error it must give. A data file of ".." counts as a file that is
  // not found, while an empty one is an invalid parameter, since nothing was named at all.
  struct Case {
    const char* name;
    const char* environment;
    const char* data_file;
    const char* monitor;
    uint32_t level;
    uint32_t error;
  } const cases[] = {
      {kDriverName, nullptr, "Missing.gpd", nullptr, 3, kErrorFileNotFound},
      {kDriverName, nullptr, "..", nullptr, 3, kErrorFileNotFound},
      {kDriverName, nullptr, kDataFile, "No Such Monitor", 3, kErrorUnknownPrintMonitor},
      {kDriverName, nullptr, "", nullptr, 3, kErrorInvalidParameter},
      {"", nullptr, kDataFile, nullptr, 3, kErrorInvalidParameter},
      {"Bad\\Name", nullptr, kDataFile, nullptr, 3, kErrorInvalidParameter},
      {kDriverName, "Windows IA64", kDataFile, nullptr, 3, kErrorInvalidEnvironment},
      {kDriverName, nullptr, kDataFile, nullptr, 4, kErrorInvalidLevel},
  };
  for (const Case& c : cases) {
    // Made anew for each row, so no field of an earlier request carries over.
    DriverInfo3 info{};
    info.name = c.name;
    info.environment = c.environment;
    info.driver_path = "Twl_M37_x64.dll";
    info.data_file = c.data_file;
    info.monitor_name = c.monitor;
    // The structure passed is the level 3 one in every row, also in the row that claims level 4,
    // where the level alone has to cause the refusal.
    EXPECT_FALSE(AddPrinterDriver(nullptr, c.level, &info)) << c.name << " " << c.data_file;
    EXPECT_EQ(GetLastError(), c.error) << c.name << " " << c.data_file;
  }
  // Adding a printer serves as the probe: it would find the driver if one of the refused requests
  // had installed it after all.
  PrinterInfo2 printer{};
  printer.printer_name = "P";
  printer.port_name = "COM1:";
  printer.driver_name = kDriverName;
  EXPECT_EQ(AddPrinter(nullptr, 2, &printer), nullptr);
  EXPECT_EQ(GetLastError(), kErrorUnknownPrinterDriver);  // none of them got installed
}

TEST_F(DriversTest, ADriverInUseStaysAndAReplacedOneKeepsNothingOld) {
  InstallDriver(kDriverName);
  AddTestPrinter();
  // The printer added above holds the driver. The next call shows that a name never installed gets
  // a different error.
  EXPECT_FALSE(DeletePrinterDriver(nullptr, nullptr, kDriverName));
  EXPECT_EQ(GetLastError(), kErrorPrinterDriverInUse);
  EXPECT_FALSE(DeletePrinterDriver(nullptr, nullptr, "Quarnholt M-24"));
  EXPECT_EQ(GetLastError(), kErrorUnknownPrinterDriver);

  // Installing again replaces: the configuration file named before is gone.
  DriverInfo2 plain{};
  // No configuration or dependent files are given this time. The driver is in use by the printer,
  // which prevents deleting it but not replacing it.
  plain.name = kDriverName;
  plain.driver_path = "Twl_M37_x64.dll";
  plain.data_file = kDataFile;
  ASSERT_TRUE(AddPrinterDriver(nullptr, 2, &plain));
  const std::vector<uint8_t> block = DriverInfo(3);
  ASSERT_GE(block.size(), sizeof(DriverInfo3));
  // What a driver does not have is reported as an empty string, not as null, so it can be read
  // without a check.
  EXPECT_STREQ(reinterpret_cast<const DriverInfo3*>(block.data())->config_file, "");
  EXPECT_STREQ(reinterpret_cast<const DriverInfo3*>(block.data())->dependent_files, "");

  ScopedPrinter printer(kPrinterName, PrinterAccess::kFull);
  // Deleting the printer frees its driver at once, even though this handle to it is still open.
  ASSERT_TRUE(DeletePrinter(printer.get()));
  EXPECT_TRUE(DeletePrinterDriver(nullptr, "Windows x64", kDriverName));
  // The files stay for whoever installs the driver again.
  EXPECT_TRUE(std::filesystem::exists(MachineFolderPath(MachineFolder::kPrinterDrivers) / kDataFile));
}

TEST_F(DriversTest, TheDriverDirectoryIsTheEnvironmentsFolderOfTheMachineRoot) {
  std::vector<char> buffer;
  uint32_t needed = 0;
  // The usual two steps: a call without a buffer fails but reports the size, and a second call
  // with that much room succeeds.
  EXPECT_FALSE(GetPrinterDriverDirectory(nullptr, nullptr, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), kErrorInsufficientBuffer);
  buffer.resize(needed);
  // One byte short must fail. The call writes needed again, and the next line counts on it still
  // being the full size.
  EXPECT_FALSE(GetPrinterDriverDirectory(nullptr, nullptr, 1, buffer.data(), needed - 1, &needed));
  ASSERT_TRUE(GetPrinterDriverDirectory(nullptr, nullptr, 1, buffer.data(), needed, &needed));
  EXPECT_STREQ(buffer.data(), "C:\\Windows\\System32\\spool\\drivers\\x64");
  // The size includes the terminating zero.
  EXPECT_EQ(needed, std::strlen(buffer.data()) + 1);
  // The answer stops at the environment's folder; the driver files themselves lie one level
  // deeper, in the folder "3".
  const auto version3 = WindowsPathToMachinePath(std::string(buffer.data()) + "\\3");
  ASSERT_TRUE(version3);
  EXPECT_TRUE(std::filesystem::equivalent(*version3, MachineFolderPath(MachineFolder::kPrinterDrivers)));

  EXPECT_FALSE(GetPrinterDriverDirectory(nullptr, nullptr, 2, buffer.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), kErrorInvalidLevel);
  // Naming another machine is refused; a null server name means this one.
  EXPECT_FALSE(GetPrinterDriverDirectory("\\\\server", nullptr, 1, buffer.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), kErrorInvalidName);
}

TEST_F(DriversTest, MonitorsNameAModuleOfTheSystemFolder) {
  PutSystemFile("Twl_PrintMon_x64.dll");
  // A plain name that matches no file gets "not found", whereas the names in the loop are refused
  // for their form before any file matters.
  EXPECT_FALSE(AddMonitor(nullptr, nullptr, "M", "Missing.dll"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  // Four ways to name something other than a module of the system folder: through the parent
  // folder, by an absolute path, relative to a drive, and with nothing at all. The first and third
  // refer to a file that does exist, yet are refused.
  for (const char* module : {"..\\Twl_PrintMon_x64.dll", "/etc/passwd", "C:Twl_PrintMon_x64.dll", ""}) {
    EXPECT_FALSE(AddMonitor(nullptr, nullptr, "M", module)) << module;
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter) << module;
  }
  // The file was written with different capitals, so finding it takes a search without regard to
  // case.
  ASSERT_TRUE(AddMonitor(nullptr, nullptr, "Quarnholt Trevalo Print Monitor", "twl_printmon_X64.DLL"));
  EXPECT_FALSE(AddMonitor(nullptr, nullptr, "Quarnholt Trevalo Print Monitor", "Twl_PrintMon_x64.dll"));
  EXPECT_EQ(GetLastError(), kErrorPrintMonitorAlreadyInstalled);

  // Monitor names are matched without regard to case as well. The path is compared by the file it
  // leads to, not by its spelling.
  const std::optional<std::filesystem::path> module = MonitorModulePath("quarnholt trevalo print monitor");
  ASSERT_TRUE(module);
  EXPECT_TRUE(
      std::filesystem::equivalent(*module, MachineFolderPath(MachineFolder::kSystem32) / "Twl_PrintMon_x64.dll"));
  EXPECT_FALSE(MonitorModulePath("Unknown"));
  EXPECT_EQ(GetLastError(), kErrorUnknownPrintMonitor);

  // The driver now names the monitor, which blocks deleting it until the driver is gone.
  InstallDriver(kDriverName, "Quarnholt Trevalo Print Monitor");
  EXPECT_FALSE(DeleteMonitor(nullptr, nullptr, "Quarnholt Trevalo Print Monitor"));
  EXPECT_EQ(GetLastError(), kErrorPrintMonitorInUse);
  ASSERT_TRUE(DeletePrinterDriver(nullptr, nullptr, kDriverName));
  EXPECT_TRUE(DeleteMonitor(nullptr, nullptr, "Quarnholt Trevalo Print Monitor"));
  // A second delete finds nothing, which shows that the first one really removed the entry.
  EXPECT_FALSE(DeleteMonitor(nullptr, nullptr, "Quarnholt Trevalo Print Monitor"));
  EXPECT_EQ(GetLastError(), kErrorUnknownPrintMonitor);
}

}  // namespace
}  // namespace platform::spooler
