// Memory for the pixels of large in-memory bitmaps, such as a page raster of
// several megabytes: zero-filled blocks that the system backs with large
// pages where it can. A fresh page raster is written from end to end once per
// page, and with small pages every 4 KB of it costs a fault of its own.
// Safe from any thread; blocks are independent.
#pragma once

#include <cstddef>

namespace platform::imaging {

// A zero-filled block of `size` bytes (at least 1), aligned to 16 bytes, or
// null when no memory is left. Free it with FreeBitmapMemory and the same size.
void* AllocateBitmapMemory(size_t size);

// Frees a block from AllocateBitmapMemory; null is ignored.
void FreeBitmapMemory(void* block, size_t size);

}  // namespace platform::imaging
