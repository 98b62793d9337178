// Tool-box registry values (`Lr`): values under a key of the local machine's
// registry, read as raw bytes or strings, written as string values. Offered to
// other programs; the package's own modules keep their data elsewhere.
//
// Safe from any thread. Every function returns 1 on success and 0 on failure,
// with the registry's error as the thread last error, and 0 for any null
// argument or a size of 0 (thread last error kErrorInvalidParameter).
#pragma once

#include <cstdint>

#include "common/export.h"

extern "C" {

// Reads the value `value_name` of the key `subkey` ('\'-separated path below
// HKEY_LOCAL_MACHINE), whatever its type, into the buffer of `size` bytes. A
// value larger than the buffer fails (kErrorMoreData) and leaves the buffer
// as it was.
TWL_EXPORT int Twl_Tb_Lr_GetRegKeyData(const char* subkey, const char* value_name, void* buffer, uint32_t size);

// Zeroes the buffer, reads the value into it like Twl_Tb_Lr_GetRegKeyData,
// and writes a NUL into the buffer's last byte, so the buffer always holds a
// terminated text (the empty text when the read fails). A value that does not
// fit fails.
TWL_EXPORT int Twl_Tb_Lr_GetRegKeyString(const char* subkey, const char* value_name, char* buffer, uint32_t size);

// Creates the key when needed and stores the `size` bytes as a string value,
// as they are (the caller brings the terminator if it wants one).
TWL_EXPORT int Twl_Tb_Lr_SetRegKeyData(const char* subkey, const char* value_name, const void* data, uint32_t size);

// Creates the key when needed and stores the text with its NUL as a string
// value.
TWL_EXPORT int Twl_Tb_Lr_SetRegKeyString(const char* subkey, const char* value_name, const char* text);

}  // extern "C"
