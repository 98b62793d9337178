// Internal to the spooler library: the records behind printer handles and
// the table that checks handles on every call. Safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/spooler/printer_handle.h"

namespace platform::spooler {

// The document a handle is spooling, guarded by the record's mutex.
struct SpoolingDocument {
  uint32_t job_id = 0;  // 0: none
  int fd = -1;          // the spool file, open for writing
  uint64_t size = 0;
};

struct PrinterHandleRecord {
  std::string printer;  // the printer's name as stored; empty for the server
  PrinterAccess access = PrinterAccess::kUse;
  std::mutex document_mutex;
  SpoolingDocument document;
};

namespace detail {

// The record of an open handle, or null with kErrorInvalidHandle.
std::shared_ptr<PrinterHandleRecord> LookUpHandle(PrinterHandle handle);
// The same, refusing the server's handle with kErrorInvalidHandle.
std::shared_ptr<PrinterHandleRecord> LookUpPrinterHandle(PrinterHandle handle);

// Ends a document left open on a handle that is being closed (jobs.cpp).
void AbandonDocument(PrinterHandleRecord& record);

}  // namespace detail
}  // namespace platform::spooler
