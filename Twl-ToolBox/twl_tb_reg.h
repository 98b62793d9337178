// Tool-box settings record and printer data (`Reg`): the printer's settings
// record read, brought into range, rebuilt from the driver's INI defaults when
// it is unusable, and stored; and the general read, write and delete of a
// binary value under the printer-data key "TREVALO-DRIVER" by printer name.
//
// Nothing here locks: any process may read the record at any time; only the
// user-interface plug-in and the service tool write it. Safe from any thread.
#pragma once

#include <cstdint>

#include "common/driver_settings.h"
#include "common/export.h"
#include "platform/spooler/printer_handle.h"

extern "C" {

// Reads and/or writes the settings record `TREVALO-SETTINGS` of the printer
// through the caller's handle (full access to write).
// - read: the stored record is read into `settings` (a stored value shorter
//   than the record fills its own length, the rest becomes zero). The INI
//   defaults are taken instead (Twl_Tb_Df_RwDefaultSettings with the same
//   write flag) when the value is missing, not binary, longer than the
//   record or not of version 1, or when the INI file's
//   `Action`/`UseDefaultSettings` reads 1; that action value is written
//   straight back, so the key exists afterwards. The logging fields keep
//   what the record held when the defaults are taken.
// - always: the record is brought into range (settings_normalization.h).
// - write: the record is stored as a binary value of 776 bytes; when that
//   succeeded and the INI defaults were taken, `UseDefaultSettings` becomes 0.
// Returns 1, also when the store failed (a reader that may not write still
// gets its record); 0 for a null handle, a null record or a size other than
// 776. Without an INI file path (no driver information) the record is what
// was read, normalised.
TWL_EXPORT int Twl_Tb_Reg_RwSettings(platform::spooler::PrinterHandle printer, twl::DriverSettings* settings,
                                     uint32_t size, int read, int write);

// Opens the printer with use access and reads the value `value_name` under
// "TREVALO-DRIVER" into the buffer. True when it was read and is of binary
// type; a value shorter than the buffer fills its own length and the rest of
// the buffer becomes zero. False, with the buffer left as it was, for null
// arguments, a printer that cannot be opened, a missing value, a value of
// another type, or one longer than the buffer.
TWL_EXPORT bool Twl_Tb_Reg_ReadPrinterDataFromRegistry(const char* printer_name, const char* value_name,
                                                       void* buffer, uint32_t size);

// Opens the printer with full access and stores `size` bytes of `data` as the
// binary value `value_name` under "TREVALO-DRIVER". True when the value was
// stored; false for null arguments, a printer that cannot be opened so, or a
// failed store (the thread last error says why).
TWL_EXPORT bool Twl_Tb_Reg_WritePrinterDataToRegistry(const char* printer_name, const char* value_name,
                                                      const void* data, uint32_t size);

// Opens the printer with full access and deletes the value `value_name` under
// "TREVALO-DRIVER". True when it was deleted; false for null arguments, a
// printer that cannot be opened so, or a value that is not there.
TWL_EXPORT bool Twl_Tb_Reg_DeletePrinterDataInRegistry(const char* printer_name, const char* value_name);

}  // extern "C"
