// Record fields bounded and terminated whatever a stored record holds, the
// record's entries taken over one by one from the profile but only all
// together from a tool-data file, and the default extension of a chosen name.
#include "toolkit/upload_builder/tool_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/profile/program_profile.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::builder {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ToolStateFields, PathsBoundedByTheirFieldAndAlwaysTerminated) {
  char field[kPathField];
  std::fill(std::begin(field), std::end(field), 'x');
  PutTextField(field, "/tmp/a.bmp");
  EXPECT_EQ(TextField(field), "/tmp/a.bmp");
  EXPECT_TRUE(std::all_of(field + 10, field + kPathField, [](char c) { return c == '\0'; }));

  const std::string long_path(400, 'p');
  PutTextField(field, long_path);
  EXPECT_EQ(TextField(field), std::string(259, 'p'));
  EXPECT_EQ(field[259], '\0');
  EXPECT_EQ(BoundedPath(long_path), std::string(259, 'p'));

  // A stored field without any NUL still reads as at most 259 characters.
  std::fill(std::begin(field), std::end(field), 'q');
  EXPECT_EQ(TextField(field), std::string(259, 'q'));
}

TEST(ToolStateFields, DefaultExtensionOnlyForANameWithout) {
  EXPECT_EQ(WithDefaultExtension("/data/images", "TwlBin"), "/data/images.TwlBin");
  EXPECT_EQ(WithDefaultExtension("/data/images.bin", "TwlBin"), "/data/images.bin");
  EXPECT_EQ(WithDefaultExtension("/data.d/images", "TwlItd"), "/data.d/images.TwlItd");
  EXPECT_EQ(WithDefaultExtension("", "TwlBin"), "");
  EXPECT_EQ(BlockKey(0), "Block-00");
  EXPECT_EQ(BlockKey(4), "Block-04");
}

TEST(ToolStateRecords, ProfileEntriesTakenOverOneByOneWhenTheirSizeFits) {
  platform::testing::ScopedMachineRoot root;
  const RecordBlocks blocks{"Test-Tool-Data", {4, 3}};
  const Bytes stored = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_TRUE(StoreProfileRecord("Test-Tool", blocks, stored));
  Bytes record(7, 0);
  EXPECT_EQ(LoadProfileRecord("Test-Tool", blocks, record), 2u);
  EXPECT_EQ(record, stored);

  // An entry of another size is ignored; the other one still counts.
  platform::profile::ProgramProfile::ForProgram("Test-Tool").WriteBinary("Test-Tool-Data", "Block-01", Bytes{9, 9});
  Bytes partly(7, 0xEE);
  EXPECT_EQ(LoadProfileRecord("Test-Tool", blocks, partly), 1u);
  EXPECT_EQ(partly, (Bytes{1, 2, 3, 4, 0xEE, 0xEE, 0xEE}));

  // Nothing stored: nothing changes.
  Bytes untouched(7, 0xAB);
  EXPECT_EQ(LoadProfileRecord("Other-Tool", blocks, untouched), 0u);
  EXPECT_EQ(untouched, Bytes(7, 0xAB));
}

TEST(ToolStateRecords, ToolDataFilesReplaceTheRecordOnlyWhole) {
  platform::testing::ScopedMachineRoot root;
  const RecordBlocks blocks{"ImageToolData", {1000, 684}};
  Bytes record(1684);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 7);
  const auto file = root.path() / "prefs.TwlItd";
  ASSERT_TRUE(WriteToolDataFile(file, blocks, record));
  Bytes read(1684, 0);
  ASSERT_TRUE(ReadToolDataFile(file, blocks, read));
  EXPECT_EQ(read, record);

  // The second entry missing: the record stays as it was.
  std::ofstream(root.path() / "half.TwlItd") << "[ImageToolData]\r\n";
  ASSERT_TRUE(WriteToolDataFile(root.path() / "half.TwlItd", {"ImageToolData", {1000}}, record));
  Bytes kept(1684, 0x5A);
  EXPECT_FALSE(ReadToolDataFile(root.path() / "half.TwlItd", blocks, kept));
  EXPECT_EQ(kept, Bytes(1684, 0x5A));
  EXPECT_FALSE(ReadToolDataFile(root.path() / "missing.TwlItd", blocks, kept));
}

}  // namespace
}  // namespace twl::builder
