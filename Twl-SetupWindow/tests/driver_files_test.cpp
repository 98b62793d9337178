// What the reinstall and the uninstall share: the folders of the table's
// keywords, the removal of an installed file (also while it is in use), the
// clean-up of the system's INF copies, and the deletion of registry trees.
#include "Twl-SetupWindow/driver_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "Twl-SetupWindow/procedure_steps.h"
#include "Twl-SetupWindow/procedures.h"
#include "Twl-SetupWindow/tests/recording_log.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/install/driver_store.h"
#include "platform/install/file_operations.h"
#include "platform/registry/registry.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::setup {
namespace {
namespace fs = std::filesystem;
namespace pi = platform::install;
using testing::RecordingLog;

// The stream closes on return, so the file is complete before the next call reads, maps or removes
// it. An existing file is replaced.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Each call replaces the whole description, so settings from an earlier call do not add up.
void DescribeMachine(const std::string& text) {
  std::ofstream(platform::MachineFolderPath(platform::MachineFolder::kConfig) / "system") << text;
}

// Each test gets a fresh fixture, so the machine root is in place before the body runs and goes
// after it. The helpers return the paths under that root where tests write files, while the
// functions under test take and report the Windows names of the same places.
class DriverFilesTest : public ::testing::Test {
 protected:
  fs::path DriverFolder() const { return platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers); }
  fs::path InfFolder() const { return platform::MachineFolderPath(platform::MachineFolder::kInf); }
  platform::testing::ScopedMachineRoot root_;
};

TEST(DriverFileTableTest, HoldsEveryFileOnceForEachFolder) {
  std::set<std::string> rows;
  for (const DriverFileRow& row : kDriverFileTable) {
    // The key is keyword and file name together, so one file may appear under two folders but not
    // twice under one.
    EXPECT_TRUE(rows.insert(std::string(KeywordText(row.directory)) + row.file_name).second) << row.file_name;
  }
  // The count and the last index go together: 47 rows end at index 46. Adding or removing a row
  // means changing both.
  EXPECT_EQ(rows.size(), 47u);
  EXPECT_STREQ(kDriverFileTable[0].file_name, "Twl_PrintMon.dll");
  EXPECT_STREQ(kDriverFileTable[46].file_name, "Twl_M24.gpd");
}

TEST_F(DriverFilesTest, KeywordsStandForTheMachinesFolders) {
  EXPECT_EQ(KeywordFolders(DirectoryKeyword::kDrvDir),
            std::vector<std::string>{"C:\\Windows\\System32\\spool\\drivers\\x64\\3"});
  EXPECT_EQ(KeywordFolders(DirectoryKeyword::kWinDir), std::vector<std::string>{"C:\\Windows"});
  // The 64-bit modules lie in the native system folder, the 32-bit ones in the other.
  EXPECT_EQ(KeywordFolders(DirectoryKeyword::kSysDir),
            (std::vector<std::string>{"C:\\Windows\\SysWOW64", "C:\\Windows\\System32"}));
  // The answer changes within one test, so the folders must follow the current description rather
  // than an earlier result. A 32-bit machine has a single system folder.
  DescribeMachine("processor-architecture = x86\n");
  EXPECT_EQ(KeywordFolders(DirectoryKeyword::kSysDir), std::vector<std::string>{"C:\\Windows\\System32"});
}

TEST_F(DriverFilesTest, RemovingAFileLeavesNothingBehind) {
  WriteText(DriverFolder() / "Twl_M37.dat", "ini");
  for (const RemovalForm form : {RemovalForm::kTemporaryName, RemovalForm::kDeleteSuffix}) {
    // The pass before removed the file, so each form needs its own copy.
    WriteText(DriverFolder() / "Twl_M37.dat", "ini");
    bool need_reboot = false;
    const FileRemoval removal =
        RemoveDriverFile("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_M37.dat", form, &need_reboot);
    EXPECT_EQ(removal.error, 0u);
    EXPECT_TRUE(removal.pending_path.empty());
    EXPECT_FALSE(need_reboot);
    // The pattern matches everything, so a leftover temporary or ".delete" file would fail this
    // too.
    EXPECT_TRUE(pi::FindFiles(DriverFolder(), "*").empty());
  }
}

TEST_F(DriverFilesTest, AFileInUseIsMovedAsideAndDeletedAtTheNextStart) {
  const fs::path module = DriverFolder() / "Twl_UserInterface_x64.dll";
  WriteText(module, "a loaded module");
  const int fd = ::open(module.c_str(), O_RDONLY);
  // The mapping plays the part of a loaded module. While it is held, the removal cannot simply
  // delete the file and has to rename it.
  void* mapped = ::mmap(nullptr, 8, PROT_READ, MAP_PRIVATE, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  bool need_reboot = false;
  const FileRemoval removal =
      RemoveDriverFile("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_UserInterface_x64.dll",
                       RemovalForm::kTemporaryName, &need_reboot);
  // Moving aside counts as success; the outstanding deletion shows in the reboot flag and the
  // pending path.
  EXPECT_EQ(removal.error, 0u);
  EXPECT_TRUE(need_reboot);
  EXPECT_FALSE(fs::exists(module));
  // Moved to a name of the system's temporary names, waiting for the next start.
  const auto left = pi::FindFiles(DriverFolder(), "Del????.tmp");
  // This must stop the test when it fails, because the next lines use the first entry.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(removal.pending_path, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" + left[0]);
  EXPECT_EQ(pi::PendingDeletes(), std::vector<fs::path>{DriverFolder() / left[0]});
  // The place is free for the new copy at once.
  WriteText(module, "the new release");
  ::munmap(mapped, 8);
  ::close(fd);
  // The mapping is released by now, as it would be after a restart. The pending entry names the
  // moved file, so completing it must leave the new copy under the old name alone.
  EXPECT_EQ(pi::CompletePendingDeletes(), 0u);
  EXPECT_EQ(pi::FindFiles(DriverFolder(), "*"), std::vector<std::string>{"Twl_UserInterface_x64.dll"});
}

TEST_F(DriverFilesTest, AFileThatCannotBeMovedStaysWithTheMovesError) {
  WriteText(DriverFolder() / "Twl_M37.dat", "ini");
  // A folder under the ".delete" name can be neither deleted nor replaced.
  fs::create_directories(DriverFolder() / "Twl_M37.dat.delete" / "inside");
  // The reboot flag may be null when the caller has no use for it.
  const FileRemoval removal = RemoveDriverFile("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_M37.dat",
                                               RemovalForm::kDeleteSuffix, nullptr);
  // Any error will do here; what matters is that it is reported and the original file is still in
  // place.
  EXPECT_NE(removal.error, 0u);
  EXPECT_TRUE(fs::exists(DriverFolder() / "Twl_M37.dat"));
}

TEST_F(DriverFilesTest, InfCopiesOfOlderSystemsAreDeletedAsFilesWithTheirPrecompiledFiles) {
  // Version 5.1 selects the older way, in which the copies are deleted directly as files.
  DescribeMachine("version = 5.1\n");
  WriteText(InfFolder() / "oem0.inf", "[Driver]\nName = Quarnholt Trevalo M37\n");
  WriteText(InfFolder() / "oem0.pnf", "pnf");
  // A name counts only with something before it on its line. Here it stands at the very start, so
  // this copy stays.
  WriteText(InfFolder() / "oem1.inf", "Quarnholt Trevalo M24 starts this line and does not count\n");
  // This copy carries only the model's former name, yet it is enough to report the M24 as
  // installed.
  WriteText(InfFolder() / "oem2.inf", "PreviousNames = Quarnholt M-24\r\n");
  // The text would match, but the file name is not one of the numbered "oem" copies, so it must
  // survive.
  WriteText(InfFolder() / "other.inf", "Name = Quarnholt Trevalo M37\n");
  RecordingLog log;
  InstalledModels models;
  CleanUpOemInfFiles(log, RemovalForm::kTemporaryName, nullptr, &models);
  EXPECT_TRUE(models.m24);
  EXPECT_TRUE(models.m37);
  EXPECT_EQ(pi::FindFiles(InfFolder(), "*"), (std::vector<std::string>{"oem1.inf", "other.inf"}));
  // The order is fixed: each model's current name is searched before its former one, M24 before
  // M37. Therefore oem2 is removed before oem0, although its number is higher.
  EXPECT_EQ(log.Descriptions("INFO"),
            (std::vector<std::string>{
                "REMOVING OEM INF FILES FOR DRIVER \"Quarnholt Trevalo M24\"",
                "REMOVING OEM INF FILES FOR DRIVER \"Quarnholt M-24\"",
                "REMOVING OEM FILE \"C:\\Windows\\inf\\oem2.inf\"", "REMOVING PNF FILE \"C:\\Windows\\inf\\oem2.pnf\"",
                "REMOVING OEM INF FILES FOR DRIVER \"Quarnholt Trevalo M37\"",
                "REMOVING OEM FILE \"C:\\Windows\\inf\\oem0.inf\"", "REMOVING PNF FILE \"C:\\Windows\\inf\\oem0.pnf\"",
                "REMOVING OEM INF FILES FOR DRIVER \"Quarnholt M-37\""}));
  // oem2 had no precompiled file: its removal is logged as failed.
  EXPECT_EQ(log.Descriptions("FAILED"),
            std::vector<std::string>{"REMOVING OEM PNF FILE \"C:\\Windows\\inf\\oem2.pnf\" FAILED"});
}

// The machine keeps its default description here, which takes the way through the driver store.
TEST_F(DriverFilesTest, InfCopiesOfNewerSystemsLeaveWithTheirStorePackagesThroughTheUtility) {
  const fs::path package = root_.path() / "package";
  fs::create_directories(package);
  WriteText(package / "Quarnholt-Trevalo-M37.x64.inf",
            "[Version]\nSignature=$Trevalo Driver Package$\nClass=Printer\nProvider=Q\nDriverVer=01/01/2018,1.0.0.0\n"
            "Architecture=x64\n[Driver]\nName = Quarnholt Trevalo M37\nDataFile=m.gpd\n[DriverFiles]\nm.gpd\n");
  WriteText(package / "m.gpd", "model-data 1\n");
  // Installing the package puts it in the store and creates its copy as oem0.inf, which the log
  // line below names. Without it the rest would prove nothing, so a failure ends the test.
  ASSERT_EQ(pi::InstallDriverPackage((package / "Quarnholt-Trevalo-M37.x64.inf").string(), 0, nullptr, nullptr, {}),
            0u);
  // The leading "x" puts the name past the start of the line, so this copy counts as a match.
  WriteText(InfFolder() / "oem5.inf", "x Quarnholt Trevalo M24, a copy the store does not know\n");
  RecordingLog log;
  InstalledModels models;
  CleanUpOemInfFiles(log, RemovalForm::kTemporaryName, nullptr, &models);
  // The M24 is reported although its only copy, oem5.inf, could not be removed: finding a copy
  // sets the model, not removing it.
  EXPECT_TRUE(models.m24);
  EXPECT_TRUE(models.m37);
  EXPECT_TRUE(pi::ListDriverStore().empty());
  EXPECT_TRUE(log.Has("INFO", "REMOVING OEM FILE \"C:\\Windows\\inf\\oem0.inf\" AND DRIVER STORAGE FILES"));
  // The utility refuses a copy without a store package; that is logged with its exit status.
  ASSERT_EQ(log.Descriptions("FAILED"),
            std::vector<std::string>{"REMOVING OEM INF FILE \"C:\\Windows\\inf\\oem5.inf\" FAILED"});
  EXPECT_EQ(pi::FindFiles(InfFolder(), "*"), std::vector<std::string>{"oem5.inf"});
}

TEST_F(DriverFilesTest, RegistryTreesGoWithEverySubkey) {
  namespace reg = platform::registry;
  const std::string path = "System\\CurrentControlSet\\Control\\Print\\Printers\\Quarnholt Trevalo M37";
  // Creating the deep key also creates the levels above it, so the tree has a branch two levels
  // down holding a value, besides an empty subkey.
  reg::Key::Create(reg::Hive::kLocalMachine, path + "\\PrinterDriverData\\TREVALO-DRIVER").SetDword("x", 1);
  reg::Key::Create(reg::Hive::kLocalMachine, path + "\\DsSpooler");
  EXPECT_EQ(DeleteRegistryTree(reg::Hive::kLocalMachine, path), 0u);
  EXPECT_FALSE(reg::Key::Open(reg::Hive::kLocalMachine, path));
  // The deletion stops at the given key; its parent, which holds the other printers, must remain.
  EXPECT_TRUE(reg::Key::Open(reg::Hive::kLocalMachine, "System\\CurrentControlSet\\Control\\Print\\Printers"));
  // A tree that is already gone counts as deleted, so the step can be repeated.
  EXPECT_EQ(DeleteRegistryTree(reg::Hive::kLocalMachine, path), 0u);
}

}  // namespace
}  // namespace twl::setup
