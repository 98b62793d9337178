// The memory blocks that the tool-box library hands to its callers, who free
// them with the library's free function. Each block remembers its size.
//
// Safe from any thread; a block itself is not shared between threads.
#pragma once

#include <cstddef>

namespace twl::tb {

// A zeroed block of `size` bytes (0 is allowed), or null with the thread last
// error set to "not enough memory".
void* AllocateBlock(size_t size);

// The size that the block was allocated with; 0 for null or for a pointer that
// is not a block of this library.
size_t BlockSize(const void* block);

// A new block holding the old block's bytes (none when `block` is null)
// followed by `count` bytes from `bytes`; the old block is freed. On failure
// (no memory, a size that overflows, null bytes with a count, a foreign block)
// the result is null, the thread last error tells why, and the old block is
// left untouched and still belongs to the caller.
void* ConcatenateBlock(void* block, const void* bytes, size_t count);

// Frees a block; true for null too. False (and nothing freed) for a pointer
// that is not a live block of this library.
bool FreeBlock(void* block);

// Test seam for the out-of-memory paths: a calloc-like function used for every
// block from now on; null restores the system allocator.
using BlockAllocator = void* (*)(size_t count, size_t size);
void SetBlockAllocatorForTesting(BlockAllocator allocator);

}  // namespace twl::tb
