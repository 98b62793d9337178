// The printer access library: the one way in which applications reach a
// printer of the product line. It lists the printers whose driver belongs to
// the product line (`Pe`) and opens a byte channel to one of them (`Pio`)
// through the print monitor's pipe of the printer's port; the port itself is
// never touched here, the monitor lends it to one channel at a time.
//
// Failures are reported by the result and by the thread last error
// (platform::GetLastError), which carries an ApiErrorCode below or, where
// stated, a system error number.
//
// Thread safety: the functions may be called from any thread, but a handle
// belongs to one thread at a time (a channel's request sequence is not
// shared). Handles are checked on every call: a handle that is null, was
// never handed out or is already closed fails with kApiErrorInvalidArgument
// and is never dereferenced.
#pragma once

#include <cstdint>

#include "common/export.h"

// Error numbers set as the thread last error.
enum ApiErrorCode : uint32_t {
  // No memory for a handle, a pipe connection or the printer list; or the
  // printer's information, from which the pipe is found, cannot be had.
  kApiErrorNoMemory = 0x40000001,
  // A bad handle or argument; also a printer that exists but is not of the
  // product line.
  kApiErrorInvalidArgument = 0x40000003,
  // The enumeration has no further printer of the product line.
  kApiErrorNoMorePrinters = 0x40000004,
  // The monitor's pipe did not open, or did not accept the connection, in time.
  kApiErrorOpenFailed = 0x40000005,
  // A read request did not go out whole, or an input clearing was not confirmed.
  kApiErrorReadFailed = 0x40000006,
  // A write was not confirmed by the monitor.
  kApiErrorWriteFailed = 0x40000007,
};

// Open flags of Twl_Api_Pio_PrinterOpen.
inline constexpr uint32_t kApiOpenNoWakeUp = 0x1;  // no wake-up bytes, no input clearing at open and close

// Longest printer name a channel keeps.
inline constexpr uint32_t kApiMaxPrinterName = 200;

extern "C" {

// Takes a snapshot of the machine's printers. A handle for
// Twl_Api_Pe_PrinterEnum when at least one printer has a driver of the
// product line; null otherwise: kApiErrorNoMorePrinters when there is none,
// kApiErrorNoMemory when memory ran out, or the spooler's error when the
// printers cannot be listed. Free the handle with Twl_Api_Pe_PrinterEnumEnd.
TWL_EXPORT void* Twl_Api_Pe_PrinterEnumStart(void);

// The name of the snapshot's first product-line printer when `restart` is not
// 0, else of the next one (the first one on the handle's first call). The
// text belongs to the handle and stays valid until Twl_Api_Pe_PrinterEnumEnd.
// Null with kApiErrorNoMorePrinters past the last (and on every later call
// without restart), kApiErrorInvalidArgument for a bad handle.
TWL_EXPORT const char* Twl_Api_Pe_PrinterEnum(void* handle, uint8_t restart);

// Frees the snapshot and the handle. 1; 0 with kApiErrorInvalidArgument for
// a bad handle.
TWL_EXPORT int Twl_Api_Pe_PrinterEnumEnd(void* handle);

// 1 when the printer's driver belongs to the product line; 0 when it does
// not; 0 with the system's ERROR_CANTOPEN (1011) when the name is null or the
// printer or its information cannot be read.
TWL_EXPORT int Twl_Api_Pe_ValidatePrinterName(const char* printer_name);

// Opens a channel to the printer through its print monitor, trying for up to
// `timeout_ms` (the pipe at least once, the monitor's acceptance for at least
// 100 ms). Unless `flags` has kApiOpenNoWakeUp, five NUL bytes then wake the
// printer and whatever it sent before is read away; their failure does not
// fail the open.
//
// A name of no printer on this machine opens the first printer of the
// product line. A printer that exists but is not of the product line is
// refused (kApiErrorInvalidArgument) and nothing is sent anywhere.
//
// The channel handle, or null with: kApiErrorInvalidArgument (null name, a
// name longer than kApiMaxPrinterName, a foreign printer), kApiErrorNoMemory
// (also when no printer of the product line can be found),
// kApiErrorOpenFailed. Close it with Twl_Api_Pio_PrinterClose.
TWL_EXPORT void* Twl_Api_Pio_PrinterOpen(const char* printer_name, uint32_t flags, uint32_t timeout_ms);

// Sends the five NUL bytes (unless the channel was opened with
// kApiOpenNoWakeUp), tells the monitor that the channel ends, and frees the
// handle. 1; 0 with kApiErrorInvalidArgument for a bad handle.
TWL_EXPORT int Twl_Api_Pio_PrinterClose(void* handle);

// Writes `count` bytes to the printer, the monitor waiting up to `timeout_ms`
// for each piece it is handed. The number of bytes the monitor reports
// written; 0 for count 0; 0 with kApiErrorWriteFailed when the monitor did not
// confirm (some bytes may have reached the printer even so); -1 with
// kApiErrorInvalidArgument for a bad handle, null bytes or a count above
// INT32_MAX.
TWL_EXPORT int Twl_Api_Pio_PrinterWrite(void* handle, const void* bytes, uint32_t count, uint32_t timeout_ms);

// Reads what the printer sent, up to `count` bytes (the monitor hands back at
// most 4096 per call), the monitor waiting up to `timeout_ms` for it. Bytes
// left over from earlier exchanges are read away first. The number of bytes
// copied into `buffer` (never more than `count`); 0 for count 0 (nothing is
// sent) and when the monitor did not answer positively; -1 with
// kApiErrorInvalidArgument for a bad handle or a null buffer, -1 with
// kApiErrorReadFailed when the request did not go out whole.
TWL_EXPORT int Twl_Api_Pio_PrinterRead(void* handle, void* buffer, uint32_t count, uint32_t timeout_ms);

// Has the monitor read away and drop whatever the printer sent and nobody
// read. 1 when the monitor confirmed; 0 with kApiErrorReadFailed when it did
// not, kApiErrorInvalidArgument for a bad handle.
TWL_EXPORT int Twl_Api_Pio_PrinterReadClear(void* handle);

// Prints the picture at `image_path` (a path of this machine, any format the
// platform's picture loader decodes) on the channel, rendered as the printer
// driver renders it with the printer's own grey conversion and render engine
// (the built-in defaults when the printer's settings cannot be read): its
// left 640 columns, from the top row down, as dot lines and repeat commands
// only, in one write with `timeout_ms`. 1 when the monitor took every byte;
// 0 otherwise, with kApiErrorInvalidArgument for a bad handle, no path or a
// picture that is not of 24 or 32 bits per pixel, the loader's error for a
// file that cannot be read or decoded, or the write's error.
TWL_EXPORT int Twl_Api_Pio_PrinterPrintImage(void* handle, const char* image_path, uint32_t timeout_ms);

}  // extern "C"
