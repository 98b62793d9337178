// Print jobs: spooling a document into the queue of a printer, listing the
// queue and controlling its jobs, as the system's spooler offers it.
//
// A job is a spool file in the machine root's spool folder plus a row in the
// registry (HKLM\SYSTEM\CurrentControlSet\Control\Print\Jobs\<id>) with its
// printer, document name, owner, size and state. Both outlive every process:
// a job waits in the queue until the spooler service (`spoolsv`) has written
// it to the printer's port or somebody deletes it, across restarts of the
// service. Ending a document wakes the service.
//
// Safe from any thread. The document of one handle is spooled by one thread
// at a time; several handles may spool at once.
#pragma once

#include <cstdint>

#include "platform/core/last_error.h"
#include "platform/spooler/monitor_interface.h"
#include "platform/spooler/printer_handle.h"

namespace platform::spooler {

// Bits of a job's status word.
inline constexpr uint32_t kJobStatusError = 0x00000002;     // the last write to the port failed; it is retried
inline constexpr uint32_t kJobStatusDeleting = 0x00000004;  // deleted; leaves the queue when its writing stops
inline constexpr uint32_t kJobStatusSpooling = 0x00000008;  // the document is still being written into the queue
inline constexpr uint32_t kJobStatusPrinting = 0x00000010;  // being written to the port
inline constexpr uint32_t kJobStatusPrinted = 0x00000080;   // the monitor reported the last page ejected
inline constexpr uint32_t kJobStatusRestart = 0x00000800;   // restarted; written again from its start
inline constexpr uint32_t kJobStatusComplete = 0x00001000;  // the monitor reported the job sent to the printer

// Commands of SetJob.
inline constexpr uint32_t kJobControlCancel = 3;            // as kJobControlDelete
inline constexpr uint32_t kJobControlRestart = 4;
inline constexpr uint32_t kJobControlDelete = 5;
inline constexpr uint32_t kJobControlSentToPrinter = 6;
inline constexpr uint32_t kJobControlLastPageEjected = 7;

// Error numbers of the job functions beyond the general ones.
inline constexpr uint32_t kErrorNoStartDoc = 3003;     // no document was started on the handle

struct JobInfo1 {
  uint32_t job_id;
  const char* printer_name;
  const char* machine_name;
  const char* user_name;   // the owner's login name, or its number when it has none
  const char* document;
  const char* datatype;
  uint32_t status;         // kJobStatus... bits
  uint32_t priority;
  uint32_t position;       // 1 for the first job of the printer's queue
  uint32_t total_pages;    // 0: not counted
  uint32_t pages_printed;
  uint64_t size;           // bytes spooled so far
  uint64_t submitted;      // milliseconds since 1970-01-01 UTC
  const char* status_text; // what the printer's monitor said of the job last, or null
};

// Starts a document (level 1 information: document name, no output file,
// datatype "RAW" or none) as a new job of the handle's printer and returns
// its id. 0 with the last error: kErrorInvalidHandle (also the server's
// handle), kErrorInvalidLevel, kErrorInvalidParameter (no information),
// kErrorNotSupported for an output file (printing to a file is not offered),
// kErrorInvalidDatatype, kErrorBusy while a document of this handle is open,
// kErrorInvalidPrinterName, or the error of the spool folder or registry.
uint32_t StartDocPrinter(PrinterHandle printer, uint32_t level, const DocInfo1* info);

// Appends bytes to the handle's open document. True with all `count` bytes
// written; false with kErrorNoStartDoc, kErrorPrintCancelled when the job was
// deleted meanwhile, or the error of the spool file. `written` may be null.
bool WritePrinter(PrinterHandle printer, const void* bytes, uint32_t count, uint32_t* written);

// Ends the document: the job is queued for printing. False with
// kErrorNoStartDoc, kErrorPrintCancelled when the job was deleted meanwhile,
// or the error of the spool file (the job is then deleted: it could never be
// printed whole).
bool EndDocPrinter(PrinterHandle printer);

// Lists up to `count` jobs of the printer's queue from position `first_job`
// (0 is the first), level 1, in queue order. Two-step size query as in
// platform/spooler/printers.h: a queue with no job in the range needs 0 bytes
// and succeeds with `returned` 0.
bool EnumJobs(PrinterHandle printer, uint32_t first_job, uint32_t count, uint32_t level, uint8_t* buffer,
              uint32_t size, uint32_t* needed, uint32_t* returned);

// Sets a job's status text and controls the job. Level 0 (`info` null) only
// controls; level 1 takes `info` as a JobInfo1 whose `status_text` becomes the
// job's status text (null or empty clears it; its other fields are not
// used), and `command` may then be 0 for no control. The commands:
// - kJobControlDelete, kJobControlCancel: the job leaves the queue; a job
//   being printed stops being written at its next write.
// - kJobControlRestart: a job being printed stops being written at its next
//   write and is written again from its start; a queued job is unchanged.
// - kJobControlSentToPrinter, kJobControlLastPageEjected: the monitor's
//   reports on a job being printed, kept in its status.
// Allowed for the job's owner and for administrators (as in
// platform/spooler/printer_handle.h; the service runs as one). False
// with kErrorInvalidHandle, kErrorInvalidLevel, kErrorInvalidParameter (no
// such job of this printer, no information for level 1, or an unknown
// command), kErrorAccessDenied.
bool SetJob(PrinterHandle printer, uint32_t job_id, uint32_t level, const void* info, uint32_t command);

}  // namespace platform::spooler
