// The queue as the spooler service (`spoolsv`) works it: which jobs are ready
// to be written to a port, the spool file of a job, and the service's marks
// on a job (printing, failing). Applications use platform/spooler/jobs.h
// instead.
//
// A job is ready when its document is complete, it is not deleted, and it is
// not being printed. A job that a service instance was printing when it ended
// is ready again for the next instance (RecoverJobsAfterRestart).
//
// Safe from any thread. Marks are plain stores: the service itself makes sure
// that one job is printed by one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::spooler {

// The named events the service waits on (platform/ipc/event.h): the
// machine's, which adding or changing a printer sets, and one of each printer
// the service knows, which ending a document or deleting a job of that printer
// sets (the machine's instead while the service keeps none for the printer).
inline constexpr const char* kQueueEventName = "Global\\TwlSpoolerQueue";
std::string PrinterQueueEventName(std::string_view printer);

struct QueuedJob {
  uint32_t id = 0;
  std::string printer;
  std::string document;
  std::string datatype;
  uint64_t size = 0;
};

namespace detail {
class JobRowReader;
}  // namespace detail

// Reads the ready jobs of the printers named (compared without regard to
// case) in queue order (oldest first), one at a time and only as far as its
// caller goes: the head of a queue of any length costs what a short queue's
// does. Reads those printers' jobs only. A job queued, taken or deleted
// meanwhile is seen, or not, from the reader's place on. Used by one thread
// at a time.
class ReadyJobReader {
 public:
  // From the printers' oldest jobs, or from the first queued after job `after`.
  explicit ReadyJobReader(const std::vector<std::string>& printers, uint32_t after = 0);
  ~ReadyJobReader();
  ReadyJobReader(const ReadyJobReader&) = delete;
  ReadyJobReader& operator=(const ReadyJobReader&) = delete;

  // The next ready job; nothing once every queue is read to its end.
  std::optional<QueuedJob> Next();
  // The jobs met and passed over as not ready (being spooled, printed or
  // deleted), in the order met.
  const std::vector<uint32_t>& passed_over() const { return passed_over_; }
  // The newest job met, ready or not (`after` until one is met).
  uint32_t last_met() const;

 private:
  struct Queue {
    std::unique_ptr<detail::JobRowReader> rows;
    std::optional<QueuedJob> head;  // its next ready job, read ahead
    bool ended = false;
  };
  void ReadHead(Queue& queue);

  std::vector<Queue> queues_;
  std::vector<uint32_t> passed_over_;
};

// Every ready job of the printers named, in queue order (a ReadyJobReader
// read to its end).
std::vector<QueuedJob> ReadyJobs(const std::vector<std::string>& printers);

// One job, when it is ready.
std::optional<QueuedJob> ReadyJob(uint32_t job_id);

// Whether the printer's queue holds any job, ready or not (one look at its
// index; true also while a job's removal was cut short).
bool HasQueuedJobs(std::string_view printer);

// The spool file that holds the job's data.
std::filesystem::path SpoolFilePath(uint32_t job_id);

// Opens the job's spool file for reading; the caller closes the descriptor.
// Only a regular file is opened: a link is not followed and the open never
// blocks (a FIFO put in its place must not stall a port). On failure -1, with
// `error` saying why ("no spool file", "the spool file is not a regular file", ...).
int OpenSpoolFile(uint32_t job_id, std::string& error);

// True when the job left the queue or was deleted (so its writing must stop).
bool JobIsDeleted(uint32_t job_id);

// How job control left a job being printed: gone or deleted (its writing
// stops and it leaves the queue), or restarted (its writing stops and it is
// written again from its start), with the status text its printer's monitor
// gave it last.
struct JobControlState {
  bool deleted = false;  // deleted, or gone from the queue
  bool restart = false;
  bool sent_to_printer = false;  // its monitor reported it sent to the printer
  std::string status_text;
};
JobControlState ReadJobControl(uint32_t job_id);

// Takes a restart back once the job's writing has stopped: the job is
// neither printing nor restarting, and ready to be written again (from its
// start, its earlier writing forgotten: written whole, sent to the printer,
// printed). The marks go in an order that a kill at any point between them
// leaves a job that the next start takes up as cut in its middle, never as
// one written whole or printed. False when the job is gone or a mark could
// not be written (the job then stays marked printing, so the next start
// takes it up).
bool RequeueRestartedJob(uint32_t job_id);

// The service's marks; false when the job is gone.
bool MarkJobPrinting(uint32_t job_id, bool printing);
bool MarkJobError(uint32_t job_id, bool error);
// Marks the job failing for a reason its queue shows as the job's status text
// (its port cannot be had), or takes both back.
bool MarkJobBlocked(uint32_t job_id, std::string_view reason);
bool ClearJobBlocked(uint32_t job_id);

// Records, durably, that every byte of the job went to its port: from here on
// only the printer can tell whether its ticket came out, so a service that
// ends before the job does asks the printer instead of writing it again.
// False when the job is gone or the mark could not be written.
bool MarkJobAllWritten(uint32_t job_id);

// Records, durably, that the job's writing stopped in its middle (the
// service stopped): the printer may hold part of it, so it is reset before
// the job is written again; false takes that back once the printer was
// reset or the job's document started again. False when the job is gone or
// the mark could not be written.
bool MarkJobCutShort(uint32_t job_id, bool cut_short);

// Removes the job's row and spool file: it was printed or deleted.
void RemoveJob(uint32_t job_id);

// How far a previous instance of the service had come with a job it was
// printing when it ended.
enum class Interruption {
  kInTheMiddle,      // part of it went out: the printer may hold part of a ticket
  kAfterTheLastByte, // all of it went out: the printer knows what became of its ticket
  kPrinted,          // its printer's monitor had found it printed; it is removed now
};
struct InterruptedJob {
  uint32_t id = 0;
  Interruption when = Interruption::kInTheMiddle;
  // Not 0: a mark the job's row needed could not be written (the registry's
  // error); the job stays marked printing and the next start takes it up.
  uint32_t error = 0;
  bool operator==(const InterruptedJob&) const = default;
};

// At the start of a service instance: jobs marked printing (or restarting)
// are ready again, jobs whose spooling process ended without completing them
// are removed, and so are jobs the previous instance's monitor had found
// printed. Returns the jobs that were marked printing, with how far each had
// come, and the jobs whose every byte had gone out before an earlier start
// that never got to start them again. A job that its monitor restarted (its
// ticket lost) was taken back in the middle of its road: it is written again
// whole, as one cut in its middle is.
//
// What a job's row says of its interruption stays there until the job's
// document starts again (ReadInterruption), so a start that fails, a stop
// or another kill before then loses nothing of it; a kill in the middle of
// this function leaves rows that the next call takes up the same way.
std::vector<InterruptedJob> RecoverJobsAfterRestart();

// What an earlier instance left of a job that is not being printed, as its
// row keeps it until the job's document starts again: kInTheMiddle (reset
// the printer before the job is written), kAfterTheLastByte (ask the
// printer, do not write the job again), or nothing.
std::optional<Interruption> ReadInterruption(uint32_t job_id);

// Wakes the service: sets the printer's queue event, or kQueueEventName
// (without a printer: a printer was added or changed), when the service keeps it.
void NotifyQueueChanged();
void NotifyQueueChanged(std::string_view printer);

// A printer that was deleted with jobs in its queue, and how many went with
// it. DeletePrinter (platform/spooler/printers.h) leaves a note of each in the
// registry, so the service says so in its log also when it did not run then.
struct DeletedPrinter {
  std::string name;
  uint32_t jobs = 0;
  bool operator==(const DeletedPrinter&) const = default;
};

// The notes left since the last call, each returned once, in no particular
// order. Empty when there are none or the registry cannot be read.
std::vector<DeletedPrinter> TakeDeletedPrinters();

namespace detail {
// For the spooler's purge (printers.cpp): true when a ScopedQueueKeeper of
// this thread keeps the printer's queue; it then counts the `jobs` it kept.
bool KeepsQueueOnThisThread(std::string_view printer, uint32_t jobs);
// For DeletePrinter (printers.cpp): leaves the note that the printer went
// with `jobs` jobs (added to a note not taken yet). Nothing for 0 jobs.
void NoteDeletedPrinter(std::string_view printer, uint32_t jobs);
}  // namespace detail

// Keeps a printer's queued jobs while the service opens the printer's port.
// A language monitor may purge the printer's queue when it opens a port for
// the first time (the product's monitor does, at every start of the service
// and for every new printer); the jobs queued then were spooled before the
// port was open, just after an install, a printer's addition or the
// service's start, and would be lost without ever reaching the printer.
// While a keeper lives on a thread, a purge of its printer's queue that this
// same thread makes (SetPrinter with kPrinterControlPurge, from inside the
// monitor's open) deletes nothing; purges by any other thread or process
// delete as always. Not copyable; keepers of one thread nest.
class ScopedQueueKeeper {
 public:
  explicit ScopedQueueKeeper(std::string printer);
  ~ScopedQueueKeeper();
  ScopedQueueKeeper(const ScopedQueueKeeper&) = delete;
  ScopedQueueKeeper& operator=(const ScopedQueueKeeper&) = delete;

  // The jobs that purges left in the queue while this keeper lived.
  uint32_t kept_jobs() const { return kept_jobs_; }

 private:
  friend bool detail::KeepsQueueOnThisThread(std::string_view printer, uint32_t jobs);

  std::string printer_;
  uint32_t kept_jobs_ = 0;
  ScopedQueueKeeper* outer_;
};

}  // namespace platform::spooler
