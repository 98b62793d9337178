#include "platform/core/tick.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FakeTickCounter, ReplacesTheCounterAndWrapsModulo2To32) {
  FakeTickCounter fake(0xFFFFFFF0u);
  EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
  fake.Advance(0x20);
  EXPECT_EQ(TickCount(), 0x10u);
  // Differences taken in 32 bits stay right across the wrap.
  EXPECT_EQ(static_cast<uint32_t>(TickCount() - 0xFFFFFFF0u), 0x20u);
}

TEST(FakeTickCounter, RealCounterComesBackWhenTheFakeEnds) {
  { FakeTickCounter fake(7); }
  const uint32_t before = TickCount();
  Sleep(5);
  EXPECT_GE(static_cast<uint32_t>(TickCount() - before), 4u);
}

}  // namespace
}  // namespace platform
