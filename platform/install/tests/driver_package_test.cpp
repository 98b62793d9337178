// The INF format of the driver packages: what a good file gives, the
// defaults, and every kind of mistake a package can make.
#include "platform/install/driver_package.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/last_error.h"

namespace platform::install {
namespace {

// Mixes what a parser must accept: a comment, a blank line, quoted and bare values, a section and
// a key in unusual case, a form name with a colon, and a section it does not know. The cases below
// find their lines by exact text, and one test counts on the position of Twl_M37.dat, so edit with
// care.
constexpr const char* kGoodInf =
    "; a package\r\n"
    "[Version]\r\n"
    "Signature = \"$Trevalo Driver Package$\"\r\n"
    "Class = Printer\r\n"
    "Provider = Quarnholt\r\n"
    "DriverVer = 07/02/2018,8.2.4.0\r\n"
    "Architecture = x64\r\n"
    "\r\n"
    "[driver]\r\n"
    "NAME = Quarnholt Trevalo M37\r\n"
    "DriverFile = Twl_UniDrv_x64.dll\r\n"
    "ConfigFile = Twl_UserInterface_x64.dll\r\n"
    "DataFile = Twl_M37_x64.gpd\r\n"
    "Monitor = Quarnholt Trevalo Print Monitor, Twl_PrintMon_x64.dll\r\n"
    "PreviousNames = Quarnholt M-37, Old Name\r\n"
    "VendorSetup = Twl_Vs_x64.dll, Twl_Vs_VendorSetup\r\n"
    "[DriverFiles]\r\n"
    "Twl_Vs_x64.dll\r\n"
    "Twl_M37_x64.gpd\r\n"
    "Twl_UniDrv_x64.dll\r\n"
    "Twl_UserInterface_x64.dll\r\n"
    "Twl_M37.dat\r\n"
    "\"Twl_M37.prn\"\r\n"
    "[SystemFiles]\r\n"
    "Twl_PrintMon_x64.dll\r\n"
    "[Forms]\r\n"
    "M37: 80mm x 3000mm = 80000, 3000000\r\n"
    "[Notes]\r\n"
    "anything = goes here\r\n";

TEST(DriverPackageInfTest, ReadsEverySectionOfAGoodFile) {
  std::string error;
  const auto inf = ParseDriverPackageInf(kGoodInf, &error);
  ASSERT_TRUE(inf) << error;
  EXPECT_EQ(inf->provider, "Quarnholt");
  EXPECT_EQ(inf->architecture, "x64");
  EXPECT_EQ(inf->driver_name, "Quarnholt Trevalo M37");
  EXPECT_EQ(inf->driver_file, "Twl_UniDrv_x64.dll");
  EXPECT_EQ(inf->config_file, "Twl_UserInterface_x64.dll");
  EXPECT_EQ(inf->data_file, "Twl_M37_x64.gpd");
  EXPECT_EQ(inf->monitor_name, "Quarnholt Trevalo Print Monitor");
  EXPECT_EQ(inf->monitor_file, "Twl_PrintMon_x64.dll");
  EXPECT_EQ(inf->manufacturer, "Quarnholt");  // the provider stands in
  EXPECT_EQ(inf->previous_names, (std::vector<std::string>{"Quarnholt M-37", "Old Name"}));
  EXPECT_EQ(inf->vendor_setup_file, "Twl_Vs_x64.dll");
  EXPECT_EQ(inf->vendor_setup_entry, "Twl_Vs_VendorSetup");
  // The six names of [DriverFiles], in their order, without the driver, configuration and data
  // file. The quotes around Twl_M37.prn are gone.
  EXPECT_EQ(inf->DependentFiles(), (std::vector<std::string>{"Twl_Vs_x64.dll", "Twl_M37.dat", "Twl_M37.prn"}));
  EXPECT_EQ(inf->system_files, std::vector<std::string>{"Twl_PrintMon_x64.dll"});
  ASSERT_EQ(inf->forms.size(), 1u);
  EXPECT_EQ(inf->forms[0].name, "M37: 80mm x 3000mm");
  // Sizes are in thousandths of a millimetre: 80 mm is 80000.
  EXPECT_EQ(inf->forms[0].width, 80000);
  EXPECT_EQ(inf->forms[0].height, 3000000);
  EXPECT_EQ(inf->DriverVersionNumber(), 0x0008000200040000u);
  // The month comes first in DriverVer, so 07/02 is the second of July and 13/02 is no date.
  EXPECT_EQ(inf->DriverDateSeconds(), 1530489600u);  // 2018-07-02 00:00 UTC
}

// The smallest package: one file that is driver, configuration and data at once, which leaves no
// dependent files. It also uses bare line feeds, an unquoted signature and a lower-case class.
TEST(DriverPackageInfTest, LibrariesDefaultToTheDataFile) {
  const auto inf = ParseDriverPackageInf(
      "[Version]\nSignature=$Trevalo Driver Package$\nClass=printer\nProvider=P\nDriverVer=01/01/2000,1.0.0.0\n"
      "Architecture=x64\n[Driver]\nName=Plain\nDataFile=plain.gpd\n[DriverFiles]\nplain.gpd\n");
  ASSERT_TRUE(inf);
  EXPECT_EQ(inf->driver_file, "plain.gpd");
  EXPECT_EQ(inf->config_file, "plain.gpd");
  EXPECT_TRUE(inf->monitor_name.empty());
  EXPECT_TRUE(inf->vendor_setup_file.empty());
  EXPECT_TRUE(inf->DependentFiles().empty());
}

// Each case replaces one line of the good file (or adds one) and names the
// words the error message must carry.
TEST(DriverPackageInfTest, RefusesWhatBreaksTheFormat) {
  // Some cases are right in all but one point. Twl_PrintMon_x64.dll is a file of the package, but
  // listed under [SystemFiles], so it cannot be the DriverFile; the file and form names that
  // differ just in case count as the same name twice.
  struct Case {
    const char* replace;
    const char* with;
    const char* message;
  } cases[] = {
      {"Signature = \"$Trevalo Driver Package$\"", "Signature = $Other$", "signature"},
      {"Signature = \"$Trevalo Driver Package$\"", "", "Signature"},
      {"Class = Printer", "Class = Display", "class"},
      {"DriverVer = 07/02/2018,8.2.4.0", "DriverVer = 13/02/2018,8.2.4.0", "date"},
      {"DriverVer = 07/02/2018,8.2.4.0", "DriverVer = 07/02/2018,8.2.4", "a.b.c.d"},
      {"DriverVer = 07/02/2018,8.2.4.0", "DriverVer = 07/02/2018,8.2.4.70000", "65535"},
      {"NAME = Quarnholt Trevalo M37", "NAME = Bad\\Name", "driver name"},
      {"DataFile = Twl_M37_x64.gpd", "DataFile = Missing.gpd", "[DriverFiles]"},
      {"DriverFile = Twl_UniDrv_x64.dll", "DriverFile = Twl_PrintMon_x64.dll", "DriverFile"},
      {"Monitor = Quarnholt Trevalo Print Monitor, Twl_PrintMon_x64.dll", "Monitor = No Module", "Monitor"},
      {"Monitor = Quarnholt Trevalo Print Monitor, Twl_PrintMon_x64.dll",
       "Monitor = Quarnholt Trevalo Print Monitor, Twl_Tb_x64.dll", "[SystemFiles]"},
      {"Twl_M37.dat\r\n", "..\\..\\System32\\evil.dll\r\n", "plain file name"},
      {"Twl_M37.dat\r\n", "../evil.dll\r\n", "plain file name"},
      {"Twl_M37.dat\r\n", "TWL_M37_X64.GPD\r\n", "twice"},
      {"Provider = Quarnholt", "Provider = Quarnholt\r\nProvider = Again", "twice"},
      {"Provider = Quarnholt", "Vendor = Quarnholt", "unknown key"},
      {"[Version]", "Stray = line\r\n[Version]", "before the first section"},
      {"[Forms]", "[Forms", "section name"},
      {"M37: 80mm x 3000mm = 80000, 3000000", "M37: 80mm x 3000mm = 80000", "size"},
      {"M37: 80mm x 3000mm = 80000, 3000000", "M37: 80mm x 3000mm = 0, 3000000", "size"},
      {"M37: 80mm x 3000mm = 80000, 3000000", "M37: 80mm x 3000mm = 80000, 3000000\r\nm37: 80MM X 3000MM = 1, 1",
       "twice"},
      {"Class = Printer", "Class = Pri\x01nter", "control character"},
      {"VendorSetup = Twl_Vs_x64.dll, Twl_Vs_VendorSetup", "VendorSetup = Twl_Vs_x64.dll", "VendorSetup"},
      {"VendorSetup = Twl_Vs_x64.dll, Twl_Vs_VendorSetup", "VendorSetup = ..\\evil.dll, Entry", "[DriverFiles]"},
      {"VendorSetup = Twl_Vs_x64.dll, Twl_Vs_VendorSetup", "VendorSetup = Twl_Vs_x64.dll, ", "entry"},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh copy, so the message can come from its own mistake alone.
    std::string text = kGoodInf;
    const size_t at = text.find(c.replace);
    // If kGoodInf changes and a case no longer finds its line, the test stops here instead of
    // checking an unchanged file.
    ASSERT_NE(at, std::string::npos) << c.replace;
    text.replace(at, std::string(c.replace).size(), c.with);
    std::string error;
    SetLastError(0);
    EXPECT_FALSE(ParseDriverPackageInf(text, &error)) << c.with;
    EXPECT_EQ(GetLastError(), kErrorInvalidData);
    // All cases share one error number, so the words of the message are what shows that the
    // intended check refused the file.
    EXPECT_NE(error.find(c.message), std::string::npos) << "'" << error << "' for " << c.with;
  }
}

TEST(DriverPackageInfTest, ErrorsNameTheLine) {
  std::string text = kGoodInf;
  text.replace(text.find("Twl_M37.dat"), 11, "a/b");
  std::string error;
  EXPECT_FALSE(ParseDriverPackageInf(text, &error));
  EXPECT_EQ(error.substr(0, 8), "line 22:");
}

TEST(DriverPackageInfTest, RefusesAFileAboveTheSizeLimit) {
  std::string text = kGoodInf;
  // The good text ends with a line break, so the semicolons form one long comment: the syntax
  // stays valid and the size alone is the reason to refuse.
  text.append(kMaxInfSize, ';');
  EXPECT_FALSE(ParseDriverPackageInf(text));
}

TEST(DriverPackageInfTest, PlainFileNames) {
  for (const char* name : {"Twl_M37_x64.gpd", "a b.dll", "x"}) EXPECT_TRUE(IsPlainFileName(name)) << name;
  // Refused are names that mean a folder, contain a separator, a drive colon or a wildcard, or
  // hold a control character.
  for (const char* name : {"", ".", "..", "a/b", "a\\b", "C:x", "*.dll", "a?b", "a\nb"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
  // Shows that 256 characters are too many; the exact limit is not tested.
  EXPECT_FALSE(IsPlainFileName(std::string(256, 'a')));
}

}  // namespace
}  // namespace platform::install
