// The out-of-memory paths of the memory blocks, with an allocator that fails.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "Twl-ToolBox/memory_block.h"
#include "platform/core/last_error.h"

namespace {

// Makes each block allocation fail on demand, to show that running out of memory is reported and
// costs the caller no data. A test that needs a valid block creates it first, then installs the
// failing allocator; passing null brings the normal one back.
void* FailingAllocator(size_t, size_t) { return nullptr; }

class WithFailingAllocator : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so the failing allocator does not reach later
  // tests.
  void TearDown() override { twl::tb::SetBlockAllocatorForTesting(nullptr); }
};

TEST_F(WithFailingAllocator, AppendKeepsTheOldBlockWhenMemoryRunsOut) {
  void* block = twl::tb::ConcatenateBlock(nullptr, "before", 6);
  ASSERT_NE(block, nullptr);

  twl::tb::SetBlockAllocatorForTesting(&FailingAllocator);
  // Cleared so that an error left by an earlier call cannot satisfy the check below.
  platform::SetLastError(0);
  EXPECT_EQ(twl::tb::ConcatenateBlock(block, "after", 5), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorNotEnoughMemory);
  ASSERT_EQ(twl::tb::BlockSize(block), 6u);
  EXPECT_EQ(std::memcmp(block, "before", 6), 0);

  twl::tb::SetBlockAllocatorForTesting(nullptr);
  // Success gives up the old block, so only joined is freed.
  void* joined = twl::tb::ConcatenateBlock(block, "after", 5);  // the caller tries again
  ASSERT_NE(joined, nullptr);
  ASSERT_EQ(twl::tb::BlockSize(joined), 11u);
  EXPECT_EQ(std::memcmp(joined, "beforeafter", 11), 0);
  EXPECT_TRUE(twl::tb::FreeBlock(joined));
}

TEST_F(WithFailingAllocator, AllocationFailsWithNotEnoughMemory) {
  twl::tb::SetBlockAllocatorForTesting(&FailingAllocator);
  platform::SetLastError(0);
  EXPECT_EQ(twl::tb::AllocateBlock(16), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorNotEnoughMemory);
  EXPECT_EQ(twl::tb::ConcatenateBlock(nullptr, "x", 1), nullptr);
}

}  // namespace
