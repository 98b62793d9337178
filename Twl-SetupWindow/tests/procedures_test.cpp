// The three procedures against a scripted framework and spooler: the lines
// they log, the packages they hand over and in which order, the error count,
// and which printers, forms and drivers the uninstall takes away.
#include "Twl-SetupWindow/procedures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Twl-SetupWindow/tests/recording_log.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/install/certificate_store.h"
#include "platform/portmon/port_table.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printers.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::setup {
namespace {
namespace fs = std::filesystem;
namespace spl = platform::spooler;
using testing::RecordingLog;

// The framework as the procedures see it: every call recorded, results and
// error events from a script. Function pointers cannot carry state, so the
// script is one object of the test program.
struct FrameworkCall {
  std::string path;
  uint32_t flags;
  // Empty when the installer info or its id is null, and for uninstalls, where the fake ignores
  // the installer argument.
  std::string application_id;
};

// The fakes find this object through the global `script`, so one object serves at a time; the
// fixture sets and clears that pointer. A test fills in the answers before it runs a procedure and
// reads the recorded calls afterwards.
struct ScriptedFramework {
  DifxLogCallback callback = nullptr;
  void* context = nullptr;
  std::vector<FrameworkCall> installs;
  std::vector<FrameworkCall> uninstalls;
  std::map<std::string, uint32_t> results;  // by file name; 0 when absent
  // What FakeUninstall returns, whatever `results` holds for the file. For an uninstall, `results`
  // decides the error events alone.
  uint32_t uninstall_result = 0;
  // Lets one refused package raise several error events, so a test can tell a count of events from
  // a count of failed packages.
  int error_events_per_failure = 1;

  // Looks the package up by its bare file name, so the same name in the program folder and in
  // Driver gets the same result. The events are sent before the call returns: one info event
  // first, then, for a nonzero result, the scripted number of error events.
  uint32_t Answer(const char* path) {
    const auto it = results.find(fs::path(path).filename().string());
    const uint32_t result = it == results.end() ? 0 : it->second;
    if (callback) {
      callback(kDifxLogInfo, 0, "working", context);
      if (result != 0) {
        // The package's result doubles as the error code of the event.
        for (int i = 0; i < error_events_per_failure; ++i) callback(kDifxLogError, result, "refused", context);
      }
    }
    return result;
  }
};
// Null outside a ProceduresTest. The fakes use it unchecked, so they may be called only while a
// fixture object lives.
ScriptedFramework* script = nullptr;

// Copies the path and the id into strings, because the caller's pointers need not outlive the
// call. The last argument is left unwritten.
uint32_t FakeInstall(const char* path, uint32_t flags, const DifxInstallerInfo* installer, int32_t*) {
  script->installs.push_back({path, flags, installer && installer->application_id ? installer->application_id : ""});
  return script->Answer(path);
}
// Answer is called here for its events; its return value is dropped in favour of uninstall_result.
// That lets a test return a code such as "not in store" without an error event going with it.
uint32_t FakeUninstall(const char* path, uint32_t flags, const DifxInstallerInfo*, int32_t*) {
  script->uninstalls.push_back({path, flags, ""});
  script->Answer(path);
  return script->uninstall_result;
}
// Also records the null that takes the callback back, which is how a test sees that the procedure
// withdrew it.
void FakeSetCallback(DifxLogCallback callback, void* context) {
  script->callback = callback;
  script->context = context;
}

// Records the order of stop and start without touching a real service. A nonzero result plays a
// failure.
class ScriptedSpooler final : public SpoolerControl {
 public:
  uint32_t stop_result = 0;
  uint32_t start_result = 0;
  std::vector<std::string> calls;
  uint32_t StopSpooler() override {
    calls.push_back("stop");
    // Sets the last error as well as returning the value, so code that reads either one sees the
    // scripted result. On success this resets the last error to 0.
    platform::SetLastError(stop_result);
    return stop_result;
  }
  uint32_t StartSpooler() override {
    calls.push_back("start");
    platform::SetLastError(start_result);
    return start_result;
  }
};

class ProceduresTest : public ::testing::Test {
 protected:
  // The members are complete before this body runs, so root_ already names a fresh machine root.
  // Both package folders are made empty: a test has no package unless it touches one.
  ProceduresTest() {
    script = &framework_;
    fs::create_directories(ProgramFolder() / "Driver");
    fs::create_directories(ProgramFolder() / "Data");
  }
  ~ProceduresTest() override { script = nullptr; }

  fs::path ProgramFolder() const { return root_.path() / "setup"; }
  SetupContext Context() {
    return SetupContext{ProgramFolder(), {&FakeInstall, &FakeUninstall, &FakeSetCallback}, &spooler_};
  }
  // Creates or overwrites a file but makes no folder, so the folder has to exist first.
  void Touch(const fs::path& path, const std::string& text = "x") { std::ofstream(path, std::ios::binary) << text; }
  std::string Path(const std::string& relative) const { return (ProgramFolder() / relative).string(); }

  // Declared first, so it is built before the other members and destroyed after them.
  platform::testing::ScopedMachineRoot root_;
  ScriptedFramework framework_;
  ScriptedSpooler spooler_;
  RecordingLog log_;
};

TEST_F(ProceduresTest, InstallWithoutPackagesLogsOnlyItsStartAndEnd) {
  InstallDriverPackages(Context(), log_, kModelM24);
  // Text() gives one line per event as event, error and description. The empty middle field means
  // that no error code was logged.
  EXPECT_EQ(log_.Text(),
            "START |  | TREVALO DRIVER PACKAGE INSTALLATION\n"
            "DONE |  | TREVALO DRIVER PACKAGE INSTALLATION\n");
  EXPECT_TRUE(framework_.installs.empty());
  EXPECT_FALSE(log_.failed());
  // The callback is taken back when the procedure ends.
  EXPECT_EQ(framework_.callback, nullptr);
}

// Three of the six files qualify. The program folder comes before Driver, and inside Driver the
// order is by name: "M37-Extra" precedes "M37.x64" because '-' (0x2D) sorts before '.' (0x2E).
TEST_F(ProceduresTest, InstallHandsOverTheModelsX64PackagesOfBothFoldersInOrder) {
  Touch(ProgramFolder() / "Quarnholt-Trevalo-M37.x64.inf");
  Touch(ProgramFolder() / "Driver" / "Quarnholt-Trevalo-M37.x64.inf");
  Touch(ProgramFolder() / "Driver" / "Quarnholt-Trevalo-M37-Extra.x64.inf");
  // This file and the next two must be passed over: another architecture, an ending in upper case,
  // and another model.
  Touch(ProgramFolder() / "Driver" / "Quarnholt-Trevalo-M37.x86.inf");
  Touch(ProgramFolder() / "Driver" / "Quarnholt-Trevalo-M37.X64.inf");
  Touch(ProgramFolder() / "Driver" / "Quarnholt-Trevalo-M24.x64.inf");
  InstallDriverPackages(Context(), log_, kModelM37);
  ASSERT_EQ(framework_.installs.size(), 3u);
  EXPECT_EQ(framework_.installs[0].path, Path("Quarnholt-Trevalo-M37.x64.inf"));
  EXPECT_EQ(framework_.installs[1].path, Path("Driver/Quarnholt-Trevalo-M37-Extra.x64.inf"));
  EXPECT_EQ(framework_.installs[2].path, Path("Driver/Quarnholt-Trevalo-M37.x64.inf"));
  // One run uses one application id for all its packages, so each call is compared with the first.
  for (const FrameworkCall& call : framework_.installs) {
    EXPECT_EQ(call.flags, 0x15u);
    EXPECT_EQ(call.application_id.size(), 38u);
    EXPECT_EQ(call.application_id, framework_.installs[0].application_id);
  }
  EXPECT_EQ(log_.Descriptions("INSTALLED").size(), 3u);
  // The lines name each package as the program's folder holds it; the
  // framework gets where that is.
  EXPECT_TRUE(log_.Has("INSTALLING", "DRIVER \".\\Quarnholt-Trevalo-M37.x64.inf\""));
  EXPECT_TRUE(log_.Has("INSTALLED", "DRIVER \".\\Driver\\Quarnholt-Trevalo-M37-Extra.x64.inf\""));

  // Another run, another application id.
  const std::string first_id = framework_.installs[0].application_id;
  // The recorder is not emptied between the runs: it now holds six calls, and back() is the last
  // of the second run. first_id is a copy because the growing vector may move its elements.
  InstallDriverPackages(Context(), log_, kModelM37);
  EXPECT_NE(framework_.installs.back().application_id, first_id);
}

// "M24b" also begins with the model's name, so both packages are handed over. '.' sorts before
// 'b', which puts the failing package first and shows that the second is still tried.
TEST_F(ProceduresTest, AFailedPackageIsLoggedAndTheNextOneFollows) {
  Touch(ProgramFolder() / "Driver" / "Quarnholt-Trevalo-M24.x64.inf");
  Touch(ProgramFolder() / "Driver" / "Quarnholt-Trevalo-M24b.x64.inf");
  framework_.results["Quarnholt-Trevalo-M24.x64.inf"] = 0xE0000247;
  // One package fails but raises two error events. The ERROR line below says 2, so it counts
  // events and not packages.
  framework_.error_events_per_failure = 2;
  InstallDriverPackages(Context(), log_, kModelM24);
  EXPECT_EQ(framework_.installs.size(), 2u);
  EXPECT_EQ(log_.Text(),
            "START |  | TREVALO DRIVER PACKAGE INSTALLATION\n"
            "INSTALLING |  | DRIVER \".\\Driver\\Quarnholt-Trevalo-M24.x64.inf\"\n"
            "FAILED | 0xe0000247 | DRIVER \".\\Driver\\Quarnholt-Trevalo-M24.x64.inf\"\n"
            "INSTALLING |  | DRIVER \".\\Driver\\Quarnholt-Trevalo-M24b.x64.inf\"\n"
            "INSTALLED |  | DRIVER \".\\Driver\\Quarnholt-Trevalo-M24b.x64.inf\"\n"
            "ERROR |  | 2 ERRORS DURING TREVALO DRIVER PACKAGE INSTALLATION\n"
                "DONE |  | TREVALO DRIVER PACKAGE INSTALLATION\n");
  EXPECT_TRUE(log_.failed());
}

// No INF is touched here, so the certificate comes from the install procedure itself and not from
// a package.
TEST_F(ProceduresTest, InstallTrustsThePackageSignerAndUninstallTakesTheTrustBack) {
  InstallDriverPackages(Context(), log_, kModelM24);
  EXPECT_EQ(platform::install::ListStoreCertificates(platform::install::kTrustedPublisherStore).size(), 1u);
  UninstallDriverPackages(Context(), log_);
  EXPECT_TRUE(platform::install::ListStoreCertificates(platform::install::kTrustedPublisherStore).empty());
}

// M37 has installed files and a published INF, M24 has neither, so M37's package alone may reach
// the framework. Each file has contents of its own, which lets the checks tell which copy ended up
// in place.
TEST_F(ProceduresTest, ReinstallReplacesInstalledFilesAndInstallsOnlyTheModelsFound) {
  const fs::path drivers = platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers);
  const fs::path system = platform::MachineFolderPath(platform::MachineFolder::kSystem32);
  Touch(drivers / "Twl_M37_x64.gpd", "old gpd");
  Touch(drivers / "Twl_M37.dat", "old dat, no replacement carried");
  Touch(system / "Twl_Tb_x64.dll", "old tool box");
  // The same name is carried in Data and in Driver/Data with different contents; the copy from
  // Driver/Data has to win.
  Touch(ProgramFolder() / "Data" / "Twl_M37_x64.gpd", "gpd from Data");
  // The fixture makes Driver and Data but not this folder, and Touch would not create it.
  fs::create_directories(ProgramFolder() / "Driver" / "Data");
  Touch(ProgramFolder() / "Driver" / "Data" / "Twl_M37_x64.gpd", "gpd from Driver\\Data");
  Touch(ProgramFolder() / "Data" / "Twl_Tb_x64.dll", "new tool box");
  Touch(ProgramFolder() / "Data" / "Twl_M24_x64.gpd", "not installed, never copied");
  // The file name says nothing about the model; the driver name stands in the text alone.
  Touch(platform::MachineFolderPath(platform::MachineFolder::kInf) / "oem3.inf", "Name = Quarnholt Trevalo M37\n");
  Touch(platform::MachineFolderPath(platform::MachineFolder::kInf) / "oem3.pnf", "precompiled");
  Touch(ProgramFolder() / "Driver" / "Quarnholt-Trevalo-M37.x64.inf");
  Touch(ProgramFolder() / "Driver" / "Quarnholt-Trevalo-M24.x64.inf");
  std::ofstream(platform::MachineFolderPath(platform::MachineFolder::kConfig) / "system") << "version = 5.1\n";

  ReinstallDriverPackages(Context(), log_);

  // One stop and one start, with the file work between them: the first info line below is the stop
  // and the last is the start.
  EXPECT_EQ(spooler_.calls, (std::vector<std::string>{"stop", "start"}));
  std::ifstream gpd(drivers / "Twl_M37_x64.gpd");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(gpd), {}), "gpd from Driver\\Data");
  std::ifstream tool_box(system / "Twl_Tb_x64.dll");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(tool_box), {}), "new tool box");
  // Removed like the other installed files, and since no folder carries a replacement, it does not
  // come back.
  EXPECT_FALSE(fs::exists(drivers / "Twl_M37.dat"));
  EXPECT_FALSE(fs::exists(drivers / "Twl_M24_x64.gpd"));
  EXPECT_FALSE(fs::exists(platform::MachineFolderPath(platform::MachineFolder::kInf) / "oem3.inf"));
  ASSERT_EQ(framework_.installs.size(), 1u);
  EXPECT_EQ(framework_.installs[0].path, Path("Driver/Quarnholt-Trevalo-M37.x64.inf"));
  EXPECT_EQ(log_.Descriptions("REINSTALLED").size(), 1u);

  const auto info = log_.Descriptions("INFO");
  EXPECT_EQ(info.front(), "STOPPING SPOOLER");
  // In this form the file name follows the keyword directly. The dialog form, tested next, puts a
  // backslash between them.
  EXPECT_EQ(info[1], "SEARCHING DRIVER FILE \"%SYSDIR%Twl_PrintMon.dll\"");
  // Search lines are logged for files that are not there too: three table files were put in place
  // above, yet 47 lines are expected.
  EXPECT_EQ(std::count_if(info.begin(), info.end(), [](const std::string& d) { return d.rfind("SEARCHING", 0) == 0; }),
            47);
  // A removal names the installed file by its full Windows path, while a copy names its source
  // relative to the program's folder.
  EXPECT_NE(std::find(info.begin(), info.end(),
                      "REMOVING DRIVER FILE \"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_M37_x64.gpd\""),
            info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "COPYING DRIVER FILE \".\\Data\\Twl_Tb_x64.dll\""), info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "COPYING DRIVER FILE \".\\Driver\\Data\\Twl_M37_x64.gpd\""),
            info.end());
  EXPECT_EQ(info.back(), "STARTING SPOOLER");
  EXPECT_FALSE(log_.failed());
}

TEST_F(ProceduresTest, TheDialogFormOfTheSearchLineHasABackslash) {
  // Has to be set before the run, because the text of the search line depends on the form the log
  // asks for.
  log_.dialog_form = true;
  ReinstallDriverPackages(Context(), log_);
  EXPECT_TRUE(log_.Has("INFO", "SEARCHING DRIVER FILE \"%DRVDIR%\\Twl_M24.gpd\""));
}

TEST_F(ProceduresTest, SpoolerFailuresAreLoggedAndTheProcedureGoesOn) {
  spooler_.stop_result = platform::kErrorAccessDenied;
  spooler_.start_result = 1053;
  UninstallDriverPackages(Context(), log_);
  EXPECT_TRUE(log_.Has("ERROR", "COULD NOT STOP SPOOLER"));
  EXPECT_TRUE(log_.Has("ERROR", "COULD NOT START SPOOLER"));
  EXPECT_EQ(log_.events.back().event, "DONE");
  EXPECT_TRUE(log_.failed());
  // The event just before DONE carries the code of the failed start in hexadecimal: 1053 = 4 * 256
  // + 1 * 16 + 13, so 0x41d.
  EXPECT_EQ(log_.events[log_.events.size() - 2].error, "0x41d");
}

TEST_F(ProceduresTest, UninstallCountsPackagesNotInTheStoreAsSuccess) {
  Touch(ProgramFolder() / "Quarnholt-Trevalo-M24.x64.inf");
  Touch(ProgramFolder() / "Driver" / "Quarnholt-Trevalo-M37.x64.inf");
  // Both uninstall calls return this code. `results` stays empty, so no error event is sent and
  // the run must not count as failed.
  framework_.uninstall_result = kErrorDriverPackageNotInStore;
  UninstallDriverPackages(Context(), log_);
  // The uninstall is given no model, so the packages of both go, the program folder's before the
  // one in Driver.
  ASSERT_EQ(framework_.uninstalls.size(), 2u);
  EXPECT_EQ(framework_.uninstalls[0].flags, 0x24u);
  EXPECT_EQ(framework_.uninstalls[0].path, Path("Quarnholt-Trevalo-M24.x64.inf"));
  EXPECT_TRUE(log_.Has("SUCCESS", "DRIVER \".\\Quarnholt-Trevalo-M24.x64.inf\" NOT IN STORE"));
  EXPECT_TRUE(log_.Has("UNINSTALLING", "DRIVER \".\\Driver\\Quarnholt-Trevalo-M37.x64.inf\""));
  // Both printer steps are logged even though this machine has no printer.
  EXPECT_TRUE(log_.Has("INFO", "ENUMERATING ALL PRINTERS"));
  EXPECT_TRUE(log_.Has("INFO", "DETERMINING TREVALO PRINTERS"));
  EXPECT_FALSE(log_.failed());
}

TEST_F(ProceduresTest, UninstallRemovesThePrintersOfTheModelDriversWithJobsFormsAndDrivers) {
  namespace pm = platform::portmon;
  const fs::path drivers = platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers);
  Touch(drivers / "Twl_M37_x64.gpd", "model-data 1\n");
  Touch(drivers / "other.gpd", "model-data 1\n");
  // The two drivers share the same files and differ in name alone, so the uninstall has to compare
  // the whole name and not its beginning.
  for (const char* name : {"Quarnholt Trevalo M37", "Quarnholt Trevalo M37 Special"}) {
    spl::DriverInfo2 driver{spl::kDriverVersion3, name, nullptr, "Twl_M37_x64.gpd", "Twl_M37_x64.gpd",
                            "Twl_M37_x64.gpd"};
    ASSERT_TRUE(spl::AddPrinterDriver(nullptr, 2, &driver));
  }
  // No simulated printer is started behind this socket, so the job written below stays in the
  // queue.
  ASSERT_TRUE(pm::SetPortTransport("COM1:", "sim:" + (root_.path() / "p.sock").string()));
  // The handle is closed when the lambda returns, while the printer stays; the result says whether
  // there was a valid handle.
  const auto add_printer = [](const char* name, const char* driver) {
    spl::PrinterInfo2 info{};
    info.printer_name = name;
    info.driver_name = driver;
    info.port_name = "COM1:";
    spl::ScopedPrinter printer(spl::AddPrinter(nullptr, 2, &info));
    return static_cast<bool>(printer);
  };
  ASSERT_TRUE(add_printer("Lobby", "Quarnholt Trevalo M37"));
  ASSERT_TRUE(add_printer("Kiosk", "Quarnholt Trevalo M37"));
  ASSERT_TRUE(add_printer("Special", "Quarnholt Trevalo M37 Special"));
  {
    // Leaves a finished job in Lobby's queue, so the uninstall has to remove a printer that still
    // has work waiting.
    spl::ScopedPrinter lobby("Lobby", spl::PrinterAccess::kUse);
    spl::DocInfo1 document{"ticket", nullptr, "RAW"};
    ASSERT_NE(spl::StartDocPrinter(lobby.get(), 1, &document), 0u);
    ASSERT_TRUE(spl::WritePrinter(lobby.get(), "abc", 3, nullptr));
    ASSERT_TRUE(spl::EndDocPrinter(lobby.get()));
    // The first two names carry a model prefix and must go. "Letter" and the lower-case "m37:"
    // must stay, which shows that the prefix is matched by case.
    for (const char* form : {"M37: 80mm x 3000mm", "M24: 56mm x 3000mm", "Letter", "m37: lower case"}) {
      // Form sizes are in thousandths of a millimetre: 80000 by 3000000 is 80 mm by 3000 mm. The
      // four forms share it, because the name alone decides here.
      spl::FormInfo1 info{spl::kFormUser, form, {80000, 3000000}, {0, 0, 80000, 3000000}};
      ASSERT_TRUE(spl::AddForm(lobby.get(), 1, &info)) << form;
    }
  }

  UninstallDriverPackages(Context(), log_);

  // Kiosk comes before Lobby: printers are listed by name.
  EXPECT_EQ(log_.Descriptions("SUCCESS"),
            (std::vector<std::string>{"TREVALO PRINTER \"Kiosk\" REMOVED", "TREVALO PRINTER \"Lobby\" REMOVED"}));
  // The driver is tried after each of its printers; the first try fails while Lobby uses it.
  EXPECT_EQ(log_.Descriptions("ERROR"), std::vector<std::string>{"COULD NOT DELETE DRIVER \"Quarnholt Trevalo M37\""});
  // The driver was still in use at the first try and went after Lobby did, so the logged ERROR
  // line does not make the run a failure.
  EXPECT_FALSE(log_.failed());
  spl::ScopedPrinter special("Special", spl::PrinterAccess::kUse);
  EXPECT_TRUE(special);  // its driver name only begins like a model driver's
  EXPECT_FALSE(spl::ScopedPrinter("Lobby", spl::PrinterAccess::kUse));
  // Deleting the driver again has to fail as unknown, which proves that the uninstall already
  // deleted it.
  EXPECT_FALSE(spl::DeletePrinterDriver(nullptr, nullptr, "Quarnholt Trevalo M37"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorUnknownPrinterDriver);

  uint32_t needed = 0, returned = 0;
  // The call without a buffer reports the size needed; the second call fills a buffer of that
  // size. Forms added through Lobby's handle are listed through Special's, so they outlive the
  // printer that added them.
  spl::EnumForms(special.get(), 1, nullptr, 0, &needed, &returned);
  std::vector<uint8_t> buffer(needed);
  ASSERT_TRUE(spl::EnumForms(special.get(), 1, buffer.data(), needed, &needed, &returned));
  std::vector<std::string> forms;
  for (uint32_t i = 0; i < returned; ++i)
    forms.push_back(reinterpret_cast<const spl::FormInfo1*>(buffer.data())[i].name);
  EXPECT_EQ(forms, (std::vector<std::string>{"Letter", "m37: lower case"}));
}

}  // namespace
}  // namespace twl::setup
