/*
 * Hands out zeroed heap blocks with a header in front that holds a magic word and the size.
 * Callers get the address just behind the header, and the other functions step back from it to
 * recognise the block. Growing means a new block and a copy. The replaceable allocator is the only
 * shared state, and it is atomic.
 */
#include "Twl-ToolBox/memory_block.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/last_error.h"

namespace twl::tb {
namespace {

// Precedes every block. The magic word is a sanity check, not a guarantee:
// it turns a pointer that never was a block of ours (or whose header was
// cleared by a free) into a refusal instead of a heap corruption.
struct alignas(alignof(std::max_align_t)) BlockHeader {
  uint64_t magic;
  // The caller's byte count, without the header.
  size_t size;
};
constexpr uint64_t kBlockMagic = 0x4B4C4254'4C4D5754ull;

std::atomic<BlockAllocator> g_allocator{nullptr};

// Reads the bytes in front of the pointer, so callers deal with null before they come here.
BlockHeader* HeaderOf(const void* block) {
  auto* header = reinterpret_cast<BlockHeader*>(const_cast<void*>(block)) - 1;
  return header->magic == kBlockMagic ? header : nullptr;
}

}  // namespace

void* AllocateBlock(size_t size) {
  // Without this test, a size near the maximum would wrap in the sum below and yield a block far
  // too small.
  if (size > std::numeric_limits<size_t>::max() - sizeof(BlockHeader)) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
  const BlockAllocator allocator = g_allocator.load(std::memory_order_acquire);
  // A replacement must return zeroed memory that std::free accepts, because FreeBlock uses that
  // whichever allocator is set.
  void* memory = allocator ? allocator(1, sizeof(BlockHeader) + size) : std::calloc(1, sizeof(BlockHeader) + size);
  if (memory == nullptr) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
  auto* header = static_cast<BlockHeader*>(memory);
  header->magic = kBlockMagic;
  header->size = size;
  return header + 1;
}

size_t BlockSize(const void* block) {
  if (block == nullptr) return 0;
  const BlockHeader* header = HeaderOf(block);
  return header ? header->size : 0;
}

void* ConcatenateBlock(void* block, const void* bytes, size_t count) {
  size_t old_size = 0;
  if (block != nullptr) {
    const BlockHeader* header = HeaderOf(block);
    if (header == nullptr) {
      platform::SetLastError(platform::kErrorInvalidHandle);
      return nullptr;
    }
    old_size = header->size;
  }
  if (bytes == nullptr && count > 0) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return nullptr;
  }
  if (count > std::numeric_limits<size_t>::max() - old_size) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
  auto* joined = static_cast<uint8_t*>(AllocateBlock(old_size + count));
  if (joined == nullptr) return nullptr;
  if (old_size > 0) std::memcpy(joined, block, old_size);
  if (count > 0) std::memcpy(joined + old_size, bytes, count);
  // Comes last, so a failed allocation leaves the old block whole, and `bytes` may even point into
  // it.
  FreeBlock(block);
  return joined;
}

bool FreeBlock(void* block) {
  if (block == nullptr) return true;
  BlockHeader* header = HeaderOf(block);
  if (header == nullptr) {
    platform::SetLastError(platform::kErrorInvalidHandle);
    return false;
  }
  header->magic = 0;
  std::free(header);
  return true;
}

void SetBlockAllocatorForTesting(BlockAllocator allocator) { g_allocator.store(allocator, std::memory_order_release); }

}  // namespace twl::tb
