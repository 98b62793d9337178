// Version records read from modules built here: the tool-box library itself,
// a beta module with every text, and a module without a version block.
#include "Twl-ToolBox/twl_tb_lv.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/scoped_machine_root.h"

namespace {

namespace fs = std::filesystem;

// Frees the record however the test ends.
struct RecordHolder {
  explicit RecordHolder(twl::VersionRecord* r) : record(r) {}
  // The holder owns the record. A null record from a failed Init may be passed on, as Exit ignores
  // null.
  ~RecordHolder() { Twl_Tb_Lv_Exit(record); }
  // A copy would free the same record a second time.
  RecordHolder(const RecordHolder&) = delete;
  RecordHolder& operator=(const RecordHolder&) = delete;
  twl::VersionRecord* record;
};

// Building a std::string from a null pointer is undefined, so an absent text becomes a visible
// placeholder that a failed comparison can print.
std::string TextOr(const char* text, const char* absent = "(null)") { return text != nullptr ? text : absent; }

TEST(VersionRecordExport, TheToolBoxCarriesThePackageRelease) {
  // The holder takes the record before the ASSERT below, which leaves the test at once when it
  // fails.
  RecordHolder holder(Twl_Tb_Lv_Init(TWL_TB_LIBRARY_FILE));
  const twl::VersionRecord* record = holder.record;
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(Twl_Tb_Lv_GetModuleRelease(record), "8");
  EXPECT_STREQ(Twl_Tb_Lv_GetModuleVersion(record), "2.04");
  EXPECT_STREQ(Twl_Tb_Lv_GetModuleBeta(record), "0");
  EXPECT_EQ(Twl_Tb_Lv_IsModuleBeta(record), 0u);
  EXPECT_EQ(TextOr(Twl_Tb_Lv_GetProductVersion(record)), "R8-V2.04-FINAL / 2018JUL02");
  EXPECT_EQ(TextOr(Twl_Tb_Lv_GetModuleDate(record)), "2018JUL02");
  EXPECT_EQ(TextOr(Twl_Tb_Lv_GetModuleName(record)), "Twl_Tb");
  EXPECT_EQ(Twl_Tb_Lv_GetModuleAuthor(record), nullptr);  // only the programs carry an author
  EXPECT_EQ(Twl_Tb_Lv_GetModuleCopyright(record), nullptr);
}

// The beta letter is kept apart from the version text, "10.45" and "b", while the product version
// shows them joined as "10.45b" and says BETA where the tool-box says FINAL.
TEST(VersionRecordExport, ABetaModuleWithEveryText) {
  RecordHolder holder(Twl_Tb_Lv_Init(TWL_TB_BETA_MODULE_FILE));
  const twl::VersionRecord* record = holder.record;
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(Twl_Tb_Lv_GetModuleRelease(record), "8");
  EXPECT_STREQ(Twl_Tb_Lv_GetModuleVersion(record), "10.45");
  EXPECT_STREQ(Twl_Tb_Lv_GetModuleBeta(record), "b");
  EXPECT_EQ(Twl_Tb_Lv_IsModuleBeta(record), 1u);
  EXPECT_EQ(TextOr(Twl_Tb_Lv_GetModuleName(record)), "Twl-TestTool");
  EXPECT_EQ(TextOr(Twl_Tb_Lv_GetModuleDate(record)), "2019JAN15");
  // A hex escape runs on over every hex digit that follows it. The letters s and r are none, so
  // each escape here ends after its two digits.
  EXPECT_EQ(TextOr(Twl_Tb_Lv_GetModuleAuthor(record)), "\xC5se \xD8rsted");  // code page 1252, as stored
  EXPECT_EQ(TextOr(Twl_Tb_Lv_GetModuleCopyright(record)), "\xA9 2019 Trevalo");
  EXPECT_EQ(TextOr(Twl_Tb_Lv_GetProductName(record)), "Twl-DriverPackage");
  EXPECT_EQ(TextOr(Twl_Tb_Lv_GetProductVersion(record)), "R8-V10.45b-BETA / 2019JAN15");
}

TEST(VersionRecordExport, NoRecordForFilesWithoutAReadableBlock) {
  platform::testing::ScopedMachineRoot root;
  const fs::path text_file = root.path() / "not_a_module.dll";
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // Init opens it. A version text in plain content must not pass for a version block.
  std::ofstream(text_file) << "FileVersion 8.2.4.0";
  const std::string cases[] = {
      TWL_TB_PLAIN_MODULE_FILE,           // a real module without a version block
      text_file.string(),                 // not a module at all
      (root.path() / "missing.dll").string(),
      root.path().string(),               // a folder
      "",
  };
  for (const std::string& path : cases) {
    twl::VersionRecord* record = Twl_Tb_Lv_Init(path.c_str());
    EXPECT_EQ(record, nullptr) << path;
    // Does nothing for the expected null, but frees a record that came back against expectation,
    // since the loop goes on after a failed EXPECT.
    Twl_Tb_Lv_Exit(record);
  }
  // Tested outside the table, whose std::string entries cannot hold a null pointer.
  EXPECT_EQ(Twl_Tb_Lv_Init(nullptr), nullptr);
}

// The user-interface plug-in reads the installed modules by their Windows
// paths in the system folder.
TEST(VersionRecordExport, ReadsAnInstalledModuleByItsWindowsPath) {
  platform::testing::ScopedMachineRoot root;
  const fs::path system32 = root.path() / "Windows" / "System32";
  fs::create_directories(system32);
  fs::copy_file(TWL_TB_LIBRARY_FILE, system32 / "Twl_Tb_x64.dll");
  // The case of the folder names differs from the folders created above, so the lookup must find
  // the copy under the machine root without regard to case.
  RecordHolder holder(Twl_Tb_Lv_Init("C:\\WINDOWS\\system32\\Twl_Tb_x64.dll"));
  ASSERT_NE(holder.record, nullptr);
  EXPECT_STREQ(Twl_Tb_Lv_GetModuleVersion(holder.record), "2.04");
}

// Callers may pass on the result of a failed Init unchecked: the texts are null and the beta flag
// is 0.
TEST(VersionRecordExport, ANullRecordGivesNothing) {
  EXPECT_EQ(Twl_Tb_Lv_GetModuleRelease(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb_Lv_GetModuleVersion(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb_Lv_GetModuleBeta(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb_Lv_IsModuleBeta(nullptr), 0u);
  EXPECT_EQ(Twl_Tb_Lv_GetModuleName(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb_Lv_GetModuleDate(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb_Lv_GetModuleAuthor(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb_Lv_GetModuleCopyright(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb_Lv_GetProductName(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb_Lv_GetProductVersion(nullptr), nullptr);
  // Has no result to compare; the check is that the call returns.
  Twl_Tb_Lv_Exit(nullptr);
}

}  // namespace
