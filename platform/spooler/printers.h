// Printers: the machine's printer table (name, driver, port, device mode,
// status word, ...) as the system's spooler offers it: add, delete,
// enumerate, read and change information by level, and purge a printer's
// queue.
//
// Information is read in the system's two steps: a call with a buffer that
// is too small (or none) fails with kErrorInsufficientBuffer and reports the
// size needed; a call with that size gets the block. A block holds the
// level's structures first and, behind them in the same buffer, the texts and
// device modes they point to, so the caller frees one buffer. Texts are code
// page 1252, NUL-terminated; an absent text is an empty one, never null.
//
// The table lives in the registry where the system keeps it,
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers\<printer>, so every
// process of the machine sees the same printers.
//
// Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/device_mode.h"
#include "platform/spooler/printer_handle.h"

namespace platform::spooler {

// Which printers EnumPrinters lists. This machine has no print server to
// connect to, so connections add none; the flag is accepted for callers that
// ask for local and connected printers together.
inline constexpr uint32_t kPrinterEnumLocal = 0x00000002;
inline constexpr uint32_t kPrinterEnumConnections = 0x00000004;

inline constexpr uint32_t kPrinterAttributeLocal = 0x00000040;

// Commands of SetPrinter (with level 0).
inline constexpr uint32_t kPrinterControlPurge = 3;      // delete every job of the printer
inline constexpr uint32_t kPrinterControlSetStatus = 4;  // `info` points to the new uint32_t status word

// Longest printer name in bytes.
inline constexpr size_t kMaxPrinterName = 220;

struct PrinterInfo1 {
  uint32_t flags;           // kPrinterEnumLocal
  const char* description;  // "<name>,<driver>,<location>"
  const char* name;
  const char* comment;
};

struct PrinterInfo2 {
  const char* server_name;      // empty: this machine
  const char* printer_name;
  const char* share_name;
  const char* port_name;        // one port, or several joined by ','
  const char* driver_name;
  const char* comment;
  const char* location;
  const DeviceMode* device_mode;  // the printer's default device mode, or its driver's; null when neither has one
  const char* print_processor;
  const char* datatype;
  const char* parameters;
  uint32_t attributes;          // kPrinterAttribute... bits
  uint32_t priority;
  uint32_t status;              // the status word, as level 6
  uint32_t job_count;           // jobs in the queue
};

struct PrinterInfo4 {
  const char* printer_name;
  const char* server_name;
  uint32_t attributes;
};

// The light level: what a service needs to bind printers to ports, without
// the device mode (built from the model file when the printer keeps none)
// and the job count (a walk of the queue) that level 2 costs.
struct PrinterInfo5 {
  const char* printer_name;
  const char* port_name;             // as level 2
  uint32_t attributes;
  uint32_t device_not_selected_timeout;  // ms; 15000, as the system reports for a local printer
  uint32_t transmission_retry_timeout;   // ms; 45000, likewise
};

struct PrinterInfo6 {
  uint32_t status;  // the printer's status word; the spooler keeps what its owner sets
};

// The port names of a printer's port text (PrinterInfo2::port_name): the
// names joined by ',', each without the blanks around it; empty names are
// left out.
std::vector<std::string> PrinterPorts(std::string_view port_text);

// Lists the printers, in the order of their names, as an array of the
// level's structures (levels 1, 2, 4 and 5). `name` must be null or empty (this
// machine). True with `returned` set; false with kErrorInsufficientBuffer and
// `needed` when the buffer is too small, kErrorInvalidLevel, or
// kErrorInvalidName for another server. `needed` and `returned` may be null.
bool EnumPrinters(uint32_t flags, const char* name, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed,
                  uint32_t* returned);

// One printer's information of level 1, 2, 4, 5 or 6, as EnumPrinters. False
// with kErrorInvalidHandle (also for the server's handle),
// kErrorInvalidPrinterName when the printer was deleted meanwhile,
// kErrorInvalidLevel, or kErrorInsufficientBuffer with `needed`.
bool GetPrinter(PrinterHandle printer, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed);

// Changes the printer; needs a handle with full access (kErrorAccessDenied).
// - command 0, level 2: share name, port, driver, comment, location, device
//   mode (kept when null), print processor, datatype, parameters, attributes,
//   priority and status are replaced. The printer cannot be renamed: a
//   printer name other than its own fails with kErrorInvalidParameter. An
//   unknown driver fails with kErrorUnknownPrinterDriver, a port the port
//   table does not know with kErrorUnknownPort, an empty port or an invalid
//   device mode with kErrorInvalidParameter.
// - command 0, level 6: the status word.
// - level 0, kPrinterControlPurge: deletes every job of the printer (a job
//   being printed stops at its next write). `info` is not used.
// - level 0, kPrinterControlSetStatus: the status word from *(uint32_t*)info.
// Other combinations fail with kErrorInvalidLevel or
// kErrorInvalidPrinterCommand.
bool SetPrinter(PrinterHandle printer, uint32_t level, const void* info, uint32_t command);

// Adds a printer from level 2 information (printer name, port and driver
// required, every port one of the port table, platform/portmon/port_table.h;
// print processor "winprint" and datatype "RAW" when empty) and
// returns a handle with full access to it. Administrators only. `server`
// must be null or empty. Null with the last error: kErrorAccessDenied,
// kErrorInvalidLevel, kErrorInvalidPrinterName (empty, longer than
// kMaxPrinterName, or holding '\', ',' or a control character),
// kErrorPrinterAlreadyExists, kErrorUnknownPrinterDriver, kErrorUnknownPort,
// or kErrorInvalidParameter.
PrinterHandle AddPrinter(const char* server, uint32_t level, const PrinterInfo2* info);

// When the printer was added (microseconds since 1970): printers that share
// a port are opened oldest first, so the queue that had the port keeps it
// across a restart of the service. 0 for a printer that is gone or was added
// before the time was kept.
uint64_t PrinterAddedAt(std::string_view printer);

// Deletes the printer with its printer data and jobs (a job being printed
// stops at its next write). Needs full access. The handle stays open and must
// still be closed; further calls on it fail with kErrorInvalidPrinterName.
// `jobs_deleted` (may be null) gets how many jobs of its queue went with it,
// which the spooler service also says in its log (TakeDeletedPrinters,
// platform/spooler/job_queue.h).
bool DeletePrinter(PrinterHandle printer);
bool DeletePrinter(PrinterHandle printer, uint32_t* jobs_deleted);

}  // namespace platform::spooler
