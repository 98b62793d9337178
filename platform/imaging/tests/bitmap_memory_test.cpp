/*
 * Checks the block allocator for bitmap memory: blocks from one byte to over 6 MiB come zeroed,
 * aligned to 16 bytes and writable to the last byte, while empty requests give nothing.
 */
#include "platform/imaging/bitmap_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace platform::imaging {
namespace {

TEST(BitmapMemory, BlocksOfEverySizeAreZeroAlignedAndWritable) {
  for (size_t size : {size_t{1}, size_t{4096}, size_t{1} << 20, (size_t{6} << 20) + 123}) {
    auto* block = static_cast<uint8_t*>(AllocateBitmapMemory(size));
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
    // Stepping 4093 bytes, just under 4096, samples every 4 KiB stretch of a block.
    for (size_t i = 0; i < size; i += 4093) ASSERT_EQ(block[i], 0) << size;
    EXPECT_EQ(block[size - 1], 0);
    std::memset(block, 0xFF, size);
    EXPECT_EQ(block[size - 1], 0xFF);
    FreeBitmapMemory(block, size);
  }
}

TEST(BitmapMemory, NothingForNothing) {
  EXPECT_EQ(AllocateBitmapMemory(0), nullptr);
  FreeBitmapMemory(nullptr, 0);
  FreeBitmapMemory(nullptr, size_t{8} << 20);
}

}  // namespace
}  // namespace platform::imaging
