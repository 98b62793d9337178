// Bit fields and time stamps through the library's exports; time runs on the
// replaceable tick counter.
#include <cstdint>

#include <gtest/gtest.h>

#include "Twl-ToolBox/twl_tb_lbm.h"
#include "Twl-ToolBox/twl_tb_lt.h"
#include "platform/core/tick.h"

namespace {

// Values are right-aligned: the mask 0x0F00 picks 0x0B00 out of 0xABCD, which is returned as 0x0B,
// and a 3 to be set is moved up to 0x0300. An empty mask reads as 0 and changes nothing.
TEST(BitField, GetsAndSetsUnderTheMask) {
  EXPECT_EQ(Twl_Tb_Lbm_GetValueFromBitArea(0xABCD, 0x0F00), 0x0Bu);
  EXPECT_EQ(Twl_Tb_Lbm_SetValueInBitArea(0xABCD, 0x3, 0x0F00), 0xA3CDu);
  EXPECT_EQ(Twl_Tb_Lbm_GetValueFromBitArea(0xABCD, 0), 0u);
  EXPECT_EQ(Twl_Tb_Lbm_SetValueInBitArea(0xABCD, 0x3, 0), 0xABCDu);
  // Value bits that do not fit the mask are dropped.
  EXPECT_EQ(Twl_Tb_Lbm_SetValueInBitArea(0x0000, 0xFF, 0x0F00), 0x0F00u);
  EXPECT_EQ(Twl_Tb_Lbm_SetValueInBitArea(0xFFFFFFFF, 0, 0x80000000), 0x7FFFFFFFu);
  EXPECT_EQ(Twl_Tb_Lbm_GetValueFromBitArea(0x80000000, 0x80000000), 1u);
  EXPECT_EQ(Twl_Tb_Lbm_GetValueFromBitArea(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFFu);
  // Covers each value that the four-bit mask can hold.
  for (uint32_t value = 0; value < 16; ++value) {
    EXPECT_EQ(Twl_Tb_Lbm_GetValueFromBitArea(Twl_Tb_Lbm_SetValueInBitArea(0x12345678, value, 0x000F0000), 0x000F0000),
              value);
  }
}

TEST(TimeStamp, AgesOnTheTickCounter) {
  platform::FakeTickCounter clock(1000);
  const uint32_t stamp = Twl_Tb_Lt_GetStampMs();
  EXPECT_EQ(stamp, 1000u);
  EXPECT_EQ(Twl_Tb_Lt_GetAgeMs(stamp), 0u);
  clock.Advance(499);
  EXPECT_EQ(Twl_Tb_Lt_GetAgeMs(stamp), 499u);
  // The limit itself counts as timed out: an age of 499 is still within 500, one more millisecond
  // is not.
  EXPECT_EQ(Twl_Tb_Lt_IsTimeOutMs(stamp, 500), 0);
  clock.Advance(1);
  EXPECT_EQ(Twl_Tb_Lt_IsTimeOutMs(stamp, 500), 1);
  EXPECT_EQ(Twl_Tb_Lt_IsTimeOutMs(stamp, 0), 1);
}

TEST(TimeStamp, AgeAcrossTheWrapIsOneShort) {
  platform::FakeTickCounter clock(0x00000010);
  // The stamp lies 15 ticks before the counter's maximum and the clock 16 past zero, which makes
  // 31; the step from the maximum to zero is not counted.
  EXPECT_EQ(Twl_Tb_Lt_GetAgeMs(0xFFFFFFF0), 31u);
  EXPECT_EQ(Twl_Tb_Lt_IsTimeOutMs(0xFFFFFFF0, 31), 1);
  EXPECT_EQ(Twl_Tb_Lt_IsTimeOutMs(0xFFFFFFF0, 32), 0);
  clock.Set(0);
  // By the same sum, 0 ticks up to the maximum and 0 after it give an age of 0.
  EXPECT_EQ(Twl_Tb_Lt_GetAgeMs(0xFFFFFFFF), 0u);
  // Without a wrap the plain difference applies, however large.
  clock.Set(0xFFFFFFFF);
  EXPECT_EQ(Twl_Tb_Lt_GetAgeMs(0), 0xFFFFFFFFu);
  EXPECT_EQ(Twl_Tb_Lt_GetAgeMs(0xFFFFFF00), 0xFFu);
}

}  // namespace
