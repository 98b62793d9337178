// Tool-box mutexes (`Mx`): local mutexes that guard data inside one process,
// and global mutexes by name that every process of the machine shares.
// Offered to other programs; the package's own modules lock otherwise.
//
// Every function may be called from any thread. Both kinds are owned by a
// thread and recursive: the owner may take one again and leaves or unlocks it
// once per take.
#pragma once

#include "common/export.h"

extern "C" {

// A new local mutex (a critical section in one of the library's memory
// blocks), or null when no memory.
TWL_EXPORT void* Twl_Tb_Mx_CreateLocMutex(void);

// Deletes the local mutex and frees its block; null, and a pointer that is not
// a local mutex of this library, are ignored. No thread may hold it or wait
// for it.
TWL_EXPORT void Twl_Tb_Mx_DestroyLocMutex(void* mutex);

// Enters (waiting as long as another thread holds it) and leaves the local
// mutex; null is ignored. Only the holder leaves.
TWL_EXPORT void Twl_Tb_Mx_EnterLocMutex(void* mutex);
TWL_EXPORT void Twl_Tb_Mx_LeaveLocMutex(void* mutex);

// Takes the machine-wide mutex "Global\TwlTbGblMutex-" + name for the calling
// thread, waiting up to 250 ms, and returns its handle; null when it could not
// be had in time, for a null name, or when the mutex cannot be opened. A
// mutex whose holder died holding it is given back at once and null returned;
// the next call can have it. Give it back with Twl_Tb_Mx_UnlockGblMutex from
// the same thread.
TWL_EXPORT void* Twl_Tb_Mx_LockGblMutex(const char* name);

// Releases the one ownership the handle was given and closes the handle; null
// is ignored.
TWL_EXPORT void Twl_Tb_Mx_UnlockGblMutex(void* handle);

}  // extern "C"
