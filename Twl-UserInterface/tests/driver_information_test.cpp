// The module release table of the driver information page against real
// version blocks, and the test page patch of the feature page.
#include <gtest/gtest.h>

#include "common/testing/packed_value.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Twl-UserInterface/driver_information.h"
#include "Twl-UserInterface/page_resources.h"
#include "Twl-UserInterface/printer_features.h"
#include "platform/core/machine_root.h"
#include "platform/core/windows_path.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::ui_plugin {
namespace {

namespace fs = std::filesystem;

// A module file of the machine root under a package name, in Windows form.
std::string Install(const char* build_file, const char* name) {
  const fs::path target = platform::MachineFolderPath(platform::MachineFolder::kSystem32) / name;
  fs::copy_file(build_file, target, fs::copy_options::overwrite_existing);
  return *platform::MachinePathToWindowsPath(target);
}

TEST(ModuleReleaseTable, ReleaseBetaMismatchAndMissingFile) {
  platform::testing::ScopedMachineRoot root;
  const std::string release = Install(TWL_RELEASE_MODULE, "Twl_Tb_x64.dll");
  const std::string beta = Install(TWL_BETA_MODULE, "Twl_Api_x64.dll");
  const std::string other = Install(TWL_OTHER_RELEASE_MODULE, "Twl_PrintMon_x64.dll");
  const std::string plugin_beta = Install(TWL_BETA_MODULE, "Twl_PrintMonPlugin_x64.dll");
  const std::string missing = "C:\\Windows\\System32\\Twl_Missing_x64.dll";

  const struct {
    const char* what;
    std::string path;
    const char* expected;
    const char* text;
    bool available, beta, error;
  } cases[] = {
      {"release", release, kExpectedRelease, "R8-V2.04", true, false, false},
      {"beta", beta, kExpectedRelease, "R8-V2.04ab ERROR", true, true, true},
      {"mismatch", other, kExpectedRelease, "R7-V1.09 ERROR", true, false, true},
      {"missing", missing, kExpectedRelease, "NOT AVAILABLE", false, false, false},
      {"beta, not compared", plugin_beta, nullptr, "R8-V2.04ab BETA", true, true, false},
      {"other release, not compared", other, nullptr, "R7-V1.09", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ModuleRelease r = DescribeModule(c.path, c.expected);
    EXPECT_EQ(twl::testing::ValueOf(r.text), c.text);
    EXPECT_EQ(twl::testing::ValueOf(r.available), c.available);
    EXPECT_EQ(twl::testing::ValueOf(r.beta), c.beta);
    EXPECT_EQ(twl::testing::ValueOf(r.error), c.error);
  }

  // Pictures: a mismatch wins over a beta; a beta alone shows its own.
  const ReleaseTable both = DescribeModules({{1, beta, kExpectedRelease}, {2, other, kExpectedRelease}});
  EXPECT_TRUE(both.show_error_picture);
  EXPECT_FALSE(both.show_beta_picture);
  const ReleaseTable beta_only = DescribeModules({{1, release, kExpectedRelease}, {2, plugin_beta, nullptr}});
  EXPECT_FALSE(beta_only.show_error_picture);
  EXPECT_TRUE(beta_only.show_beta_picture);
  const ReleaseTable clean = DescribeModules({{1, release, kExpectedRelease}, {2, missing, nullptr}});
  EXPECT_FALSE(clean.show_error_picture || clean.show_beta_picture);

  // The page's table: the modules' folders and the model library beside the
  // driver data (none here: no such printer).
  const std::vector<ModuleRow> table = ModuleTable("No Such Printer");
  ASSERT_EQ(table.size(), 7u);
  EXPECT_EQ(table[4].control, kToolBoxRelease);
  EXPECT_EQ(DescribeModule(table[4].path, table[4].expected).text, "R8-V2.04");
  EXPECT_EQ(table[0].path, "C:\\Windows\\System32\\SPOOL\\DRIVERS\\X64\\3\\Twl_UserInterface_x64.dll");
  EXPECT_EQ(table[6].expected, nullptr);
  EXPECT_EQ(DescribeModule(table[2].path, table[2].expected).text, "NOT AVAILABLE");
  EXPECT_EQ(ModelLibraryLabel(table), kModelLibraryUnknownText);
}

// A test page in the rendering plug-in's framing: density, speed (short or
// long form), a dot line, the page end, end of print, page presenter and the
// closing presenter command.
std::vector<uint8_t> FramedPage(uint8_t speed_form) {
  std::vector<uint8_t> page = {0x1B, 0xF0, 0x05, 0x01, 0x00, 0x1B, 0xF0, 0x01, speed_form, 0x82};
  if (speed_form == 2) page.push_back(0x00);
  for (int i = 0; i < 12; ++i) page.push_back(static_cast<uint8_t>(0x40 + i));
  const uint8_t tail[] = {0x1B, 0xF0, 0x06, 0x01, 0x02,                    // end of print, cut at n-17
                          0x1B, 0xF0, 0x10, 0x04, 0x02, 0x05, 0x00, 0x00,  // page presenter at n-16
                          0x1B, 0xF0, 0x10, 0x04, 0x03, 0x1E, 0x00, 0x00};  // closing presenter at n-8
  page.insert(page.end(), std::begin(tail), std::end(tail));
  return page;
}

TEST(TestPagePatch, TakesThePrintersSettingsIntoAFramedPage) {
  twl::DriverSettings s{};
  s.PrintDensity = -20;
  s.PrintSpeed = 300;
  s.CutterControlEndOfPage = 1;
  s.CutterControlEndOfDocument = 0;
  s.PresentationTimeout = 45;

  const std::vector<uint8_t> short_form = PatchTestPage(FramedPage(1), s);
  const size_t n = short_form.size();
  EXPECT_EQ(short_form[4], 0xEC);                 // -20
  EXPECT_EQ(short_form[9], 250);                  // the short form's top speed
  EXPECT_EQ(short_form[n - 17], 1);               // the page's partial cut
  EXPECT_EQ(std::vector<uint8_t>(short_form.end() - 16, short_form.end() - 8), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(std::vector<uint8_t>(short_form.end() - 4, short_form.end()), (std::vector<uint8_t>{1, 45, 0, 0}));

  s.CutterControlEndOfDocument = 2;
  const std::vector<uint8_t> long_form = PatchTestPage(FramedPage(2), s);
  EXPECT_EQ(long_form[9], 0x01);
  EXPECT_EQ(long_form[10], 0x2C);  // 300
  EXPECT_EQ(long_form[long_form.size() - 17], 2);

  // Unframed pages go as they are: a first command that is not the density,
  // a short file, a speed form the patch does not know.
  std::vector<uint8_t> foreign = FramedPage(1);
  foreign[3] = 0x02;
  EXPECT_EQ(PatchTestPage(foreign, s), foreign);
  const std::vector<uint8_t> tiny(31, 0x1B);
  EXPECT_EQ(PatchTestPage(tiny, s), tiny);
  std::vector<uint8_t> odd_form = FramedPage(3);
  const std::vector<uint8_t> patched = PatchTestPage(odd_form, s);
  EXPECT_EQ(patched[9], odd_form[9]);
  EXPECT_EQ(patched[4], 0xEC);
}

TEST(SpoolerFeatures, OnlyAdministratorsClearOrReset) {
  platform::testing::ScopedMachineRoot root;
  int waits = 0;
  EXPECT_EQ(ClearSpooler("M37 Lobby", false), SpoolerOutcome::kNotAdministrator);
  EXPECT_EQ(ResetSpooler("M37 Lobby", false, [&](uint32_t) { ++waits; }), SpoolerOutcome::kNotAdministrator);
  EXPECT_EQ(waits, 0);
  // No such printer: the administrator's clear fails and says so.
  EXPECT_EQ(ClearSpooler("M37 Lobby", true), SpoolerOutcome::kFailed);
  EXPECT_EQ(TestPagePath("M37 Lobby"), "");
}

}  // namespace
}  // namespace twl::ui_plugin
