// An application keeps its state in the INI file named after the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/machine_root.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/application.h"

namespace platform::ui {
namespace {

TEST(ApplicationProfile, TextNumberAndBinaryEntriesGoToTheProgramsIniFile) {
  // The root is made first and so destroyed last, after both application objects that use its
  // folders.
  platform::testing::ScopedMachineRoot root;
  Application app;
  ASSERT_FALSE(app.program_name().empty());
  ASSERT_NE(app.profile_store(), nullptr);

  // Nothing has been written yet, so the text and number reads hand back the default they were
  // given, while the binary read, which takes no default, gives no value.
  EXPECT_EQ(app.GetProfileString("Settings", "Printer", "none"), "none");
  EXPECT_EQ(app.GetProfileInt("Settings", "Slot", 3), 3);
  EXPECT_FALSE(app.GetProfileBinary("Settings", "State").has_value());

  EXPECT_TRUE(app.WriteProfileString("Settings", "Printer", "TREVALO M37"));
  EXPECT_TRUE(app.WriteProfileInt("Settings", "Slot", -7));
  // The bytes include zero and values above 0x7F, which would be cut short or altered if the entry
  // were stored as plain characters.
  const uint8_t state[] = {0x00, 0x01, 0xFE, 0xFF};
  EXPECT_TRUE(app.WriteProfileBinary("Settings", "State", state));

  // Another application object of the same program sees the same file.
  Application again;
  EXPECT_EQ(again.GetProfileString("Settings", "Printer", ""), "TREVALO M37");
  EXPECT_EQ(again.GetProfileInt("Settings", "Slot", 0), -7);
  EXPECT_EQ(again.GetProfileBinary("Settings", "State"), (std::vector<uint8_t>{0x00, 0x01, 0xFE, 0xFF}));

  const std::filesystem::path file =
      platform::MachineFolderPath(platform::MachineFolder::kWindows) / (app.program_name() + ".INI");
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Printer=TREVALO M37"), std::string::npos) << file;

  // The second object has already read this entry, so getting the default now shows that it does
  // not hold on to its earlier answer once the first object deletes the section.
  EXPECT_TRUE(app.profile_store()->DeleteSection("Settings"));
  EXPECT_EQ(again.GetProfileString("Settings", "Printer", "gone"), "gone");
}

}  // namespace
}  // namespace platform::ui
