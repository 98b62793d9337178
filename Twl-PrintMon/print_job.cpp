// The road of a print job through a port record: the job takes the shared
// port, its data is written with the page ends found on the way (a form feed
// after at least ten NULs, wherever the spooler cut the data), the plug-in
// hears of documents and pages, a job that cannot be written is cancelled,
// and the printer's word on the job's ticket decides how the job ends.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "Twl-PrintMon/print_monitor.h"
#include "Twl-PrintMon/status_inquiry.h"
#include "Twl-PrintMon/ticket_fate.h"
#include "common/print_mon_info.h"
#include "platform/core/format.h"
#include "platform/core/last_error.h"
#include "platform/core/tick.h"

namespace twl::pm {

using platform::spooler::MonitorHandle;

struct PrintMonitor::TicketFate {
  // kCancelled: deleted by a user while the job waited for its stopped
  // printer; kUndecided: the service stopped meanwhile, and its next start
  // asks the printer.
  enum Kind { kPrinted, kLost, kUnknown, kCancelled, kUndecided };
  Kind kind = kPrinted;
  std::string text;  // why the ticket did not print, or is not known yet
  // The printer took everything before a reset made at the end of the job
  // (in-band, behind the data, or after a lost link): nothing of what it
  // holds now is to be thrown away by a further one.
  bool reset_made = false;
  // The ticket was lost on a try that began with the printer stopped: not
  // counted among the reprints.
  bool try_uncounted = false;
};

namespace {

constexpr LockOwner kJobOwner = kLockOwnerPrintJob;

// The port log's lines are upper case.
std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// What the end of a job takes for a stop of the printer when it has not
// answered at all, not even once reset behind the job: a printer that
// answered before the job's data and then falls silent with its link whole
// has stopped (a fault arose after that answer: the paper ran out in the
// ticket), or its line was pulled; either waits for a person.
constexpr const char* kNoAnswer = "no answer";

// The stop as the queue and the port log tell it.
std::string WhyStopped(const std::string& fault) {
  return fault == kNoAnswer ? "the printer does not answer" : StopText(fault);
}

// A job that did not print, or (`known` false) of which nobody can say.
void LogUnprinted(LogManager& log, uint32_t job_id, const std::string& text, bool known = true) {
  log.TrafficLine(kWriterPrint, platform::Format("JOB %8.8u %s => %s", job_id, known ? "NOT PRINTED" : "FATE UNKNOWN",
                                                 UpperCase(text).c_str()));
}

}  // namespace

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
      record.cut = false;
      record.page_ends.Reset();
      record.page_open = false;
      record.document_open = true;
      record.job_printer = job_printer;
      record.page_tick = platform::TickCount();
      record.waiting_shown = false;
      LearnStopBeforeJob(record);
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
  if (!ok && record.io->Cut(kLockOwnerPrintJob)) record.cut = true;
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
  const std::string text = platform::Format("cancelled: the printer took no data for %u s", age / 1000);
  options_.spooler->SetJobStatusText(record.job_printer, record.job_id, text);
  LogUnprinted(*record.log, record.job_id, text);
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
  if (record.cut) {
    // Cut by a lost link: the rest of it would print as the tail of a
    // ticket the printer no longer has.
    platform::SetLastError(platform::kErrorPrintCancelled);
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
    if (record.cut) {
      // Nothing more of it goes out; EndDocPort learns what the printer made of it.
      log.SetPrintFlags(kPrintFlagWriting, false);
      log.SetPrintEvent(kPrintEventNone);
      platform::SetLastError(platform::kErrorPrintCancelled);
      return false;
    }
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
    const TicketFate fate = record.cancelled ? TicketFate{} : LearnTicketFate(record);
    // The printer took the whole job (it answered behind it, or was not
    // asked and no lost link cut it), or said it lost the ticket, which the
    // reset below settles: a service that ends now owes the printer no reset.
    if (!record.cancelled && (fate.kind == TicketFate::kPrinted || fate.kind == TicketFate::kLost)) {
      record.io->EndedWhole(kJobOwner);
    }
    if (fate.kind == TicketFate::kUndecided) {
      EndUndecided(record, fate);
    } else if (fate.kind == TicketFate::kPrinted) {
      if (record.cancelled) record.io->Reset(kLockOwnerPrintJob);
      record.io->Unlock(kLockOwnerPrintJob);
      // A cancelled job counts too, as it always has: the cancelled total tells it apart.
      log.CountPrinted();
      options_.spooler->SetJob(record.job_printer, record.job_id, JobControl::kLastPageEjected);
      options_.spooler->SetJob(record.job_printer, record.job_id, JobControl::kSentToPrinter);
      if (!record.cancelled && (record.reprinted_job_id == record.job_id || record.waiting_shown)) {
        // Printed at last: the queue no longer shows the loss or the stop.
        options_.spooler->SetJobStatusText(record.job_printer, record.job_id, "");
        if (record.reprinted_job_id == record.job_id) record.reprinted_job_id = 0;
      }
    } else {
      EndUnprinted(record, fate);
    }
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

namespace twl::pm {

// The printer's status, asked before the job's first byte as the status
// inquiry asks it (and stored where the tools read it): a printer stopped
// now will not read the job's data, nor answer behind it, until a person
// mends the fault, and the end of the job must know that its silence is
// that stop. A printer that does not answer tells nothing.
void PrintMonitor::LearnStopBeforeJob(PortRecord& record) {
  record.stop_before_job.clear();
  record.status_before_job_owed.reset();
  if (!options_.ask_ticket_fate) return;
  DataResponseKind marker{};
  const uint16_t served = InquireRecords(
      *record.io, kJobOwner, *options_.spooler, record.printer_name, pcl::kRecordStatus, record.markers_owed,
      [&record](const DataResponseKind& kind, std::span<const uint8_t> data) {
        if (kind.request_bit != pcl::kRecordStatus || data.size() != sizeof(PrinterStatusResponse)) return;
        PrinterStatusResponse status;
        std::memcpy(&status, data.data(), sizeof status);
        record.stop_before_job = ReadTicketStatus(status).fault;
      },
      &marker);
  if (served == 0 && marker.request_bit != 0) {
    record.status_before_job_owed = pcl::MakeAnswerHeader(marker.answer_id, marker.length);
  }
}

// The job waits for its stopped printer: the queue says why, once for each
// fault, and the port log too.
void PrintMonitor::ShowStop(PortRecord& record, const std::string& fault) {
  const std::string text = "waiting: " + WhyStopped(fault);
  options_.spooler->SetJobStatusText(record.job_printer, record.job_id, text);
  record.log->TrafficLine(kWriterPrint,
                          platform::Format("JOB %8.8u WAITING => %s", record.job_id, UpperCase(WhyStopped(fault)).c_str()));
  record.waiting_shown = true;
}

// Asks the printer behind the job's data until it answers and, while it
// reports the ticket lost, until the fault that lost it has gone (so that a
// reprint can print). A job cut by a lost link resets the printer before it
// asks: the printer may hold half a command of it. The inquiry is not sent
// again while it is owed its answer (see TicketFateInquiry); a printer that
// has not answered it when the wait is over holds a command cut in its
// middle, which took the inquiry as its data (bytes lost on a line whose
// writes still succeed, the job's data stopped by the spooler), or is out of
// reach, or is slower than the wait allows. It is reset in-band and asked
// again, for a while more: after the reset its word on the ticket is worth
// something again.
//
// Unless it is stopped: a printer whose last status answer (before the job,
// or behind it) names a fault a person mends is waited for without end, its
// silence neither reset nor counted, until it answers, the job is deleted or
// the service stops. Its data was written whole, so an inquiry it has not
// answered after a whole wait is sent again: a printer that holds a whole job
// answers every inquiry behind it in turn. So is one that answers nothing at
// all, not even after the reset, with its link whole: the fault arose after
// its answer before the job (the paper ran out in the ticket, and it reads
// no more), or its line was pulled; it is reset in-band again with each new
// inquiry, as one made while the line was out never reached it.
PrintMonitor::TicketFate PrintMonitor::LearnTicketFate(PortRecord& record) {
  IoManager& io = *record.io;
  const uint32_t interval = std::max<uint32_t>(options_.fate_ask_interval_ms, 1);
  const uint32_t start = platform::TickCount();
  uint32_t wait_ms = options_.fate_wait_ms;
  // Rounds are counted too, so the wait ends even when the clock stands still.
  uint32_t rounds_left = options_.ask_ticket_fate ? wait_ms / interval + 1 : 0;
  TicketFateInquiry inquiry(io, kJobOwner);
  if (record.status_before_job_owed) inquiry.PassOverAnswersUntil(*record.status_before_job_owed);
  std::optional<TicketStatus> last;
  // The printer answered behind the whole of the job's data before any lost
  // link or reset: that answer tells what became of the ticket, whatever the
  // link does afterwards.
  std::optional<TicketStatus> own;
  // Cut in the middle of its data, the printer holds part of a ticket; cut
  // after the last byte, it may well have printed the whole ticket.
  const bool cut_in_data = record.cut;
  // Reset because it did not answer: a ticket it then does not report lost
  // may have printed whole or never have reached it.
  bool reset_unanswered = false;
  std::string fault_seen;
  // What stops the printer, as its last answer tells; and the fault the
  // queue shows.
  std::string stop = record.stop_before_job;
  std::string shown;
  TicketFate fate;
  fate.try_uncounted = !record.stop_before_job.empty();
  while (rounds_left > 0) {
    const uint32_t round_start = platform::TickCount();
    if (io.Cut(kJobOwner)) {
      record.cut = true;
      io.Reset(kJobOwner);
      inquiry.Forget();
    }
    std::optional<PrinterStatusResponse> answer;
    if (!io.Cut(kJobOwner) && inquiry.Send(interval)) answer = inquiry.Await(interval);
    // A whole wait without the answer to the job's own inquiry before its
    // data: a printer silent then dropped it, and the job's own answer is the
    // last that came.
    if (!answer && inquiry.PassingOver() && platform::TickCount() - start >= wait_ms) {
      answer = inquiry.StopPassingOver();
    }
    if (answer) {
      last = ReadTicketStatus(*answer);
      if (!record.cut && !reset_unanswered && (!own || !own->lost)) own = last;
      if (!last->fault.empty()) fault_seen = last->fault;
      stop = last->fault;
    }
    if (io.Cut(kJobOwner)) record.cut = true;
    // Settled, unless the printer lost the ticket and cannot print yet.
    if (last && (!last->lost || last->fault.empty())) break;
    const uint32_t used = platform::TickCount() - round_start;
    if (!stop.empty() && !record.cut) {
      if (stop != shown) {
        shown = stop;
        ShowStop(record, stop);
      }
      if (options_.spooler->JobDeleted(record.job_printer, record.job_id)) {
        fate.kind = TicketFate::kCancelled;
        fate.text = "deleted while " + WhyStopped(stop);
        return fate;
      }
      if (options_.spooler->ServiceStopping()) {
        fate.kind = TicketFate::kUndecided;
        fate.text = "waiting: " + WhyStopped(stop) + "; the service stopped, and asks the printer at its next start";
        return fate;
      }
      // An inquiry the printer left unanswered for a whole wait goes out again;
      // to a printer that answers nothing at all, behind a reset once more
      // (one made while its line was pulled never reached it).
      if (inquiry.Owed() && platform::TickCount() - inquiry.SentTick() >= options_.fate_wait_ms) {
        if (stop == kNoAnswer) {
          io.ResetInBand(kJobOwner);
          inquiry.Forget();
        } else {
          inquiry.AskAgain();
        }
      }
      if (answer) platform::Sleep(used < interval ? interval - used : 0);
      continue;
    }
    if (--rounds_left == 0 || platform::TickCount() - start >= wait_ms) {
      if (!last && reset_unanswered && !record.cut) {
        stop = kNoAnswer;
        continue;
      }
      if (last || reset_unanswered || !inquiry.Owed()) break;
      // In-band on every port: queued behind the job's data, it loses no
      // ticket of a printer that was only slow, only one that was cut.
      io.ResetInBand(kJobOwner);
      reset_unanswered = true;
      inquiry.Forget();
      wait_ms = platform::TickCount() - start + options_.fate_after_reset_ms;
      rounds_left = options_.fate_after_reset_ms / interval + 1;
      continue;
    }
    // A round that found no answer has waited its interval already.
    if (answer || io.Cut(kJobOwner)) platform::Sleep(used < interval ? interval - used : 0);
  }

  fate.reset_made = record.cut || reset_unanswered;
  if ((own && own->lost) || (last && last->lost)) {
    fate.kind = TicketFate::kLost;
    fate.text = fault_seen.empty() ? "ticket lost" : "ticket lost (" + fault_seen + ")";
  } else if (own) {
    // Printed: the printer took the whole job and did not lose its ticket.
  } else if (record.cut && cut_in_data) {
    fate.kind = TicketFate::kUnknown;
    fate.text = last ? "ticket cut by a lost link to the printer, which does not report it lost"
                     : "ticket cut by a lost link to the printer, which has not answered since";
  } else if (record.cut) {
    fate.kind = TicketFate::kUnknown;
    fate.text = "the link to the printer was lost after the job's last byte went out and before the printer "
                "answered, so what became of its ticket is unknown";
  } else if (last) {
    fate.kind = TicketFate::kUnknown;
    fate.text = "no answer from the printer after the job; reset, it reports no ticket lost, so what became of "
                "its ticket is unknown";
  } else if (options_.ask_ticket_fate) {
    fate.kind = TicketFate::kUnknown;
    fate.text = "no answer from the printer after the job, so what became of its ticket is unknown";
  }
  return fate;
}

// A job whose ticket did not print (or may not have): nothing of it may print
// later, so a printer that lost it, or that holds the job a user deleted, is
// reset before the port passes on (an in-band reset that cannot go out now
// goes out before the next byte to it). A job of unknown fate throws nothing
// away: the reset that made its fate unknown went behind its data, or after
// the link that cut it, already. The job is printed again when the printer
// said it lost the ticket (a limited number of times, counting only the tries
// that began with the printer able to print) and deleted otherwise. The
// queue, the port log and the state record say so; the spooler's log names
// the job with its status text.
void PrintMonitor::EndUnprinted(PortRecord& record, const TicketFate& fate) {
  if (fate.kind != TicketFate::kUnknown || !fate.reset_made) record.io->Reset(kJobOwner);
  record.io->Unlock(kJobOwner);
  std::string text = fate.text;
  JobControl control = JobControl::kDelete;
  if (fate.kind == TicketFate::kLost) {
    if (record.reprinted_job_id != record.job_id) {
      record.reprinted_job_id = record.job_id;
      record.reprints = 0;
    }
    if (record.reprints < kMaxTicketReprints) {
      if (!fate.try_uncounted) ++record.reprints;
      text += platform::Format("; printing it again (%u of %u)", std::max<uint32_t>(record.reprints, 1),
                               kMaxTicketReprints);
      control = JobControl::kRestart;
    } else {
      text += platform::Format("; not printed after %u reprints", kMaxTicketReprints);
    }
  } else if (fate.kind == TicketFate::kUnknown) {
    text += "; not printed again";
  }
  LogManager& log = *record.log;
  LogUnprinted(log, record.job_id, text, fate.kind != TicketFate::kUnknown);
  log.CountCancelled();
  log.SetPrintFlags(kPrintFlagDocumentCancelled, true);
  options_.spooler->SetJobStatusText(record.job_printer, record.job_id, text);
  options_.spooler->SetJob(record.job_printer, record.job_id, control);
}

// The service stops while the job waits for its stopped printer: the job
// stays queued, written whole, and its printer is asked at the next start,
// as after a kill. Nothing is reset (the printer holds the whole job) and
// nothing is counted yet.
void PrintMonitor::EndUndecided(PortRecord& record, const TicketFate& fate) {
  record.io->Unlock(kJobOwner);
  record.log->TrafficLine(kWriterPrint, platform::Format("JOB %8.8u UNDECIDED => %s", record.job_id,
                                                         UpperCase(fate.text).c_str()));
  options_.spooler->SetJobStatusText(record.job_printer, record.job_id, fate.text);
}

}  // namespace twl::pm
