// Printer data: named, typed values that modules keep per printer under a key
// of their choosing (the package keeps every shared record under
// "TREVALO-DRIVER"), stored at
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers\<printer>\<key>.
//
// As with the system's printer-data functions, these return the error number
// itself (kErrorSuccess, 0, on success) instead of a true/false result, and
// also leave it as the thread last error. Value types are the registry's
// (platform/registry/registry.h). Safe from any thread.
#pragma once

#include <cstdint>

#include "platform/spooler/printer_handle.h"

namespace platform::spooler {

// Reads a value: its type into `type` (may be null) and its size into
// `needed`; when `data` is not null and `size` holds the value, its bytes.
// Errors: kErrorInvalidHandle, kErrorInvalidParameter (null or empty key or
// a null `needed`), kErrorInvalidPrinterName, kErrorFileNotFound (no such key
// or value), kErrorMoreData (the value is larger than `size`; `needed` and
// `type` are still set).
uint32_t GetPrinterDataEx(PrinterHandle printer, const char* key, const char* value_name, uint32_t* type,
                          uint8_t* data, uint32_t size, uint32_t* needed);

// Stores a value, creating the key as needed and replacing a value of the
// same name whatever its type. Needs a handle with full access. Errors:
// kErrorInvalidHandle, kErrorAccessDenied, kErrorInvalidParameter (null or
// empty key, an empty name inside a key path, or null data with a size),
// kErrorInvalidPrinterName, or a registry error.
uint32_t SetPrinterDataEx(PrinterHandle printer, const char* key, const char* value_name, uint32_t type,
                          const uint8_t* data, uint32_t size);

// Deletes a value, stored or published. Needs full access. Errors as
// SetPrinterDataEx, and kErrorFileNotFound when there is no such key or value.
uint32_t DeletePrinterDataEx(PrinterHandle printer, const char* key, const char* value_name);

// Publishes a value that changes often while other processes watch it, such
// as a module's live state: it is kept in memory the machine's processes
// share, not in the registry, so a change costs no database write and
// GetPrinterDataEx in every process sees it at once. Unlike a stored value it
// is not made durable: it outlives the process that published it, but its
// last moments may be lost with the machine. Publishing again replaces it;
// SetPrinterDataEx or DeletePrinterDataEx of the same name, and the deletion
// of the printer, remove it. A value of more than kMaxPublishedDataSize bytes,
// a name longer than 255 bytes, or one the shared memory has no room for is
// stored as SetPrinterDataEx stores it, so a reader still finds the latest.
// Needs a handle with full access. Errors as SetPrinterDataEx.
uint32_t PublishPrinterDataEx(PrinterHandle printer, const char* key, const char* value_name, uint32_t type,
                              const uint8_t* data, uint32_t size);

inline constexpr uint32_t kMaxPublishedDataSize = 1024;

}  // namespace platform::spooler
