// Tool-box memory blocks (`La`): zeroed blocks that the library allocates for
// its callers, who free them with Twl_Tb_La_Free (never with free()).
//
// Safe from any thread; a block itself is not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/export.h"

extern "C" {

// A zeroed block of `size` bytes, or null (thread last error: not enough memory).
TWL_EXPORT void* Twl_Tb_La_AllocMem(size_t size);

// The size the block was allocated with; 0 for null.
TWL_EXPORT size_t Twl_Tb_La_AllocMemSize(const void* block);

// A new block holding the old block's bytes (none for a null block) followed
// by `count` bytes; the old block is freed. On failure the result is null, the
// thread last error is set, and the old block is left as it was and still
// belongs to the caller: keep the old pointer until this succeeds.
TWL_EXPORT void* Twl_Tb_La_AllocMemCat(void* block, const void* bytes, size_t count);

// A copy of a UTF-16 text with its terminator; null for null or no memory.
TWL_EXPORT char16_t* Twl_Tb_La_AllocStr(const char16_t* text);

// A copy of a text with its terminator; null for null or no memory.
TWL_EXPORT char* Twl_Tb_La_AllocStrA(const char* text);

// A block of length(a) + length(b) + 1 bytes holding a, b and a NUL; a null
// text counts as empty. Null only when memory runs out.
TWL_EXPORT char* Twl_Tb_La_AllocStrCat(const char* a, const char* b);

// The UTF-16 text in code page 1252 (missing characters as '?') in a block of
// 2 * length + 2 bytes, NUL-terminated; null for null or no memory.
TWL_EXPORT char* Twl_Tb_La_AllocStrWc2Mb(const char16_t* text);

// Frees a block: 1 when freed or for null, 0 when the pointer is not a block.
TWL_EXPORT int Twl_Tb_La_Free(void* block);

}  // extern "C"
