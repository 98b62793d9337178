// Tool-box file loading (`Ld`): a whole file in one block of memory, as the
// upload tool reads a binary upload file before checking it.
//
// Safe from any thread; a loaded block is freed by one thread.
#pragma once

#include <cstdint>

#include "common/export.h"

extern "C" {

// Reads the whole file at `path` (Windows form, or an absolute Linux path)
// into a new block. Null for a null path, a missing file, one that is not a
// regular file or cannot be opened, an empty file, a file of 4 GiB or more, no
// memory, or when fewer bytes than its size can be read; the thread last
// error says which. Free with Twl_Tb_Ld_DestroyLoadedData.
TWL_EXPORT void* Twl_Tb_Ld_LoadDataFromFile(const char* path);

// Returns the block (its first byte is the file's first byte) and, when
// `size` is not null, the number of bytes in it; null and a size of 0 for a
// null block.
TWL_EXPORT void* Twl_Tb_Ld_GetLoadedData(void* block, uint32_t* size);

// Frees the block; null is ignored.
TWL_EXPORT void Twl_Tb_Ld_DestroyLoadedData(void* block);

}  // extern "C"
