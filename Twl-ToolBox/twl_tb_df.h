// Tool-box driver INI file (`Df`): the default settings, the page-dump
// switches and the action values kept in the INI file beside the data file of
// a printer's driver (section `DefaultSettings`, `Debug`, `Action`).
//
// The file is found through the printer's driver information (the caller's
// handle, use access is enough). Writes to the file are not reported: a user
// who may read but not change the driver's folder still gets the values.
// Safe from any thread; each write to the file is locked and atomic.
#pragma once

#include <cstdint>

#include "common/driver_settings.h"
#include "common/export.h"
#include "platform/spooler/printer_handle.h"

extern "C" {

// When `read`, sets the record's size and version to 776 and 1 and reads
// every field from `PrintDensity` to `PresentationTimeout` from section
// `DefaultSettings` (absent keys take the built-in defaults); then, always,
// brings the record into the INI ranges; then, when `write` and the record's
// version is 1, writes the whole section from the record. The logging fields
// and the reserved bytes keep their values. 1, or 0 for a null handle or
// record, a size other than 776, or when the INI file's path cannot be made.
TWL_EXPORT int Twl_Tb_Df_RwDefaultSettings(platform::spooler::PrinterHandle printer, twl::DriverSettings* settings,
                                           uint32_t size, int read, int write);

// When `read`, sets size 27, version 1 and the three switches from section
// `Debug` (default 0); then, always, every switch becomes 1 when above 0,
// else 0, and bytes 17..26 become zero; then, when `write` and the version is
// 1, writes the three switches. 1, or 0 for a null handle or record, a size
// other than 27, or when the INI file's path cannot be made.
TWL_EXPORT int Twl_Tb_Df_RwDebugData(platform::spooler::PrinterHandle printer, twl::DebugSettings* settings,
                                     uint32_t size, int read, int write);

// When `read`, fills `*value` from `key` of section `Action` (`default_value`
// when absent); then, when `write`, stores `*value` there as a decimal
// number. 1, or 0 for a null handle, key or value, or when the INI file's
// path cannot be made.
TWL_EXPORT int Twl_Tb_Df_RwActionValue(platform::spooler::PrinterHandle printer, const char* key, int* value,
                                       int default_value, int read, int write);

}  // extern "C"
