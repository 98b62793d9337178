// The firmware patch command: its bytes, and how it is written.
#include <gtest/gtest.h>

#include <vector>

#include "common/data_exchange/firmware_patch.h"
#include "common/data_exchange/tests/scripted_channel.h"

namespace twl::dx {
namespace {
using testing::Bytes;
using testing::Operation;
using testing::ScriptedChannel;

TEST(FirmwarePatchCommand, MaskGoesMostSignificantByteFirstWithOnlyTheSixPatchBits) {
  // The last two rows set bits outside 0x3F: 0xFFFFFFFF keeps just the six patch bits, and
  // 0x12345640 keeps none, because its low byte 0x40 lies above them.
  const struct {
    uint32_t mask;
    Bytes command;
  } cases[] = {
      {0x00000021, {0x1B, 0xF1, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x21}},
      {0x00000000, {0x1B, 0xF1, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0x0000003F, {0x1B, 0xF1, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x3F}},
      {0xFFFFFFFF, {0x1B, 0xF1, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x3F}},
      {0x12345640, {0x1B, 0xF1, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    const auto command = FirmwarePatchCommand(c.mask);
    EXPECT_EQ(Bytes(command.begin(), command.end()), c.command) << std::hex << c.mask;
  }
}

// Compares the whole log, so the order, the sizes, the time-outs and the single pause at the end
// all count.
TEST(SendFirmwarePatch, WritesHeadThenPayloadThenLetsThePrinterSettle) {
  ScriptedChannel channel;
  ASSERT_TRUE(SendFirmwarePatch(channel, 0x21, [&](uint32_t ms) { channel.Pause(ms); }));
  const std::vector<Operation> expected = {
      {Operation::kWrite, {0x1B, 0xF1, 0x03, 0x05}, 4, 5000},
      {Operation::kWrite, {0x00, 0x00, 0x00, 0x00, 0x21}, 5, 5000},
      {Operation::kPause, {}, 0, 250},
  };
  EXPECT_EQ(channel.log, expected);
}

// The rows cut the head to nothing, the head to 3 of 4 bytes, and the payload to 4 of 5.
TEST(SendFirmwarePatch, AShortWriteFailsAndSendsNothingMore) {
  const struct {
    size_t write;
    size_t taken;
    size_t writes_made;
  } cases[] = {{0, 0, 1}, {0, 3, 1}, {1, 4, 2}};
  for (const auto& c : cases) {
    ScriptedChannel channel;
    channel.ShortenWrite(c.write, c.taken);
    EXPECT_FALSE(SendFirmwarePatch(channel, 0x01, [&](uint32_t ms) { channel.Pause(ms); }));
    // The log holds pauses as well as writes, so its size also shows that no settling pause
    // follows a failed write.
    EXPECT_EQ(channel.log.size(), c.writes_made) << "write " << c.write << " taking " << c.taken;
  }
}

}  // namespace
}  // namespace twl::dx
