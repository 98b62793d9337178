// Tool-box printer information (`Prt`): the spooler's information block of a
// printer, the driver name of a printer handle, and setting a printer's
// information.
//
// Blocks are the library's memory blocks holding the spooler's structure of
// the level asked for (platform/spooler/printers.h) with its texts behind it
// in the same block; free them with Twl_Tb_Prt_DestroyPrinterInfo.
// Functions that take a printer name open the printer with use access (full
// access where stated) and close it again; those that take a handle use the
// caller's. Safe from any thread.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "platform/spooler/printer_handle.h"

extern "C" {

// The printer's information at `level` (1, 2, 4 or 6) in a new block; null
// for a null handle or when the spooler gives none.
TWL_EXPORT void* Twl_Tb_Prt_CreatePrinterInfo2(platform::spooler::PrinterHandle printer, uint32_t level);

// The same for the printer of that name; null also when it cannot be opened.
TWL_EXPORT void* Twl_Tb_Prt_CreatePrinterInfo(const char* printer_name, uint32_t level);

// Frees a printer information block; null is ignored.
TWL_EXPORT void Twl_Tb_Prt_DestroyPrinterInfo(void* info);

// Copies the driver name of the printer's level-2 information into the
// buffer, terminated, and returns its length + 1. On success the handle is
// closed: the caller must not use it again. On failure returns 0 and leaves
// the handle open: with the thread last error kErrorCantOpen for a null
// buffer, a size not above 0 or no information, or kErrorInsufficientBuffer
// when the name does not fit (the buffer then holds the empty text).
TWL_EXPORT int Twl_Tb_Prt_GetPrinterNameFromHandle(platform::spooler::PrinterHandle printer, char* buffer, int size);

// Opens the printer with full access and sets its information of `level`
// from `info` with the set-status command (for level 0, `info` points to the
// new status word). The outcome is not reported: always 0.
TWL_EXPORT int Twl_Tb_Prt_SavePrinterInfo(const char* printer_name, const void* info, uint32_t level);

}  // extern "C"
