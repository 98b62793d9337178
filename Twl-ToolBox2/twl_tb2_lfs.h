// The file dialog and the byte buffer of the second tool box.
//
// File dialog (`Lfs`): the open or save dialog over the tools' main dialogs;
// call it on a user-interface thread.
//
// Byte buffer: a growable block of bytes offered to other programs. One
// buffer belongs to one thread at a time; separate buffers may be used on
// separate threads.
#pragma once

#include <cstdint>

#include "common/export.h"

namespace platform::ui {
class Window;
}

// A byte buffer: the count and the block that holds the bytes (none while
// the count is 0 after creation or clearing).
struct Tb2Buffer {
  uint32_t count;
  uint8_t* data;
};

extern "C" {

// Shows the save dialog (`save` nonzero) or the open dialog over `owner`
// (may be null). `path` (`size` characters) holds the initial file name on
// entry, passed on as it is, and the chosen full path on success. `filter`
// is the system's list of description and pattern pairs, each ending with a
// NUL, the list with a second NUL; its first pair is selected. The open
// dialog accepts only an existing file, both accept only an existing folder;
// the save dialog asks nothing before an existing file is chosen.
// Nonzero when a file was chosen; 0 when the user cancelled, for a null
// buffer or a size of 0, an initial name that no file could have, or a
// chosen path that does not fit the buffer (which then keeps its old text).
TWL_EXPORT int Twl_Tb2_LfsOpenFileName(platform::ui::Window* owner, char* path, uint32_t size, const char* title,
                                       const char* filter, int save);

// An empty buffer, or null when no memory is left.
TWL_EXPORT Tb2Buffer* Twl_Tb2_CreateBuffer(void);

// Appends `count` bytes. False for a null buffer or null bytes; a count of 0
// changes nothing. True when the buffer holds a block afterwards (so adding
// 0 bytes to an empty buffer gives false). When memory runs out, or the count
// would pass 4 GiB - 1, the buffer keeps what it held and the result is false.
TWL_EXPORT bool Twl_Tb2_AddDataToBuffer(Tb2Buffer* buffer, const void* bytes, uint32_t count);

// Frees the bytes and sets the count to 0; null is ignored.
TWL_EXPORT void Twl_Tb2_ClearBuffer(Tb2Buffer* buffer);

// Frees the bytes and the buffer; null is ignored.
TWL_EXPORT void Twl_Tb2_DestroyBuffer(Tb2Buffer* buffer);

// The bytes, owned by the buffer and valid until the next add, clear or
// destroy; null for null or an empty buffer.
TWL_EXPORT uint8_t* Twl_Tb2_GetBufferedData(Tb2Buffer* buffer);

// The byte count; 0 for null.
TWL_EXPORT uint32_t Twl_Tb2_GetSizeOfBuffer(const Tb2Buffer* buffer);

}  // extern "C"
