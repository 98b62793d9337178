// The road of a print job through a port record: the job takes the shared
// port, its data is written with the page ends found on the way (a form feed
// after at least ten NULs, wherever the spooler cut the data), the plug-in
// hears of documents and pages, and a job that cannot be written is cancelled.
#include <string>

#include "Twl-PrintMon/print_monitor.h"
#include "common/print_mon_info.h"
#include "platform/core/last_error.h"
#include "platform/core/tick.h"

namespace twl::pm {

using platform::spooler::MonitorHandle;

bool PrintMonitor::StartDocPort(MonitorHandle handle, const char* printer_name, uint32_t job_id, uint32_t level,
                                const void* document_info) {
  const std::shared_ptr<PortRecord> found = Find(handle);
  if (found == nullptr || found->io == nullptr || document_info == nullptr || printer_name == nullptr ||
      printer_name[0] == '\0') {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  if (level != 1) {
    platform::SetLastError(platform::kErrorInvalidLevel);
    return false;
  }
  PortRecord& record = *found;
  platform::CriticalSectionLock job(record.job_section);
  if (record.document_open || record.retired) {
    platform::SetLastError(record.retired ? platform::kErrorInvalidHandle : platform::kErrorBusy);
    return false;
  }
  LogManager& log = *record.log;
  log.SetPrintEvent(kPrintEventStartingDocument);
  const std::string printer(printer_name);
  const uint32_t start = platform::TickCount();
  // Pauses are counted too, so the wait ends even when the clock stands still.
  uint32_t pauses_left = kJobLockWaitMs / kJobLockRetryMs + 1;
  for (;;) {
    PrinterHandle job_printer = options_.spooler->OpenPrinter(printer);
    if (job_printer == nullptr) {
      log.SetPrintEvent(kPrintEventNone);
      return false;
    }
    if (record.io->Lock(kLockOwnerPrintJob, printer, job_id, 1, document_info)) {
      record.io->Drain(kLockOwnerPrintJob, 0);
      record.job_id = job_id;
      record.cancelled = false;
      record.page_ends.Reset();
      record.page_open = false;
      record.document_open = true;
      record.job_printer = job_printer;
      record.page_tick = platform::TickCount();
      record.plugin->StartDocument(printer, job_id, level, document_info, job_printer);
      log.SetPrintFlags(kPrintFlagDocumentOpen, true);
      log.SetPrintFlags(kPrintFlagDocumentCancelled, false);
      log.SetPrintEvent(kPrintEventNone);
      return true;
    }
    options_.spooler->ClosePrinter(job_printer);
    if (platform::TickCount() - start > kJobLockWaitMs || pauses_left-- == 0) {
      log.SetPrintEvent(kPrintEventNone);
      platform::SetLastError(platform::kErrorBusy);
      return false;
    }
    platform::Sleep(kJobLockRetryMs);
  }
}

bool PrintMonitor::WriteJobBytes(PortRecord& record, std::span<const uint8_t> bytes, uint32_t* written) {
  uint32_t n = 0;
  const bool ok = record.io->Write(kLockOwnerPrintJob, bytes, &n, kJobWriteTimeoutMs);
  *written = n;
  // The port may report success for part of the bytes; for the job only the
  // whole counts, or a printer that takes nothing would never be cancelled.
  return ok && n == bytes.size();
}

void PrintMonitor::ApplyCancelRule(PortRecord& record) {
  if (record.job_printer == nullptr || record.cancelled) return;
  const uint32_t age = platform::TickCount() - record.page_tick;
  const int answer = record.plugin->CancelQuestion(age / 1000);
  const bool cancel = answer == kNoEntryPoint ? age >= kCancelWithoutPluginMs : answer != 0;
  if (!cancel) return;
  record.cancelled = true;
  options_.spooler->SetJob(record.job_printer, record.job_id, JobControl::kDelete);
  record.log->CountCancelled();
  record.log->SetPrintFlags(kPrintFlagDocumentCancelled, true);
  record.log->SetPrintFlags(kPrintFlagWriting, false);
}

bool PrintMonitor::WritePort(MonitorHandle handle, const uint8_t* bytes, uint32_t count, uint32_t* written) {
  if (written != nullptr) *written = 0;
  const std::shared_ptr<PortRecord> found = Find(handle);
  if (found == nullptr || written == nullptr || (bytes == nullptr && count != 0)) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  PortRecord& record = *found;
  platform::CriticalSectionLock job(record.job_section);
  if (!record.document_open || record.job_printer == nullptr) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  LogManager& log = *record.log;
  log.SetPrintEvent(kPrintEventWriting);
  log.SetPrintFlags(kPrintFlagWriting, true);
  if (!record.page_open) {
    record.plugin->StartPage();
    record.page_tick = platform::TickCount();
    record.page_open = true;
  }
  const std::span<const uint8_t> data(bytes, count);
  size_t first = 0;
  bool failed = false;
  // Every page end goes out with the bytes before it, then the plug-in hears of it.
  while (!failed) {
    const std::optional<size_t> page_end = record.page_ends.Next(data.subspan(first));
    if (!page_end) break;
    const size_t end = first + *page_end + 1;
    uint32_t n = 0;
    if (WriteJobBytes(record, data.subspan(first, end - first), &n)) {
      record.plugin->EndPage();
      record.page_open = false;
      first = end;
    } else {
      failed = true;
    }
    *written += n;
  }
  if (!failed && first < data.size()) {
    uint32_t n = 0;
    failed = !WriteJobBytes(record, data.subspan(first), &n);
    *written += n;
  }
  if (failed) {
    log.CountWriteFailure();
    ApplyCancelRule(record);
    log.SetPrintEvent(kPrintEventNone);
    platform::SetLastError(platform::kErrorTimeout);
    return false;
  }
  log.SetPrintFlags(kPrintFlagWriting, false);
  log.SetPrintEvent(kPrintEventNone);
  return true;
}

bool PrintMonitor::ReadPort(MonitorHandle handle, uint8_t* buffer, uint32_t count, uint32_t* read) {
  if (read != nullptr) *read = 0;
  const std::shared_ptr<PortRecord> found = Find(handle);
  if (found == nullptr || read == nullptr || (buffer == nullptr && count != 0)) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  PortRecord& record = *found;
  platform::CriticalSectionLock job(record.job_section);
  if (!record.document_open) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  LogManager& log = *record.log;
  log.SetPrintEvent(kPrintEventReading);
  log.SetPrintFlags(kPrintFlagReading, true);
  const bool ok = record.io->Read(kLockOwnerPrintJob, std::span(buffer, count), read, 0);
  if (ok) log.SetPrintFlags(kPrintFlagReading, false);
  log.SetPrintEvent(kPrintEventNone);
  return ok;
}

bool PrintMonitor::EndDocPort(MonitorHandle handle) {
  const std::shared_ptr<PortRecord> found = Find(handle);
  if (found == nullptr || found->io == nullptr) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  PortRecord& record = *found;
  bool forget_handle = false;
  {
    platform::CriticalSectionLock job(record.job_section);
    // Nothing to end: neither a printed document to count nor a job to mark.
    if (!record.document_open) return true;
    LogManager& log = *record.log;
    log.SetPrintEvent(kPrintEventEndingDocument);
    // The plug-in's end comes while the job still holds the port.
    record.plugin->EndDocument();
    if (record.cancelled) record.io->Reset(kLockOwnerPrintJob);
    record.io->Unlock(kLockOwnerPrintJob);
    log.CountPrinted();
    options_.spooler->SetJob(record.job_printer, record.job_id, JobControl::kLastPageEjected);
    options_.spooler->SetJob(record.job_printer, record.job_id, JobControl::kSentToPrinter);
    record.document_open = false;
    options_.spooler->ClosePrinter(record.job_printer);
    record.job_printer = nullptr;
    log.SetPrintFlags(kPrintFlagDocumentOpen, false);
    if (options_.end_document_pause_ms != 0) platform::Sleep(options_.end_document_pause_ms);
    log.SetPrintEvent(kPrintEventNone);
    forget_handle = record.retired;
  }
  if (forget_handle) {
    platform::CriticalSectionLock lock(list_section_);
    handles_.erase(record.id);
  }
  return true;
}

}  // namespace twl::pm
