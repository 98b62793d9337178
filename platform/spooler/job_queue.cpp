#include "platform/spooler/job_queue.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/ipc/event.h"
#include "platform/registry/registry.h"
#include "platform/spooler/detail/job_rows.h"
#include "platform/spooler/detail/registry_layout.h"

namespace platform::spooler {

using detail::JobRow;

namespace {

// A job whose writing an earlier instance stopped in its middle, until the
// printer was reset or the job's document started again. Kept beside the
// job's other marks, by the service alone.
constexpr std::string_view kJobCutShort = "CutShort";

// The job as the service takes it, when its row is ready to be written.
std::optional<QueuedJob> IfReady(JobRow& row) {
  if (row.spooling || row.deleting || row.printing) return std::nullopt;
  return QueuedJob{row.id, std::move(row.printer), std::move(row.document), std::move(row.datatype), row.size};
}

}  // namespace

ReadyJobReader::ReadyJobReader(const std::vector<std::string>& printers, uint32_t after) {
  for (size_t i = 0; i < printers.size(); ++i) {
    const auto same = [&](const std::string& earlier) { return EqualsIgnoreCase(earlier, printers[i]); };
    if (std::any_of(printers.begin(), printers.begin() + static_cast<ptrdiff_t>(i), same)) continue;
    queues_.push_back({std::make_unique<detail::JobRowReader>(printers[i], after)});
  }
}

ReadyJobReader::~ReadyJobReader() = default;

void ReadyJobReader::ReadHead(Queue& queue) {
  while (!queue.head && !queue.ended) {
    std::optional<JobRow> row = queue.rows->Next();
    if (!row) {
      queue.ended = true;
    } else if (!(queue.head = IfReady(*row))) {
      passed_over_.push_back(row->id);
    }
  }
}

std::optional<QueuedJob> ReadyJobReader::Next() {
  Queue* oldest = nullptr;
  for (Queue& queue : queues_) {
    ReadHead(queue);
    if (queue.head && (!oldest || queue.head->id < oldest->head->id)) oldest = &queue;
  }
  if (!oldest) return std::nullopt;
  return std::exchange(oldest->head, std::nullopt);
}

uint32_t ReadyJobReader::last_met() const {
  uint32_t last = 0;
  for (const Queue& queue : queues_) last = std::max(last, queue.rows->last_listed());
  return last;
}

std::vector<QueuedJob> ReadyJobs(const std::vector<std::string>& printers) {
  std::vector<QueuedJob> ready;
  ReadyJobReader reader(printers);
  while (std::optional<QueuedJob> job = reader.Next()) ready.push_back(std::move(*job));
  return ready;
}

std::optional<QueuedJob> ReadyJob(uint32_t job_id) {
  std::optional<JobRow> row = detail::LoadJobRow(job_id);
  return row ? IfReady(*row) : std::nullopt;
}

bool HasQueuedJobs(std::string_view printer) { return detail::QueueListsJobs(printer); }

std::filesystem::path SpoolFilePath(uint32_t job_id) { return detail::JobSpoolFile(job_id); }

int OpenSpoolFile(uint32_t job_id, std::string& error) {
  const int fd = ::open(SpoolFilePath(job_id).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) {
      error = "no spool file";
    } else if (errno == ELOOP) {
      error = "the spool file is a symbolic link";
    } else {
      error = std::string("the spool file cannot be opened: ") + std::strerror(errno);
    }
    return -1;
  }
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "the spool file is not a regular file";
    return -1;
  }
  // Reads of a regular file never wait anyway; the flag only had to keep the open from waiting.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool JobIsDeleted(uint32_t job_id) {
  const std::optional<JobRow> row = detail::LoadJobRow(job_id);
  return !row || row->deleting;
}

JobControlState ReadJobControl(uint32_t job_id) {
  JobControlState state;
  std::optional<JobRow> row = detail::LoadJobRow(job_id);
  if (!row) {
    state.deleted = true;
    return state;
  }
  state.deleted = row->deleting;
  state.restart = row->restart;
  state.sent_to_printer = row->sent_to_printer;
  state.status_text = std::move(row->status_text);
  return state;
}

namespace {

// What the job's last writing left: written whole, and the monitor's reports
// on its ticket. Each stands for the ticket of the writing that a restart
// takes back, so none may outlive the restart mark: a job still marked
// restarted is taken up as cut in its middle whatever else its row says.
bool ClearWritingMarks(uint32_t job_id) {
  return detail::SetJobState(job_id, detail::kJobAllWritten, false) &&
         detail::SetJobState(job_id, detail::kJobSentToPrinter, false) &&
         detail::SetJobState(job_id, detail::kJobPrinted, false);
}

}  // namespace

bool RequeueRestartedJob(uint32_t job_id) {
  // The restart mark goes after the marks it stands over, and the printing
  // mark last, so the job is ready only once nothing is left of its writing.
  return ClearWritingMarks(job_id) && detail::SetJobState(job_id, detail::kJobRestart, false) &&
         detail::SetJobState(job_id, detail::kJobPrinting, false);
}

bool MarkJobPrinting(uint32_t job_id, bool printing) {
  return detail::SetJobState(job_id, detail::kJobPrinting, printing);
}

bool MarkJobError(uint32_t job_id, bool error) { return detail::SetJobState(job_id, detail::kJobError, error); }

bool MarkJobBlocked(uint32_t job_id, std::string_view reason) {
  return detail::SetJobStatusText(job_id, reason) && MarkJobError(job_id, true);
}

bool ClearJobBlocked(uint32_t job_id) {
  return MarkJobError(job_id, false) && detail::SetJobStatusText(job_id, "");
}

bool MarkJobAllWritten(uint32_t job_id) { return detail::SetJobState(job_id, detail::kJobAllWritten, true); }

bool MarkJobCutShort(uint32_t job_id, bool cut_short) { return detail::SetJobState(job_id, kJobCutShort, cut_short); }

void RemoveJob(uint32_t job_id) { detail::RemoveJobRowAndFile(job_id); }

namespace {

bool ProcessIsAlive(uint32_t pid) {
  if (pid == 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

namespace {

// Takes up a job that the last instance was printing when it ended, so that
// its row says how far it had come until its document starts again. The
// printing mark goes last: a kill before it leaves the row to be taken up
// the same way by the next start.
InterruptedJob TakeUpPrintingJob(const JobRow& row) {
  InterruptedJob job{row.id, Interruption::kInTheMiddle};
  bool marked = true;
  if (row.all_written && !row.restart) {
    // "Every byte went out" stays in the row: the printer is asked.
    job.when = Interruption::kAfterTheLastByte;
  } else {
    // Cut in its middle, or restarted (its ticket lost, or somebody asked):
    // written again whole after a reset, its earlier writing forgotten.
    marked = MarkJobCutShort(row.id, true) &&
             (!row.restart || (ClearWritingMarks(row.id) && detail::SetJobState(row.id, detail::kJobRestart, false)));
  }
  if (!marked || !MarkJobPrinting(row.id, false)) job.error = GetLastError() != 0 ? GetLastError() : kErrorCantWrite;
  return job;
}

}  // namespace

std::vector<InterruptedJob> RecoverJobsAfterRestart() {
  std::vector<InterruptedJob> interrupted;
  std::set<std::string> kept_files;
  for (const JobRow& row : detail::LoadJobRows()) {
    if (row.deleting) {
      detail::RemoveJobRowAndFile(row.id);
      continue;
    }
    if (row.spooling && !ProcessIsAlive(row.writer)) {
      // Its writer died before ending the document: it can never complete.
      detail::RemoveJobRowAndFile(row.id);
      continue;
    }
    if (row.printing) {
      // The monitor's word on the job, when it came before the end, stands:
      // found printed, the job is done; restarted, it is written again whole.
      if (row.sent_to_printer && !row.restart) {
        detail::RemoveJobRowAndFile(row.id);
        interrupted.push_back({row.id, Interruption::kPrinted});
        continue;
      }
      interrupted.push_back(TakeUpPrintingJob(row));
    } else if (row.all_written && !row.restart) {
      // Taken up by an earlier start that ended before the printer was asked.
      interrupted.push_back({row.id, Interruption::kAfterTheLastByte});
    }
    if (row.error) MarkJobError(row.id, false);
    if (row.restart && !row.printing) detail::SetJobState(row.id, detail::kJobRestart, false);
    kept_files.insert(detail::JobSpoolFile(row.id).filename().string());
  }
  // A spool file is made only after its row is complete and removed only
  // after its row, so a file without a row is what a cut-short removal left.
  std::error_code error;
  for (std::filesystem::directory_iterator it(MachineFolderPath(MachineFolder::kSpool), error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() != 12 || name.compare(8, 4, ".SPL") != 0 || kept_files.count(name)) continue;
    const std::optional<JobRow> row =
        detail::LoadJobRow(static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10)));
    if (row) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
  return interrupted;
}

std::optional<Interruption> ReadInterruption(uint32_t job_id) {
  const registry::Key key = detail::OpenJobKey(job_id, registry::Access::kRead);
  const std::optional<std::vector<registry::NamedValue>> values = key ? key.GetValues() : std::nullopt;
  if (!values) return std::nullopt;
  const auto on = [&](std::string_view name) {
    return std::any_of(values->begin(), values->end(), [&](const registry::NamedValue& value) {
      return EqualsIgnoreCase(value.name, name) && registry::DwordOf(value.value).value_or(0) != 0;
    });
  };
  if (on(detail::kJobAllWritten)) return Interruption::kAfterTheLastByte;
  if (on(kJobCutShort)) return Interruption::kInTheMiddle;
  return std::nullopt;
}

std::vector<DeletedPrinter> TakeDeletedPrinters() {
  std::vector<DeletedPrinter> deleted;
  const registry::Key notes =
      registry::Key::Open(registry::Hive::kLocalMachine, detail::kDeletedPrintersPath, registry::Access::kAll);
  const std::optional<std::vector<registry::NamedValue>> values = notes ? notes.GetValues() : std::nullopt;
  if (!values) return deleted;
  for (const registry::NamedValue& value : *values) {
    // Taken before it is told: a note is never told twice.
    if (!notes.DeleteValue(value.name)) continue;
    const uint32_t jobs = registry::DwordOf(value.value).value_or(0);
    if (jobs > 0) deleted.push_back({value.name, jobs});
  }
  return deleted;
}

void detail::NoteDeletedPrinter(std::string_view printer, uint32_t jobs) {
  if (jobs == 0) return;
  const registry::Key notes = registry::Key::Create(registry::Hive::kLocalMachine, kDeletedPrintersPath);
  if (!notes) return;
  notes.SetDword(printer, notes.GetDword(printer).value_or(0) + jobs);
}

namespace {
thread_local ScopedQueueKeeper* innermost_keeper = nullptr;
}  // namespace

ScopedQueueKeeper::ScopedQueueKeeper(std::string printer) : printer_(std::move(printer)), outer_(innermost_keeper) {
  innermost_keeper = this;
}

ScopedQueueKeeper::~ScopedQueueKeeper() { innermost_keeper = outer_; }

bool detail::KeepsQueueOnThisThread(std::string_view printer, uint32_t jobs) {
  for (ScopedQueueKeeper* keeper = innermost_keeper; keeper; keeper = keeper->outer_) {
    if (EqualsIgnoreCase(keeper->printer_, printer)) {
      keeper->kept_jobs_ += jobs;
      return true;
    }
  }
  return false;
}

std::string PrinterQueueEventName(std::string_view printer) {
  // Printer names compare without regard to case; event names do not.
  std::string name = std::string(kQueueEventName) + ":";
  for (const char c : printer) name += AsciiToUpper(c);
  return name;
}

void NotifyQueueChanged() {
  // Only the service keeps the event; without it there is nobody to wake.
  if (std::unique_ptr<ipc::NamedEvent> event = ipc::NamedEvent::Open(kQueueEventName)) event->Set();
}

void NotifyQueueChanged(std::string_view printer) {
  if (std::unique_ptr<ipc::NamedEvent> event = ipc::NamedEvent::Open(PrinterQueueEventName(printer))) {
    event->Set();
    return;
  }
  // A printer the service does not know yet: it looks at every queue.
  NotifyQueueChanged();
}

}  // namespace platform::spooler
