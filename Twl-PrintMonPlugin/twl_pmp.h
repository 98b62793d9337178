// The print-monitor plug-in's exported entry points, which the print monitor
// binds by name. Every one but Twl_Pmp_StartMonitor returns 0 for a null
// handle or one this plug-in did not make. The monitor calls one port's
// handle from one thread at a time; handles of different ports are
// independent. Types as in common/print_mon_plugin.h.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/print_mon_plugin.h"

extern "C" {

// Starts the plug-in for a port: reads (and repairs) its settings, writes
// its empty records, and gives the service interval in seconds. The handle,
// or null for a null name or no memory; free it with Twl_Pmp_EndMonitor.
TWL_EXPORT void* Twl_Pmp_StartMonitor(const char* port_name, const char* printer_name, void* monitor_context,
                                      uint32_t* interval_seconds, TwlPmpWriteFunction write,
                                      TwlPmpReadFunction read);
// Frees the handle; 1.
TWL_EXPORT int Twl_Pmp_EndMonitor(void* handle);
// A job started: its record shows it printing. Level and document
// information are the monitor's and not used. 1.
TWL_EXPORT int Twl_Pmp_StartDocument(void* handle, const char* printer_name, uint32_t job_id, uint32_t level,
                                     const void* document_info);
// 1; nothing else.
TWL_EXPORT int Twl_Pmp_StartPage(void* handle);
// A page ended: the job record counts it. 1.
TWL_EXPORT int Twl_Pmp_EndPage(void* handle);
// 1 to cancel the job (its record then shows it cancelled) once `seconds`
// reach the cancel time-out, else 0.
TWL_EXPORT int Twl_Pmp_CancelDocument(void* handle, uint32_t seconds);
// The job ended: the end queries when the port can be had, then the job
// record shows it ended. 1.
TWL_EXPORT int Twl_Pmp_EndDocument(void* handle);
// Wakes the printer and stores its information, status and sensor answers.
// 1, or 0 when the printer could not be woken.
TWL_EXPORT int Twl_Pmp_ServiceRoutine(void* handle);

}  // extern "C"
