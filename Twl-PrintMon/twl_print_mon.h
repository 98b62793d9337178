// The print monitor's one export: the entry point through which the spooler
// service gets the monitor's function table.
//
// InitializePrintMonitor may be called from any thread; the table's
// functions as the spooler's monitor interface allows
// (platform/spooler/monitor_interface.h).
#pragma once

#include "common/export.h"
#include "platform/spooler/monitor_interface.h"

extern "C" {

// The monitor's table: OpenPortEx, StartDocPort, WritePort, ReadPort,
// EndDocPort and ClosePort; every other entry is empty. The table lives as
// long as the process; every call returns the same one.
TWL_EXPORT platform::spooler::LanguageMonitor* InitializePrintMonitor();

}  // extern "C"
