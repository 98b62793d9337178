// Tool-box driver information (`Drv`): the spooler's information block of a
// printer's driver and the path of the driver's data file.
//
// Blocks are the library's memory blocks holding the spooler's structure of
// the level asked for (platform/spooler/drivers.h) with its texts behind it in
// the same block; free them with Twl_Tb_Drv_DestroyDriverInfo.
// Functions that take a printer name open the printer with use access and
// close it again; those that take a handle use the caller's. Safe from any
// thread.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "platform/spooler/printer_handle.h"

extern "C" {

// The driver information of the printer's driver at `level` (1, 2, 3 or 6) in
// a new block; null for a null handle or when the spooler gives none (its
// error stays the thread last error).
TWL_EXPORT void* Twl_Tb_Drv_CreateDriverInfo2(platform::spooler::PrinterHandle printer, uint32_t level);

// The same for the printer of that name; null also when it cannot be opened.
TWL_EXPORT void* Twl_Tb_Drv_CreateDriverInfo(const char* printer_name, uint32_t level);

// Frees a driver information block; null is ignored.
TWL_EXPORT void Twl_Tb_Drv_DestroyDriverInfo(void* info);

// Copies the path of the driver's data file (a Windows-form path) into the
// buffer of `size` bytes, terminated. 1 when the whole path fits; 0 for a
// null handle or buffer, a size not above 0, no driver information, no data
// file, or a path longer than the buffer holds (the buffer then holds as much
// of it as fits, terminated, and the thread last error is
// kErrorInsufficientBuffer): a cut path names another file.
TWL_EXPORT int Twl_Tb_Drv_GetDriverDataFile2(platform::spooler::PrinterHandle printer, char* buffer, int size);

// The same for the printer of that name.
TWL_EXPORT int Twl_Tb_Drv_GetDriverDataFile(const char* printer_name, char* buffer, int size);

}  // extern "C"
