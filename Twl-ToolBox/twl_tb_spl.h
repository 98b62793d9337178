// Tool-box spooler queue (`Spl`): the number of jobs in a printer's queue,
// whether it is empty, and purging it. Each function opens the printer by
// name and closes it again. Safe from any thread.
#pragma once

#include "common/export.h"

extern "C" {

// Opens the printer with full access (administrators only) and deletes every
// job of its queue. 1 on success; 0 when the printer cannot be opened so
// (nothing is deleted then) or the purge fails.
TWL_EXPORT int Twl_Tb_Spl_ClearSpooler(const char* printer_name);

// The number of jobs in the printer's queue, or -1 when the printer cannot
// be opened or its queue cannot be listed.
TWL_EXPORT int Twl_Tb_Spl_GetSpoolerJobCount(const char* printer_name);

// 1 when the printer's queue holds no job; 0 when it holds one, when the
// printer cannot be opened or the name is null.
TWL_EXPORT int Twl_Tb_Spl_IsSpoolerEmpty(const char* printer_name);

}  // extern "C"
