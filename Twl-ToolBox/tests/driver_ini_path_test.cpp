#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Twl-ToolBox/driver_ini_path.h"

namespace {

TEST(DriverIniPath, TableOfDataFilePaths) {
  struct Case {
    const char* data_file;
    const char* ini;
  };
  const Case cases[] = {
      {"C:\\d\\abc_x64.gpd", "C:\\d\\abc.dat"},
      {"C:\\d\\_x64.gpd", "C:\\d\\_x64.dat"},       // base name of exactly four characters
      {"C:\\d\\a_x64.gpd", "C:\\d\\a.dat"},         // five characters
      {"C:\\d\\abc_X64.gpd", "C:\\d\\abc_X64.dat"},  // exact case only
      {"C:\\d\\abc.gpd", "C:\\d\\abc.dat"},
      {"C:\\d\\abc_x64_x64.gpd", "C:\\d\\abc_x64.dat"},
      {"C:\\d\\m.v2_x64.gpd", "C:\\d\\m.v2.dat"},  // only the last dot starts the extension
      {"C:\\d.x\\abc_x64", "C:\\d.x\\abc.dat"},    // a dot in a folder is no extension
      {"C:/d/e/Twl_M37_x64.gpd", "C:/d/e/Twl_M37.dat"},
      {"C:abc_x64.gpd", "C:abc.dat"},
      {"abc_x64.gpd", "abc.dat"},
      {"\\\\server\\share\\M24_x64.gpd", "\\\\server\\share\\M24.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(twl::tb::DriverIniPathOf(c.data_file), std::optional<std::string>(c.ini)) << c.data_file;
  }
  EXPECT_EQ(twl::tb::DriverIniPathOf(""), std::nullopt);
}

}  // namespace
