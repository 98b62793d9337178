/*
 * Checks the per-program wrapper over the profile calls: one object made from a program's name
 * stores strings, numbers and binary blocks in that program's own file. Values are written and
 * read back through the wrapper, partly through a second object, which shows that the state lies
 * in the file and not in the object.
 */
#include "platform/profile/program_profile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/machine_root.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::profile {
namespace {
namespace fs = std::filesystem;

class ProgramProfileTest : public ::testing::Test {
 protected:
  // The root must be declared before the profile, whose path is worked out from the machine root
  // in force when it is made.
  testing::ScopedMachineRoot root_;
  ProgramProfile profile_ = ProgramProfile::ForProgram("Twl-CommandTool");
};

TEST_F(ProgramProfileTest, LivesInTheWindowsFolderUnderTheProgramsName) {
  EXPECT_EQ(profile_.path(), MachineFolderPath(MachineFolder::kWindows) / "Twl-CommandTool.INI");
}

TEST_F(ProgramProfileTest, AbsentEntriesReadAsTheDefaults) {
  EXPECT_EQ(profile_.GetString("Printer", "Selected", "none"), "none");
  EXPECT_EQ(profile_.GetInt("Printer", "Group", 3), 3);
  // A missing block is an empty optional, so no default is needed and it stays distinct from a
  // stored block of no bytes.
  EXPECT_FALSE(profile_.GetBinary("Twl-CommandTool-Data", "Block-00"));
}

TEST_F(ProgramProfileTest, StringsNumbersAndBinaryBlocksRoundTrip) {
  std::vector<uint8_t> block(522);
  // The cast wraps: after 0 at i = 255 the values start again at 255, so 522 bytes run through the
  // full range twice and ten bytes more.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(255 - i);
  ASSERT_TRUE(profile_.WriteString("Printer", "Selected", "M37 Line 1"));
  ASSERT_TRUE(profile_.WriteInt("Printer", "Group", -7));
  ASSERT_TRUE(profile_.WriteBinary("Twl-CommandTool-Data", "Block-205", block));
  // An empty block still stores its checksum, so it reads back as present with no bytes.
  ASSERT_TRUE(profile_.WriteBinary("Twl-CommandTool-Data", "Block-206", {}));

  // A second object for the same program sees the same file.
  const ProgramProfile again = ProgramProfile::ForProgram("Twl-CommandTool");
  EXPECT_EQ(again.GetString("printer", "selected"), "M37 Line 1");
  EXPECT_EQ(again.GetInt("Printer", "Group", 0), -7);
  EXPECT_EQ(again.GetBinary("Twl-CommandTool-Data", "Block-205"), block);
  EXPECT_EQ(again.GetBinary("Twl-CommandTool-Data", "Block-206"), std::vector<uint8_t>{});
}

TEST_F(ProgramProfileTest, ADamagedBinaryEntryReadsAsAbsent) {
  // Without its checksum, FF is taken for one, but 01 + 02 gives 03. In the second entry 01 + 03 +
  // FF gives 0x103, so 03 would be needed and 02 is stored. The third is not hex at all.
  ASSERT_TRUE(profile_.WriteString("Data", "Cut", "0102FF"));        // checksum pair missing
  ASSERT_TRUE(profile_.WriteString("Data", "Changed", "0103FF02"));  // a byte changed
  ASSERT_TRUE(profile_.WriteString("Data", "Text", "hello"));
  for (const char* key : {"Cut", "Changed", "Text"}) EXPECT_FALSE(profile_.GetBinary("Data", key)) << key;
}

TEST_F(ProgramProfileTest, ClearingASectionLeavesTheOthers) {
  // The print terminal's history: cleared, then written again from 0.
  ASSERT_TRUE(profile_.WriteString("Command Lines", "Command 0", "old 0"));
  ASSERT_TRUE(profile_.WriteString("Command Lines", "Command 1", "old 1"));
  ASSERT_TRUE(profile_.WriteString("Printer", "Selected", "M24"));
  ASSERT_TRUE(profile_.DeleteSection("Command Lines"));
  // Only "Command 0" is written again, so finding "Command 1" below would mean that old entries
  // outlived the deletion.
  ASSERT_TRUE(profile_.WriteString("Command Lines", "Command 0", "new 0"));
  EXPECT_EQ(profile_.GetString("Command Lines", "Command 0"), "new 0");
  EXPECT_EQ(profile_.GetString("Command Lines", "Command 1", "<gone>"), "<gone>");
  EXPECT_EQ(profile_.GetString("Printer", "Selected"), "M24");
  ASSERT_TRUE(profile_.DeleteKey("Printer", "Selected"));
  EXPECT_EQ(profile_.GetString("Printer", "Selected", "<gone>"), "<gone>");
}

}  // namespace
}  // namespace platform::profile
