// Installing, uninstalling and deleting driver packages in a fresh machine
// root: what lands where, what the spooler knows afterwards, and what each
// failure leaves behind (nothing, or exactly what the call says).
#include "platform/install/driver_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/install/file_operations.h"
#include "platform/portmon/port_table.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/errors.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/printers.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::install {
namespace {
namespace fs = std::filesystem;
namespace spl = platform::spooler;

// A file that cannot be opened reads as empty text. Comparing an installed file with its source
// still shows that it exists, because no package file is empty.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content. The stream closes on return, so the text can be read by the next
// statement; the folder must exist already.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// One call of the package log, kept with its arguments.
struct Event {
  PackageEvent kind;
  uint32_t error;
  std::string text;
};

// Collects the events of the calls it is handed to.
struct EventList {
  std::vector<Event> events;
  // The returned function holds a pointer to this list, so the list must stay where it is until
  // the call that logs has ended.
  PackageLog log() {
    return [this](PackageEvent kind, uint32_t error, const std::string& text) {
      events.push_back({kind, error, text});
    };
  }
  size_t Count(PackageEvent kind) const {
    size_t count = 0;
    // The comparison adds 1 or 0.
    for (const Event& event : events) count += event.kind == kind;
    return count;
  }
  // Kind and words must meet in the same event; a warning with the right words does not count as
  // an error.
  bool Mentions(PackageEvent kind, const std::string& words) const {
    for (const Event& event : events) {
      if (event.kind == kind && event.text.find(words) != std::string::npos) return true;
    }
    return false;
  }
};

// One package in a folder of its own: the INF and its files.
class PackageFolder {
 public:
  // Writes the whole package to disk at once. `extra_version_line` goes in at the end of [Version]
  // and must bring its own line break. `model` needs at least one character: PreviousNames drops
  // the first, so "M37" gives "Quarnholt M-37".
  PackageFolder(const fs::path& folder, const std::string& model, const std::string& extra_version_line = "")
      : folder_(folder), model_(model) {
    fs::create_directories(folder_);
    inf_ =
        "[Version]\n"
        "Signature = \"$Trevalo Driver Package$\"\n"
        "Class = Printer\n"
        "Provider = Quarnholt\n"
        "DriverVer = 07/02/2018,8.2.4.0\n"
        "Architecture = x64\n" +
        extra_version_line +
        "[Driver]\n"
        "Name = Quarnholt Trevalo " +
        model +
        "\n"
        "DriverFile = Twl_UniDrv_x64.dll\n"
        "ConfigFile = Twl_UserInterface_x64.dll\n"
        "DataFile = Twl_" +
        model +
        "_x64.gpd\n"
        "Monitor = Quarnholt Trevalo Print Monitor, Twl_PrintMon_x64.dll\n"
        "PreviousNames = Quarnholt M-" +
        model.substr(1) +
        "\n"
        "[DriverFiles]\n"
        "Twl_" +
        model +
        "_x64.gpd\n"
        "Twl_" +
        model +
        ".dat\n"
        "Twl_UniDrv_x64.dll\n"
        "Twl_UserInterface_x64.dll\n"
        "[SystemFiles]\n"
        "Twl_PrintMon_x64.dll\n"
        "Twl_Tb_x64.dll\n"
        "[Forms]\n" +
        model + ": 80mm x 3000mm = 80000, 3000000\n";
    WriteText(inf_path(), inf_);
    // Each file's text names the file and the model, so even files both models carry, such as
    // Twl_UniDrv_x64.dll, differ between the two packages.
    for (const std::string& file : files()) WriteText(folder_ / file, file + " of " + model + " release 2");
    // Overwrites the text the loop gave this file with real model data. It must come after the
    // loop. The form has the name used in the INF, but the size is in tenths of a millimetre here:
    // 80 mm is 800, against 80000 in the INF.
    WriteText(folder_ / ("Twl_" + model + "_x64.gpd"),
              "model-data 1\nbin 15 \"" + model + " DEFAULT\"\npaper 256 \"" + model + ": 80mm x 3000mm\" 800 30000\n");
  }

  std::string inf_path() const { return (folder_ / ("Quarnholt-Trevalo-" + model_ + ".x64.inf")).string(); }
  // Must agree with the [DriverFiles] section written by the constructor, as system_files() must
  // with [SystemFiles]; the tests compare the machine's folders against these lists.
  std::vector<std::string> driver_files() const {
    return {"Twl_" + model_ + "_x64.gpd", "Twl_" + model_ + ".dat", "Twl_UniDrv_x64.dll", "Twl_UserInterface_x64.dll"};
  }
  std::vector<std::string> system_files() const { return {"Twl_PrintMon_x64.dll", "Twl_Tb_x64.dll"}; }
  std::vector<std::string> files() const {
    auto all = driver_files();
    for (const auto& file : system_files()) all.push_back(file);
    return all;
  }
  const fs::path& folder() const { return folder_; }
  std::string driver_name() const { return "Quarnholt Trevalo " + model_; }
  const std::string& inf_text() const { return inf_; }

 private:
  fs::path folder_;
  std::string model_;
  std::string inf_;
};

// One machine root, one M37 package ready to install and one event list for each test. The helpers
// wrap the store's calls so that their events land in `events_`, which a test clears when it wants
// to count just the next call.
class DriverStoreTest : public ::testing::Test {
 protected:
  fs::path DriverFolder() const { return MachineFolderPath(MachineFolder::kPrinterDrivers); }
  fs::path SystemFolder() const { return MachineFolderPath(MachineFolder::kSystem32); }
  fs::path InfFolder() const { return MachineFolderPath(MachineFolder::kInf); }

  // Hands over a record even when `application` is empty, and asks for no reboot answer.
  uint32_t Install(const PackageFolder& package, uint32_t flags, const std::string& application = "") {
    InstallerRecord installer{application, "Trevalo Driver Package", "Trevalo Driver Package", "QUARNHOLT"};
    return InstallDriverPackage(package.inf_path(), flags, &installer, nullptr, events_.log());
  }
  // Unlike Install, passes no record at all when `application` is empty, so the uninstall is not
  // made in the name of an application.
  uint32_t Uninstall(const PackageFolder& package, uint32_t flags, const std::string& application = "",
                     bool* need_reboot = nullptr) {
    InstallerRecord installer{application, "", "", ""};
    return UninstallDriverPackage(package.inf_path(), flags, application.empty() ? nullptr : &installer, need_reboot,
                                  events_.log());
  }

  // Looks for the driver's registry key directly, without going through the spooler.
  bool DriverInstalled(const std::string& name) const {
    return static_cast<bool>(registry::Key::Open(
        registry::Hive::kLocalMachine,
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\" + name));
  }

  std::vector<std::string> FormNames() const {
    spl::ScopedPrinter server(nullptr, spl::PrinterAccess::kUse);
    uint32_t needed = 0, returned = 0;
    // The first call has no buffer and just reports the size needed; the second fills a buffer of
    // that size. A size of zero means there are no forms.
    spl::EnumForms(server.get(), 1, nullptr, 0, &needed, &returned);
    std::vector<uint8_t> buffer(needed);
    std::vector<std::string> names;
    if (needed && spl::EnumForms(server.get(), 1, buffer.data(), needed, &needed, &returned)) {
      const auto* forms = reinterpret_cast<const spl::FormInfo1*>(buffer.data());
      // The names point into `buffer`, so they are copied into strings before it goes out of
      // scope.
      for (uint32_t i = 0; i < returned; ++i) names.push_back(forms[i].name);
    }
    return names;
  }

  // A printer on a port of the machine, using the driver.
  spl::ScopedPrinter AddPrinter(const std::string& name, const std::string& driver) {
    // Points the port at a socket path inside the machine root, so no real device is involved.
    portmon::SetPortTransport("COM1:", "sim:" + (root_.path() / "printer.sock").string());
    // Fields not set below are null or zero. The strings are borrowed from the arguments, which
    // outlive the AddPrinter call.
    spl::PrinterInfo2 info{};
    info.printer_name = name.c_str();
    info.driver_name = driver.c_str();
    info.port_name = "COM1:";
    return spl::ScopedPrinter(spl::AddPrinter(nullptr, 2, &info));
  }

  // Must stay the first member: `m37_` builds its folder from root_.path(), and members are
  // destroyed in reverse order, so the root goes last.
  platform::testing::ScopedMachineRoot root_;
  PackageFolder m37_{root_.path() / "package-m37", "M37"};
  EventList events_;
};

// Follows one install through all the places it touches: the driver and system folders, the INF
// folder, the spooler's driver, monitor and forms, and the driver store with its application.
TEST_F(DriverStoreTest, InstallPutsEveryFileInPlaceAndRegistersWhatThePackageDeclares) {
  ASSERT_EQ(Install(m37_, kPackageRepair | kPackageForce | kPackageLegacyMode, "{APP-1}"), 0u);
  EXPECT_EQ(events_.Count(PackageEvent::kError), 0u);
  // Success is the closing event, logged after everything else.
  EXPECT_EQ(events_.events.back().kind, PackageEvent::kSuccess);

  for (const std::string& file : m37_.driver_files()) {
    EXPECT_EQ(ReadText(DriverFolder() / file), ReadText(m37_.folder() / file)) << file;
  }
  for (const std::string& file : m37_.system_files()) {
    EXPECT_EQ(ReadText(SystemFolder() / file), ReadText(m37_.folder() / file)) << file;
  }
  // The first package in a fresh root is published as oem0.inf, with the text of the INF
  // unchanged.
  EXPECT_EQ(ReadText(InfFolder() / "oem0.inf"), m37_.inf_text());
  EXPECT_TRUE(fs::exists(InfFolder() / "oem0.pnf"));

  // The spooler's view of the driver, through a printer that uses it.
  const spl::ScopedPrinter printer = AddPrinter("M37 Lobby", m37_.driver_name());
  ASSERT_TRUE(printer);
  uint32_t needed = 0;
  // Asks for the size alone; the call after it, with a buffer, is the one whose success counts.
  spl::GetPrinterDriver(printer.get(), nullptr, 3, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  ASSERT_TRUE(spl::GetPrinterDriver(printer.get(), nullptr, 3, buffer.data(), needed, &needed));
  const auto* driver = reinterpret_cast<const spl::DriverInfo3*>(buffer.data());
  EXPECT_STREQ(driver->monitor_name, "Quarnholt Trevalo Print Monitor");
  // The spooler may give a full path, so just the file name is looked for.
  EXPECT_NE(std::string(driver->driver_path).find("Twl_UniDrv_x64.dll"), std::string::npos);
  EXPECT_NE(std::string(driver->config_file).find("Twl_UserInterface_x64.dll"), std::string::npos);
  EXPECT_NE(std::string(driver->data_file).find("Twl_M37_x64.gpd"), std::string::npos);
  // The string ends at the field's first NUL. That is enough, as Twl_M37.dat is the one file of
  // [DriverFiles] that is not the driver, configuration or data file.
  EXPECT_NE(std::string(driver->dependent_files).find("Twl_M37.dat"), std::string::npos);
  const auto module = spl::MonitorModulePath("Quarnholt Trevalo Print Monitor");
  ASSERT_TRUE(module);
  EXPECT_EQ(*module, SystemFolder() / "Twl_PrintMon_x64.dll");
  EXPECT_EQ(FormNames(), std::vector<std::string>{"M37: 80mm x 3000mm"});

  const auto store = ListDriverStore();
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(store[0].published_name, "oem0.inf");
  EXPECT_EQ(store[0].driver_name, "Quarnholt Trevalo M37");
  EXPECT_EQ(store[0].applications, std::vector<std::string>{"{APP-1}"});
  // Inside the store the INF keeps its own file name; the oem name is used in the INF folder.
  EXPECT_EQ(ReadText(DriverStoreFolder() / store[0].store_name / "Quarnholt-Trevalo-M37.x64.inf"), m37_.inf_text());
}

// Without legacy mode the files are checked first: one error names the missing file, and the
// registry, the folders and the store stay as they were.
TEST_F(DriverStoreTest, AMissingFileStopsTheInstallBeforeAnythingChangesOutsideLegacyMode) {
  fs::remove(m37_.folder() / "Twl_UniDrv_x64.dll");
  EXPECT_EQ(Install(m37_, kPackageRepair | kPackageForce), kErrorFileNotFound);
  EXPECT_EQ(events_.Count(PackageEvent::kError), 1u);
  EXPECT_TRUE(events_.Mentions(PackageEvent::kError, "Twl_UniDrv_x64.dll"));
  EXPECT_FALSE(DriverInstalled(m37_.driver_name()));
  EXPECT_TRUE(FindFiles(InfFolder(), "*").empty());
  EXPECT_TRUE(FindFiles(DriverFolder(), "*").empty());
  EXPECT_TRUE(ListDriverStore().empty());
}

// An install that fails on its way leaves nothing of the package in the
// store: neither a staged folder nor a published oemN.inf and .pnf, so tries
// do not pile up oem names. A damaged registry is found before anything is
// staged, and its error names the file.
TEST_F(DriverStoreTest, AFailedInstallLeavesNothingInTheStore) {
  // In this order on one machine: a registry already open in the process
  // would not see its file damaged.
  const fs::path registry_file = root_.path() / "registry.db";
  // A folder with the name of the data file, and not an empty one, so no file can be copied over
  // it.
  const fs::path in_the_way = DriverFolder() / "Twl_M37_x64.gpd" / "in-the-way";
  // Each case brings its own damage and repair. The functions capture local variables by reference
  // and must not outlive this test.
  const struct {
    const char* name;
    std::function<void()> damage;
    std::function<void()> mend;
    std::string mentioned;
  } cases[] = {
      {"a damaged registry", [&] { std::ofstream(registry_file, std::ios::trunc) << "not a registry"; },
       [&] { fs::remove(registry_file); }, registry_file.string() + " is damaged"},
      {"a driver file that cannot be copied after publishing", [&] { fs::create_directories(in_the_way); },
       [&] { fs::remove_all(in_the_way.parent_path()); }, "Twl_M37_x64.gpd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    // The second try starts from whatever the first left behind, so a leftover would show as a
    // further entry or a different result.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // A fresh list, so that the second try has to report the error itself.
      events_ = EventList();
      EXPECT_NE(Install(m37_, kPackageRepair | kPackageForce | kPackageLegacyMode), 0u);
      EXPECT_TRUE(events_.Mentions(PackageEvent::kError, c.mentioned));
    }
    EXPECT_TRUE(FindFiles(InfFolder(), "oem*").empty());
    std::error_code ignored;
    // The store folder may not exist yet when the install failed before staging; an empty one is
    // as good.
    EXPECT_TRUE(!fs::exists(DriverStoreFolder()) || fs::is_empty(DriverStoreFolder(), ignored));
    // The next case needs a machine without this damage.
    c.mend();
  }
}

TEST_F(DriverStoreTest, LegacyModeInstallsWithoutTheMissingLibrariesAndMonitor) {
  for (const char* file : {"Twl_UniDrv_x64.dll", "Twl_UserInterface_x64.dll", "Twl_PrintMon_x64.dll"}) {
    fs::remove(m37_.folder() / file);
  }
  ASSERT_EQ(Install(m37_, kPackageLegacyMode), 0u);
  EXPECT_EQ(events_.Count(PackageEvent::kError), 0u);
  EXPECT_EQ(events_.Count(PackageEvent::kWarning), 4u);  // three files, and the driver without its monitor
  const spl::ScopedPrinter printer = AddPrinter("M37 Lobby", m37_.driver_name());
  ASSERT_TRUE(printer);
  uint32_t needed = 0;
  spl::GetPrinterDriver(printer.get(), nullptr, 3, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  ASSERT_TRUE(spl::GetPrinterDriver(printer.get(), nullptr, 3, buffer.data(), needed, &needed));
  const auto* driver = reinterpret_cast<const spl::DriverInfo3*>(buffer.data());
  // No monitor is registered, so the driver names none.
  EXPECT_STREQ(driver->monitor_name, "");
  // Both libraries are missing, so the driver and configuration paths fall back to the data file.
  EXPECT_NE(std::string(driver->driver_path).find("Twl_M37_x64.gpd"), std::string::npos);
  EXPECT_NE(std::string(driver->config_file).find("Twl_M37_x64.gpd"), std::string::npos);
  EXPECT_FALSE(spl::MonitorModulePath("Quarnholt Trevalo Print Monitor"));
}

// The data file is what the missing libraries fall back to, so it has no replacement of its own.
TEST_F(DriverStoreTest, TheDataFileIsNeededEvenInLegacyMode) {
  fs::remove(m37_.folder() / "Twl_M37_x64.gpd");
  EXPECT_EQ(Install(m37_, kPackageLegacyMode), kErrorFileNotFound);
  EXPECT_FALSE(DriverInstalled(m37_.driver_name()));
}

// The changed file tells the two calls apart: an install with no flags succeeds but leaves the
// change, and a repair copies the package's file over it. Neither makes a second store entry or
// another oem name.
TEST_F(DriverStoreTest, RepairInstallsAgainUnderTheSamePublishedName) {
  ASSERT_EQ(Install(m37_, kPackageRepair), 0u);
  WriteText(DriverFolder() / "Twl_M37.dat", "changed by somebody");
  // Without repair an installed package is left as it is.
  ASSERT_EQ(Install(m37_, 0), 0u);
  EXPECT_EQ(ReadText(DriverFolder() / "Twl_M37.dat"), "changed by somebody");
  ASSERT_EQ(Install(m37_, kPackageRepair), 0u);
  EXPECT_EQ(ReadText(DriverFolder() / "Twl_M37.dat"), ReadText(m37_.folder() / "Twl_M37.dat"));
  EXPECT_EQ(ListDriverStore().size(), 1u);
  EXPECT_EQ(FindFiles(InfFolder(), "oem*.inf"), std::vector<std::string>{"oem0.inf"});
}

TEST_F(DriverStoreTest, ReplacingAnotherPackagesDriverNeedsForce) {
  ASSERT_EQ(Install(m37_, 0), 0u);
  // The added line is a mere comment, yet it makes the INF text differ, and that is enough for
  // another package with the same driver name.
  const PackageFolder newer(root_.path() / "newer", "M37", "; a newer release\n");
  // Repair covers a package's own driver; taking over the driver of another one needs force as
  // well.
  EXPECT_EQ(Install(newer, kPackageRepair), spl::kErrorPrinterDriverAlreadyInstalled);
  EXPECT_EQ(Install(newer, kPackageRepair | kPackageForce), 0u);
  // The older package stays published beside the new one, which takes the next free number.
  EXPECT_EQ(FindFiles(InfFolder(), "oem*.inf"), (std::vector<std::string>{"oem0.inf", "oem1.inf"}));
}

// Covers a flag that is not accepted, a relative and an empty path, a missing file, and a device
// that is not present; each gives its own error number and is logged as an error exactly once.
TEST_F(DriverStoreTest, RefusesBadCallsWithOneErrorEvent) {
  struct Case {
    std::string path;
    uint32_t flags;
    uint32_t error;
  } cases[] = {
      {m37_.inf_path(), 0x40, kErrorInvalidFlags},
      {"Quarnholt-Trevalo-M37.x64.inf", 0, kErrorInvalidParameter},
      {"", 0, kErrorInvalidParameter},
      {(root_.path() / "missing.inf").string(), 0, kErrorFileNotFound},
      {m37_.inf_path(), kPackageOnlyIfDevicePresent, kErrorNoSuchDeviceInstance},
  };
  for (const Case& c : cases) {
    events_.events.clear();
    EXPECT_EQ(InstallDriverPackage(c.path, c.flags, nullptr, nullptr, events_.log()), c.error) << c.path;
    EXPECT_EQ(events_.Count(PackageEvent::kError), 1u) << c.path;
  }
  // The INF is well formed, but a.gpd is never written, so the architecture has to be refused
  // before the package's files are looked for.
  WriteText(root_.path() / "x86.inf",
            "[Version]\nSignature=$Trevalo Driver Package$\nClass=Printer\nProvider=Q\n"
            "DriverVer=01/01/2018,1.0.0.0\nArchitecture=x86\n[Driver]\nName=Old\n"
            "DataFile=a.gpd\n[DriverFiles]\na.gpd\n");
  EXPECT_EQ(InstallDriverPackage((root_.path() / "x86.inf").string(), 0, nullptr, nullptr, events_.log()),
            kErrorInstallPlatformUnsupported);
  // The parser's own kErrorInvalidData does not come through: the install reports a syntax error
  // for it.
  WriteText(root_.path() / "broken.inf", "[Version]\nSignature=nothing\n");
  EXPECT_EQ(InstallDriverPackage((root_.path() / "broken.inf").string(), 0, nullptr, nullptr, events_.log()),
            kErrorGeneralSyntax);
  EXPECT_FALSE(DriverInstalled(m37_.driver_name()));
  // Repair is a flag for installing; the uninstall refuses it before it matters that nothing is
  // installed.
  EXPECT_EQ(UninstallDriverPackage(m37_.inf_path(), kPackageRepair, nullptr, nullptr, events_.log()),
            kErrorInvalidFlags);
}

TEST_F(DriverStoreTest, UninstallTakesAwayEverythingTheInstallBrought) {
  ASSERT_EQ(Install(m37_, kPackageRepair | kPackageForce | kPackageLegacyMode), 0u);
  events_.events.clear();
  // Starts as true, so that the false expected below proves that the call wrote its answer.
  bool need_reboot = true;
  ASSERT_EQ(Uninstall(m37_, kPackageForce | kPackageDeleteFiles, "", &need_reboot), 0u);
  EXPECT_FALSE(need_reboot);
  EXPECT_EQ(events_.Count(PackageEvent::kError), 0u);
  EXPECT_FALSE(DriverInstalled(m37_.driver_name()));
  EXPECT_FALSE(spl::MonitorModulePath("Quarnholt Trevalo Print Monitor"));
  EXPECT_TRUE(FindFiles(DriverFolder(), "*").empty());
  EXPECT_TRUE(FindFiles(SystemFolder(), "*").empty());
  EXPECT_TRUE(FindFiles(InfFolder(), "*").empty());
  EXPECT_TRUE(FormNames().empty());
  EXPECT_TRUE(ListDriverStore().empty());
  // The store's folder itself remains, with nothing in it.
  EXPECT_TRUE(fs::is_empty(DriverStoreFolder()));
  // The package's folder is untouched.
  for (const std::string& file : m37_.files()) EXPECT_TRUE(fs::exists(m37_.folder() / file)) << file;
}

// The caller gets an error number, yet the log carries the matter as information and no error, so
// a setup that cleans up twice shows no failure.
TEST_F(DriverStoreTest, APackageNotInTheStoreIsReportedAsInformation) {
  EXPECT_EQ(Uninstall(m37_, kPackageForce | kPackageDeleteFiles), kErrorDriverPackageNotInStore);
  EXPECT_EQ(events_.Count(PackageEvent::kError), 0u);
  EXPECT_TRUE(events_.Mentions(PackageEvent::kInfo, "not in the driver store"));
}

// A printer that uses the driver blocks the plain uninstall, which then changes nothing in the
// store. With force the package leaves the store and the INF folder, while the driver, its files,
// the monitor and the form stay for the printer, and one warning tells of it.
TEST_F(DriverStoreTest, ADriverInUseStaysWithItsFilesUnlessTheUninstallIsForced) {
  ASSERT_EQ(Install(m37_, 0), 0u);
  const spl::ScopedPrinter printer = AddPrinter("M37 Lobby", m37_.driver_name());
  ASSERT_TRUE(printer);
  EXPECT_EQ(Uninstall(m37_, kPackageDeleteFiles), kErrorPrinterDriverInUse);
  EXPECT_EQ(ListDriverStore().size(), 1u);
  events_.events.clear();
  ASSERT_EQ(Uninstall(m37_, kPackageForce | kPackageDeleteFiles), 0u);
  EXPECT_EQ(events_.Count(PackageEvent::kWarning), 1u);
  EXPECT_TRUE(DriverInstalled(m37_.driver_name()));
  EXPECT_TRUE(fs::exists(DriverFolder() / "Twl_M37_x64.gpd"));
  EXPECT_TRUE(fs::exists(SystemFolder() / "Twl_PrintMon_x64.dll"));
  EXPECT_EQ(FormNames(), std::vector<std::string>{"M37: 80mm x 3000mm"});
  EXPECT_TRUE(ListDriverStore().empty());
  EXPECT_TRUE(FindFiles(InfFolder(), "*").empty());
}

// The two packages share both libraries and both system files and differ in their model files.
// Removing the first may take just what the second does not list; the shared files and the monitor
// go with the last package.
TEST_F(DriverStoreTest, FilesAnotherPackageBringsStayUntilItGoesToo) {
  const PackageFolder m24(root_.path() / "package-m24", "M24");
  ASSERT_EQ(Install(m37_, 0), 0u);
  ASSERT_EQ(Install(m24, 0), 0u);
  ASSERT_EQ(Uninstall(m37_, kPackageForce | kPackageDeleteFiles), 0u);
  EXPECT_FALSE(fs::exists(DriverFolder() / "Twl_M37_x64.gpd"));
  EXPECT_TRUE(fs::exists(DriverFolder() / "Twl_M24_x64.gpd"));
  EXPECT_TRUE(fs::exists(DriverFolder() / "Twl_UniDrv_x64.dll"));
  EXPECT_TRUE(fs::exists(SystemFolder() / "Twl_Tb_x64.dll"));
  // The monitor serves the M24 driver still.
  EXPECT_TRUE(fs::exists(SystemFolder() / "Twl_PrintMon_x64.dll"));
  EXPECT_TRUE(spl::MonitorModulePath("Quarnholt Trevalo Print Monitor"));
  ASSERT_EQ(Uninstall(m24, kPackageForce | kPackageDeleteFiles), 0u);
  EXPECT_TRUE(FindFiles(DriverFolder(), "*").empty());
  EXPECT_TRUE(FindFiles(SystemFolder(), "*").empty());
  EXPECT_FALSE(spl::MonitorModulePath("Quarnholt Trevalo Print Monitor"));
}

TEST_F(DriverStoreTest, APackageStaysWhileAnotherApplicationUsesIt) {
  ASSERT_EQ(Install(m37_, 0, "{APP-A}"), 0u);
  // The package is there already, so this call adds the second application to the same store
  // entry.
  ASSERT_EQ(Install(m37_, 0, "{APP-B}"), 0u);
  // Succeeds although the driver stays: it takes {APP-A} off the list, and the package goes once
  // no application is left. Force is left out on purpose of the check, which is about the list of
  // users.
  ASSERT_EQ(Uninstall(m37_, kPackageDeleteFiles, "{APP-A}"), 0u);
  EXPECT_TRUE(DriverInstalled(m37_.driver_name()));
  ASSERT_EQ(ListDriverStore().size(), 1u);
  EXPECT_EQ(ListDriverStore()[0].applications, std::vector<std::string>{"{APP-B}"});
  ASSERT_EQ(Uninstall(m37_, kPackageDeleteFiles, "{APP-B}"), 0u);
  EXPECT_FALSE(DriverInstalled(m37_.driver_name()));
  EXPECT_TRUE(ListDriverStore().empty());
}

TEST_F(DriverStoreTest, AFileInUseIsDeletedAtTheNextStart) {
  ASSERT_EQ(Install(m37_, 0), 0u);
  const fs::path busy = DriverFolder() / "Twl_UserInterface_x64.dll";
  const int fd = ::open(busy.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Linux would let a mapped file be unlinked, so the store has to find out by itself that the
  // file is in use. The mapping and the descriptor are held until after the uninstall.
  void* mapped = ::mmap(nullptr, 4, PROT_READ, MAP_PRIVATE, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  bool need_reboot = false;
  EXPECT_EQ(Uninstall(m37_, kPackageForce | kPackageDeleteFiles, "", &need_reboot), 0u);
  EXPECT_TRUE(need_reboot);
  EXPECT_TRUE(events_.Mentions(PackageEvent::kWarning, "next start"));
  // Moved out of the way, so that a new install of the same name is not deleted at the next start.
  EXPECT_FALSE(fs::exists(busy));
  // The file has been renamed within the same folder, and the list of pending deletes must carry
  // that new name, not the old one.
  const auto aside = FindFiles(DriverFolder(), "Del????.tmp");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(PendingDeletes(), std::vector<fs::path>{DriverFolder() / aside[0]});
  ::munmap(mapped, 4);
  ::close(fd);
  // Does what the next start would do, now that the mapping and the descriptor are gone.
  EXPECT_EQ(CompletePendingDeletes(), 0u);
  EXPECT_TRUE(FindFiles(DriverFolder(), "*").empty());
}

// Removes the package from the store and the INF folder but leaves the driver and its files,
// unlike an uninstall.
TEST_F(DriverStoreTest, DeletingAPublishedPackageLeavesTheInstalledDriver) {
  ASSERT_EQ(Install(m37_, 0), 0u);
  EXPECT_EQ(DeletePublishedDriverPackage("oem7.inf", true, events_.log()), kErrorFileNotFound);
  // Just a bare published name is accepted; one with a folder in it is refused before any file is
  // looked for.
  EXPECT_EQ(DeletePublishedDriverPackage("..\\oem0.inf", true, events_.log()), kErrorInvalidParameter);
  // No printer exists here: the installed driver alone makes the package count as in use.
  EXPECT_EQ(DeletePublishedDriverPackage("oem0.inf", false, events_.log()), kErrorPrinterDriverInUse);
  // Published names compare without regard to case.
  ASSERT_EQ(DeletePublishedDriverPackage("OEM0.INF", true, events_.log()), 0u);
  EXPECT_TRUE(ListDriverStore().empty());
  EXPECT_TRUE(FindFiles(InfFolder(), "*").empty());
  EXPECT_TRUE(DriverInstalled(m37_.driver_name()));
  EXPECT_TRUE(fs::exists(DriverFolder() / "Twl_M37_x64.gpd"));
}

TEST_F(DriverStoreTest, OnlyAdministratorsInstall) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // As a dropped user id cannot be taken back, the attempt runs in a child: it exits with 0 for
  // the expected refusal, 1 for another result and 10 when it could not change its user.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setuid(65534) != 0) ::_exit(10);
    // An empty log is passed because events collected in the child would stay in its own copy of
    // the memory.
    const uint32_t result = InstallDriverPackage(m37_.inf_path(), 0, nullptr, nullptr, {});
    ::_exit(result == kErrorAccessDenied ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The machine root lies on disk and is shared with the child, so the parent can see whether
  // anything was registered.
  EXPECT_FALSE(DriverInstalled(m37_.driver_name()));
}

}  // namespace
}  // namespace platform::install
