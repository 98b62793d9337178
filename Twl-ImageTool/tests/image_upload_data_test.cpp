// The "IMAGES" block data on synthetic pictures whose bytes are known, and
// the capacity bounds at the exact sizes: the last size written and the
// first refused.
#include "Twl-ImageTool/image_upload_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/upload_builder/testing/tool_testing.h"
#include "common/upload_pictures/image_capacity.h"
#include "common/upload_pictures/testing/function_grid.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::image_tool {
namespace {

using pictures::testing::FunctionGrid;

using Bytes = std::vector<uint8_t>;

TEST(ImageBlockData, EntriesInSlotOrderWithTheirPackedRows) {
  // Slot 3: 9 x 2, a diagonal; slot 7: 3 x 1, all black.
  const FunctionGrid diagonal(9, 2, [](uint32_t x, uint32_t y) { return x == y || x == 8; });
  const FunctionGrid bar(3, 1, [](uint32_t, uint32_t) { return true; });
  SlotPictures slots{};
  slots[7] = &bar;
  slots[3] = &diagonal;
  EXPECT_EQ(UsedBytes(slots), 2u * 2 + 1);
  EXPECT_EQ(BlockDataBytes(slots), 6u + 4 + 6 + 1);
  const builder::BlockDataResult result = BuildImageBlockData(slots, pictures::kFirmwareTrevalo);
  ASSERT_TRUE(result.error.empty()) << result.error;
  const Bytes expected = {
      0x01, 0x03, 0x09, 0x00, 0x02, 0x00,  // present, slot 3, 9 x 2
      0x80, 0x80, 0x40, 0x80,              // rows of two bytes, pixel 8 in bit 7 of the second
      0x01, 0x07, 0x03, 0x00, 0x01, 0x00,  // slot 7, 3 x 1
      0xE0,
  };
  EXPECT_EQ(result.data, expected);
}

// A picture file as the dialog loads it: only pure black sets a bit, however
// dark the other colours are.
TEST(ImageBlockData, OnlyPureBlackPixelsOfAPictureFileAreSet) {
  platform::testing::ScopedMachineRoot root;
  const auto path = root.path() / "greys.bmp";
  const platform::imaging::Bgra colours[] = {
      {0, 0, 0, 255}, {1, 1, 1, 255}, {0, 0, 1, 255}, {1, 0, 0, 255}, {0, 0, 0, 255}, {40, 40, 40, 255},
      {255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
  ASSERT_TRUE(builder::testing::WritePictureFile(path, 9, 1, [&](uint32_t x, uint32_t) { return colours[x]; }));
  const std::optional<platform::imaging::Picture> picture = platform::imaging::LoadPicture(path);
  ASSERT_TRUE(picture);
  const pictures::PicturePixels grid(*picture);
  SlotPictures slots{};
  slots[0] = &grid;
  const builder::BlockDataResult result = BuildImageBlockData(slots, pictures::kFirmwareTrevalo);
  EXPECT_EQ(result.data, (Bytes{1, 0, 9, 0, 1, 0, 0x89, 0x80}));
}

TEST(ImageBlockData, A640By480PictureTakes38400BytesOfRows) {
  const FunctionGrid picture(640, 480);
  SlotPictures slots{};
  slots[0] = &picture;
  EXPECT_EQ(UsedBytes(slots), 38400u);
  const builder::BlockDataResult result = BuildImageBlockData(slots, pictures::kFirmwareTrevalo);
  ASSERT_TRUE(result.error.empty());
  EXPECT_EQ(result.data.size(), 38406u);
}

// Kind 0 takes 512 KB less 30 bytes, heads included: 524258 bytes are
// written and 524259 refused, although "Create" is offered for both.
TEST(ImageBlockData, CapacityEdgesOfEveryFirmwareKind) {
  const FunctionGrid large(64, 65000);  // 520000 bytes of rows
  const FunctionGrid fits(16, 2123);    // 4246
  const FunctionGrid one_more(248, 137);  // 4247
  SlotPictures last_written{};
  last_written[0] = &large;
  last_written[1] = &fits;
  SlotPictures first_refused{};
  first_refused[0] = &large;
  first_refused[1] = &one_more;
  ASSERT_EQ(BlockDataBytes(last_written), 524258u);
  ASSERT_EQ(BlockDataBytes(first_refused), 524259u);
  EXPECT_TRUE(pictures::UsedBytesAllowCreate(UsedBytes(first_refused)));

  const builder::BlockDataResult written = BuildImageBlockData(last_written, pictures::kFirmwareTrevalo);
  EXPECT_TRUE(written.error.empty());
  EXPECT_EQ(written.data.size(), 524258u);
  for (uint32_t kind : {uint32_t{pictures::kFirmwareTrevalo}, 7u}) {
    const builder::BlockDataResult refused = BuildImageBlockData(first_refused, kind);
    EXPECT_EQ(refused.error, "ERROR\nIMAGE STORAGE CAPACITY EXHAUSTED") << kind;
    EXPECT_TRUE(refused.data.empty());
  }
  // The larger areas take it.
  EXPECT_TRUE(BuildImageBlockData(first_refused, pictures::kFirmwareQz2Mb).error.empty());

}

TEST(ImageBlockData, PicturesTooLargeForTheHeadAreRefusedNotCut) {
  const FunctionGrid too_wide(65536, 1);
  SlotPictures slots{};
  slots[2] = &too_wide;
  EXPECT_EQ(BuildImageBlockData(slots, pictures::kFirmwareQz4Mb).error, "ERROR\nIMAGE STORAGE CAPACITY EXHAUSTED");
}

TEST(ImageBlockData, ProgressRisesToTheEndAndAStopEndsTheWork) {
  const FunctionGrid a(8, 4);
  const FunctionGrid b(8, 2);
  SlotPictures slots{};
  slots[0] = &a;
  slots[5] = &b;
  std::vector<int> seen;
  const builder::BlockDataResult result = BuildImageBlockData(slots, 0, [&](int per_mille) {
    seen.push_back(per_mille);
    return false;
  });
  ASSERT_TRUE(result.error.empty());
  EXPECT_EQ(seen, (std::vector<int>{125, 250, 375, 500, 750, 1000}));

  int calls = 0;
  const builder::BlockDataResult stopped = BuildImageBlockData(slots, 0, [&](int) { return ++calls == 3; });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.data.empty());
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace twl::image_tool
