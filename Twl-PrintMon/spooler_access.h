// The print monitor's door to the spooler: printer handles for jobs, job
// control, the queue purge, the printer's status word, the settings record
// and the printer-data values the monitor owns. The monitor calls nothing of
// the spooler but this, so tests drive the monitor with a fake and the
// module binds it to the machine's spooler.
//
// Implementations must be safe to call from several threads at once (the
// spooler's job threads and the port records' own threads).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/driver_settings.h"

namespace twl::pm {

// The spooler's handle of an open printer; null is none.
using PrinterHandle = void*;

enum class JobControl {
  kDelete,
  kRestart,  // the job is written again from its start
  kLastPageEjected,
  kSentToPrinter,
};

class SpoolerAccess {
 public:
  virtual ~SpoolerAccess() = default;

  // Opens the printer by name with default access, as a job's handle. Null
  // (with the thread last error) when it cannot be opened. Close with
  // ClosePrinter.
  virtual PrinterHandle OpenPrinter(std::string_view printer_name) = 0;
  virtual void ClosePrinter(PrinterHandle printer) = 0;

  // Job control through a printer handle; false when refused.
  virtual bool SetJob(PrinterHandle printer, uint32_t job_id, JobControl control) = 0;
  // The job's status text as the queue shows it (empty clears it); false
  // when refused.
  virtual bool SetJobStatusText(PrinterHandle printer, uint32_t job_id, std::string_view text) = 0;

  // Whether the job was deleted (cancelled) since it started, or is gone.
  // A monitor that waits for its printer inside a job ends the wait then.
  virtual bool JobDeleted(PrinterHandle printer, uint32_t job_id) = 0;

  // Whether the service that calls the monitor on this thread is stopping: a
  // wait inside an entry point ends then, leaving the job to the next start.
  virtual bool ServiceStopping() = 0;

  // Deletes every job of the printer; false when the printer cannot be
  // opened with full access or the purge fails.
  virtual bool ClearQueue(std::string_view printer_name) = 0;

  // Sets the printer's status word to 0 when it is not already.
  virtual void ClearStatusWord(std::string_view printer_name) = 0;

  // Whether the printer still prints to the port: false only when the
  // spooler says otherwise (the printer was deleted, or none of its ports is
  // this one now); true when it cannot be told.
  virtual bool PrinterUsesPort(std::string_view printer_name, std::string_view port_name) = 0;

  // Reads the printer's settings record into `settings` (which holds the
  // caller's starting values), normalised as every reader sees it; nothing
  // is written back. False when the printer cannot be opened, and the record
  // is then left as it was.
  virtual bool ReadSettings(std::string_view printer_name, DriverSettings& settings) = 0;

  // A binary value under the printer-data key `TREVALO-DRIVER`. False when
  // the printer cannot be opened with full access.
  virtual bool WritePrinterData(std::string_view printer_name, std::string_view value_name,
                                std::span<const uint8_t> data) = 0;
  virtual bool DeletePrinterData(std::string_view printer_name, std::string_view value_name) = 0;

  // The same for a value that changes often while tools in other processes
  // watch it (the state record): readers see each change at once, and it
  // need not outlast the machine. Stored like any value unless the spooler
  // offers a cheaper way.
  virtual bool PublishPrinterData(std::string_view printer_name, std::string_view value_name,
                                  std::span<const uint8_t> data) {
    return WritePrinterData(printer_name, value_name, data);
  }
};

}  // namespace twl::pm
