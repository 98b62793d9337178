// The byte buffer behind the exported buffer functions, with a replaceable
// allocator so the out-of-memory path can be driven by a test.
// A buffer belongs to one thread at a time; the allocator hook is for tests
// and must be set while no buffer is in use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Twl-ToolBox2/twl_tb2_lfs.h"

namespace twl::tb2 {

// Grows `block` to `size` bytes like realloc: null on failure, the old block
// then left as it was.
using Reallocator = void* (*)(void* block, size_t size);

// Replaces the allocator (null restores the C library's).
void SetBufferReallocatorForTesting(Reallocator reallocator);

Tb2Buffer* CreateBuffer();
// See Twl_Tb2_AddDataToBuffer.
bool AppendToBuffer(Tb2Buffer* buffer, const void* bytes, uint32_t count);
void ClearBuffer(Tb2Buffer* buffer);
void DestroyBuffer(Tb2Buffer* buffer);

}  // namespace twl::tb2
