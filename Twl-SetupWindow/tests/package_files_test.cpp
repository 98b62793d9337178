// The model driver packages the program ships: their INF files install only
// files the program also knows how to update and remove, the model data and
// driver INI files say what the modules expect of them, the test pages have
// the print file framing, and the laid-out folder holds what the program
// takes from it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "Twl-SetupWindow/driver_files.h"
#include "common/driver_settings.h"
#include "common/printer_command_language.h"
#include "common/version_record.h"
#include "platform/core/ascii_case.h"
#include "platform/install/driver_package.h"
#include "platform/profile/ini_document.h"
#include "platform/spooler/model_data.h"

namespace twl::setup {
namespace {
namespace fs = std::filesystem;
namespace pi = platform::install;

const fs::path kDriverSource = TWL_DRIVER_SOURCE_DIR;
const fs::path kSetupFolder = TWL_SETUP_FOLDER;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Model {
  const char* name;
  const char* width_text;  // in the form names
  int dots;
};
constexpr Model kModels[] = {{"M24", "56mm", 448}, {"M37", "80mm", 640}};

TEST(ModelPackageTest, EveryFileAPackageInstallsIsOneTheUpdateAndUninstallKnow) {
  std::set<std::string> system_rows, driver_rows;
  for (const DriverFileRow& row : kDriverFileTable) {
    (row.directory == DirectoryKeyword::kSysDir ? system_rows : driver_rows).insert(row.file_name);
  }
  for (const Model& model : kModels) {
    const std::string inf_name = std::string("Quarnholt-Trevalo-") + model.name + ".x64.inf";
    std::string error;
    const auto inf = pi::ParseDriverPackageInf(ReadText(kDriverSource / inf_name), &error);
    ASSERT_TRUE(inf) << inf_name << ": " << error;
    EXPECT_EQ(inf->driver_name, std::string("Quarnholt Trevalo ") + model.name);
    EXPECT_EQ(inf->monitor_name, "Quarnholt Trevalo Print Monitor");
    EXPECT_EQ(inf->previous_names, std::vector<std::string>{std::string("Quarnholt M-") + (model.name + 1)});
    for (const std::string& file : inf->driver_files) EXPECT_TRUE(driver_rows.count(file)) << file;
    for (const std::string& file : inf->system_files) EXPECT_TRUE(system_rows.count(file)) << file;
    for (const pi::InfForm& form : inf->forms) {
      EXPECT_EQ(form.name.substr(0, 4), std::string(model.name) + ":") << form.name;
    }
    // The driver INI file and the test page lie where the modules derive them from the data file.
    EXPECT_EQ(inf->data_file, std::string("Twl_") + model.name + "_x64.gpd");
    for (const char* derived : {".dat", ".prn"}) {
      const std::string name = std::string("Twl_") + model.name + derived;
      EXPECT_NE(std::find(inf->driver_files.begin(), inf->driver_files.end(), name), inf->driver_files.end()) << name;
    }
  }
}

TEST(ModelPackageTest, TheModelDataOffersTheDefaultBinAndTheFormsOfThePackage) {
  for (const Model& model : kModels) {
    std::string error;
    const auto data =
        platform::spooler::LoadModelData(kDriverSource / (std::string("Twl_") + model.name + "_x64.gpd"), &error);
    ASSERT_TRUE(data) << error;
    ASSERT_EQ(data->bins.size(), 1u);
    EXPECT_EQ(data->bins[0].name, std::string(model.name) + " DEFAULT");
    const auto* paper = data->FindPaper(data->default_paper);
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->name, std::string(model.name) + ": " + model.width_text + " x 3000mm");
    EXPECT_EQ(paper->width * 8 / 10, model.dots);  // 8 dots per millimetre
    // The rendering plug-in's part: size 24, signature 0xFFFFFFFF, version 1.
    const std::vector<uint8_t> expected = {24, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0,
                                           0,  0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0};
    EXPECT_EQ(data->private_devmode, expected);
  }
}

TEST(ModelPackageTest, TheDriverIniFilesHoldEveryDefaultSetting) {
  for (const Model& model : kModels) {
    const std::string text = ReadText(kDriverSource / (std::string("Twl_") + model.name + ".dat"));
    const platform::profile::IniDocument ini = platform::profile::IniDocument::Parse(text);
    for (const SettingsIniKey& key : kDefaultSettingsKeys) {
      const auto value = ini.Value(kIniSectionDefaultSettings, key.name);
      ASSERT_TRUE(value) << model.name << " " << key.name;
      if (key.kind != SettingsIniKey::Kind::kText) {
        EXPECT_EQ(*value, std::to_string(key.default_value)) << model.name << " " << key.name;
      } else {
        EXPECT_EQ(*value, "") << key.name;
      }
    }
    EXPECT_EQ(ini.Value(kIniSectionAction, kIniKeyUseDefaultSettings), "0");
  }
}

TEST(ModelPackageTest, TestPagesHaveThePrintFileFraming) {
  namespace pcl = twl::pcl;
  for (const Model& model : kModels) {
    const std::string page = ReadText(kSetupFolder / "Data" / (std::string("Twl_") + model.name + ".prn"));
    const size_t n = page.size();
    ASSERT_GT(n, 31u);
    const auto at = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
      return page.compare(offset, bytes.size(), std::string(bytes.begin(), bytes.end())) == 0;
    };
    EXPECT_TRUE(at(0, {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcDensity, 1}));
    EXPECT_TRUE(at(5, {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcSpeed, 1}));
    EXPECT_TRUE(at(n - 21, {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcEndOfPrint, 1}));
    EXPECT_TRUE(at(n - 16, {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcPresenter, 4}));
    EXPECT_TRUE(at(n - 8, {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcPresenter, 4}));
    // Ten NUL bytes and a form feed: the page end the print monitor looks for.
    EXPECT_TRUE(at(n - 32, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, pcl::kFormFeed}));
    // One dot line is a head's width.
    EXPECT_TRUE(at(11, {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcDotLine, static_cast<uint8_t>(model.dots / 8)}));
  }
}

TEST(ModelPackageTest, TheLaidOutFolderHoldsWhatTheProgramTakesFromIt) {
  for (const char* file : {"Twl-SetupWindow", "Data/difxapi.x64.dll", "Data/Twl-Setup.x32.exe",
                           "Driver/Quarnholt-Trevalo-M24.x64.inf", "Driver/Quarnholt-Trevalo-M37.x64.inf"}) {
    EXPECT_TRUE(fs::exists(kSetupFolder / file)) << file;
  }
  // The model driver libraries carry the package's release.
  for (const Model& model : kModels) {
    const auto record = ReadVersionRecord(kSetupFolder / "Data" / (std::string("Twl_") + model.name + "_x64.dll"));
    ASSERT_TRUE(record) << model.name;
    EXPECT_EQ(ComposeReleaseText(*record), "R8-V2.04");
  }
  // Every module of the package that the folder carries is a copy under the package's name.
  for (const char* module : {"Twl_Tb_x64.dll", "Twl_M24_x64.dll", "Twl_M37_x64.dll"}) {
    EXPECT_EQ(ReadText(kSetupFolder / "Data" / module), ReadText(kSetupFolder / "Driver" / module)) << module;
  }
}

}  // namespace
}  // namespace twl::setup
