/*
 * Keeps a growing block of bytes in C-allocated memory, with the growth going through a
 * replaceable reallocator. A buffer starts zeroed, appending enlarges its block, clearing empties
 * it for reuse and destroying frees the structure too.
 */
#include "Twl-ToolBox2/byte_buffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/core/last_error.h"

namespace twl::tb2 {
namespace {

void* SystemReallocate(void* block, size_t size) { return std::realloc(block, size); }

std::atomic<Reallocator> g_reallocate{&SystemReallocate};

}  // namespace

void SetBufferReallocatorForTesting(Reallocator reallocator) {
  // Whatever the replacement returns must be fit for std::free, which releases the block later.
  g_reallocate.store(reallocator ? reallocator : &SystemReallocate);
}

Tb2Buffer* CreateBuffer() {
  auto* buffer = static_cast<Tb2Buffer*>(std::calloc(1, sizeof(Tb2Buffer)));
  if (!buffer) platform::SetLastError(platform::kErrorNotEnoughMemory);
  return buffer;
}

bool AppendToBuffer(Tb2Buffer* buffer, const void* bytes, uint32_t count) {
  if (!buffer || !bytes) return false;
  // Appending nothing succeeds only if the buffer already holds a block.
  if (count == 0) return buffer->data != nullptr;
  // Subtracting keeps the test itself from wrapping: with 0xFFFFFFF0 bytes held, 15 more fit and
  // 16 are refused.
  if (count > UINT32_MAX - buffer->count) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return false;
  }
  const size_t size = size_t{buffer->count} + count;
  // The old block stays the buffer's until the new one exists, so a failed
  // append loses nothing that was already there.
  auto* grown = static_cast<uint8_t*>(g_reallocate.load()(buffer->data, size));
  if (!grown) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return false;
  }
  // `bytes` must not point into the buffer's own block, which the reallocation may have moved.
  std::memcpy(grown + buffer->count, bytes, count);
  buffer->data = grown;
  buffer->count = static_cast<uint32_t>(size);
  return true;
}

void ClearBuffer(Tb2Buffer* buffer) {
  if (!buffer) return;
  std::free(buffer->data);
  buffer->data = nullptr;
  buffer->count = 0;
}

void DestroyBuffer(Tb2Buffer* buffer) {
  if (!buffer) return;
  ClearBuffer(buffer);
  std::free(buffer);
}

}  // namespace twl::tb2
