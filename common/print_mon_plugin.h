// How the print monitor and its plug-in meet: the plug-in's entry points,
// which the monitor resolves by name (every one is optional), and the port
// functions the monitor hands to the plug-in.
//
// Plain C types, since the two sit in separate modules. Text arguments are
// UTF-8 and NUL-terminated. The monitor makes every call of one port's
// plug-in handle under one lock, so a plug-in handle never sees two calls at
// once; different ports have different handles and may be called together.
#pragma once

#include <cstdint>

extern "C" {

// The port as the plug-in may use it: writes or reads through the monitor's
// port, with a time-out in milliseconds. Nonzero on success, with the count
// done in *done. They work only while the monitor holds the port for the
// plug-in, that is during the service call; elsewhere they fail with 0 done.
typedef int (*TwlPmpWriteFunction)(void* monitor_context, const uint8_t* bytes, uint32_t count, uint32_t* done,
                                   uint32_t timeout_ms);
typedef int (*TwlPmpReadFunction)(void* monitor_context, uint8_t* buffer, uint32_t count, uint32_t* done,
                                  uint32_t timeout_ms);

// Twl_Pmp_StartMonitor: starts the plug-in for one port; returns its handle
// (null when it cannot start) and the service interval in seconds through
// *interval (0: no service calls). Twl_Pmp_StartMonitor2 has the same
// arguments and gives the interval in milliseconds.
typedef void* (*TwlPmpStartMonitorFunction)(const char* port_name, const char* printer_name, void* monitor_context,
                                            uint32_t* interval, TwlPmpWriteFunction write, TwlPmpReadFunction read);

// Twl_Pmp_StartDocument: a print job took the port. `document_info` is the
// spooler's level-1 document information. Twl_Pmp_StartDocument2 also gets
// the spooler handle of the printer that the monitor opened for the job.
typedef int (*TwlPmpStartDocumentFunction)(void* handle, const char* printer_name, uint32_t job_id, uint32_t level,
                                           const void* document_info);
typedef int (*TwlPmpStartDocument2Function)(void* handle, const char* printer_name, uint32_t job_id, uint32_t level,
                                            const void* document_info, void* job_printer_handle);

// Twl_Pmp_CancelDocument: a write of the job failed; `seconds` since the
// start of the current page. Nonzero: cancel the job.
typedef int (*TwlPmpCancelDocumentFunction)(void* handle, uint32_t seconds);

// Twl_Pmp_EndMonitor, Twl_Pmp_EndDocument, Twl_Pmp_StartPage,
// Twl_Pmp_EndPage, Twl_Pmp_ServiceRoutine: nonzero on success.
typedef int (*TwlPmpHandleFunction)(void* handle);

}  // extern "C"

namespace twl::pmp {

inline constexpr const char* kStartMonitorName = "Twl_Pmp_StartMonitor";
inline constexpr const char* kStartMonitor2Name = "Twl_Pmp_StartMonitor2";
inline constexpr const char* kEndMonitorName = "Twl_Pmp_EndMonitor";
inline constexpr const char* kStartDocumentName = "Twl_Pmp_StartDocument";
inline constexpr const char* kStartDocument2Name = "Twl_Pmp_StartDocument2";
inline constexpr const char* kEndDocumentName = "Twl_Pmp_EndDocument";
inline constexpr const char* kCancelDocumentName = "Twl_Pmp_CancelDocument";
inline constexpr const char* kStartPageName = "Twl_Pmp_StartPage";
inline constexpr const char* kEndPageName = "Twl_Pmp_EndPage";
inline constexpr const char* kServiceRoutineName = "Twl_Pmp_ServiceRoutine";

// The file name under which the 64-bit monitor finds its plug-in, in its own folder.
inline constexpr const char* kPluginFileName = "Twl_PrintMonPlugin_x64.dll";

}  // namespace twl::pmp
