// Internal to the spooler library: the registry rows of the jobs, shared by
// the application side (jobs.cpp) and the service side (job_queue.cpp).
//
// Each state of a job is its own value with one kind of writer, so no two
// processes ever read, change and write back the same value: "Spooling" by
// the process that spools the document, "Printing" and "Error" by the
// service, "Deleting", "Printed" and "SentToPrinter" by job control. A row is
// complete once it has its "Printer" value; a row under creation is skipped.
//
// Each printer's jobs are also listed in an index, so that a printer's queue
// is read without reading every job of the machine: the key
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Queues\<printer> holds a value
// named after each job's key ("00000042") and, once it lists every job of the
// printer, a value "Complete". A job is listed once its row is complete and
// unlisted once its row is gone, so a listed job whose row is missing is one
// whose removal was cut short, and is dropped from the list when it is met. A
// printer without a complete list (its jobs were queued before there was an
// index) gets one from its rows the first time its queue is read or added to;
// a process that may only read the registry reads the rows instead. The index
// is read by name from a place on, one job at a time, so the head of a long
// queue is read at the cost of a short one's, and its jobs are counted without
// reading their rows.
// Safe from any thread; a JobRowReader is used by one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace platform::spooler::detail {

inline constexpr std::string_view kJobPrinter = "Printer";
inline constexpr std::string_view kJobDocument = "Document";
inline constexpr std::string_view kJobDatatype = "Datatype";
inline constexpr std::string_view kJobUser = "User";
inline constexpr std::string_view kJobMachine = "Machine";
inline constexpr std::string_view kJobOwner = "Owner";
inline constexpr std::string_view kJobWriter = "Writer";
inline constexpr std::string_view kJobSubmitted = "Submitted";
inline constexpr std::string_view kJobSize = "Size";
inline constexpr std::string_view kJobSpooling = "Spooling";
inline constexpr std::string_view kJobDeleting = "Deleting";
inline constexpr std::string_view kJobPrinting = "Printing";
inline constexpr std::string_view kJobError = "Error";
inline constexpr std::string_view kJobPrinted = "Printed";
inline constexpr std::string_view kJobSentToPrinter = "SentToPrinter";
inline constexpr std::string_view kJobRestart = "Restart";
inline constexpr std::string_view kJobAllWritten = "AllWritten";
inline constexpr std::string_view kJobStatusText = "StatusText";

struct JobRow {
  uint32_t id = 0;
  std::string printer;
  std::string document;
  std::string datatype;
  std::string user;
  std::string machine;
  uint32_t owner = 0;       // uid of the process that spooled it
  uint32_t writer = 0;      // pid of that process
  uint64_t submitted = 0;   // ms since 1970
  uint64_t size = 0;        // final once spooled
  bool spooling = false;
  bool deleting = false;
  bool printing = false;
  bool error = false;
  bool printed = false;
  bool sent_to_printer = false;
  bool restart = false;
  bool all_written = false;  // every byte went to the port; its end of document had not returned yet
  std::string status_text;
};

// "00000042": key names sort in id order.
std::string JobKeyName(uint32_t id);

// Every complete row, in id order (the queue order).
std::vector<JobRow> LoadJobRows();
// Reads the complete rows of one printer (compared without regard to case) in
// id order, found through the printer's index one job at a time, from its
// oldest job or from the first after a given one: whoever needs only the head
// of the queue reads only the head. Jobs listed or unlisted meanwhile are
// seen, or not, from the reader's place on.
class JobRowReader {
 public:
  explicit JobRowReader(std::string printer, uint32_t after = 0);
  JobRowReader(const JobRowReader&) = delete;
  JobRowReader& operator=(const JobRowReader&) = delete;

  // The next row; nothing once the queue is read to its end.
  std::optional<JobRow> Next();
  // The last job the index listed that this reader met (`after` until it met one).
  uint32_t last_listed() const { return last_listed_; }

 private:
  std::string printer_;
  uint32_t last_listed_ = 0;
  std::string last_name_;  // of the last value met in the index
  registry::Key index_;    // the printer's complete index, or empty
  registry::Key jobs_;     // opened at the first listed job
  // For a process that can neither read nor build the index: the printer's
  // rows after `after`, found among all rows, and the next to be read.
  std::optional<std::vector<JobRow>> scanned_;
  size_t scanned_next_ = 0;
};

// Every complete row of one printer, in id order (a JobRowReader read to its end).
std::vector<JobRow> LoadJobRowsOfPrinter(std::string_view printer);
// Whether the printer's index lists any job (one look at its head).
bool QueueListsJobs(std::string_view printer);
std::optional<JobRow> LoadJobRow(uint32_t id);

// The job's key, opened (never created). Empty when the row is gone.
registry::Key OpenJobKey(uint32_t id, registry::Access access);

// Sets one state value of an existing row; false when the row is gone.
bool SetJobState(uint32_t id, std::string_view name, bool on);
// Sets the row's status text (empty removes it); false when the row is gone.
bool SetJobStatusText(uint32_t id, std::string_view text);

// Makes a new row with a fresh id (and sets its "Printer" value last, so the
// row is complete only when all its values are) and lists it in its
// printer's index. 0 with the registry's error.
uint32_t CreateJobRow(const JobRow& row);

// The status word of a row (platform/spooler/jobs.h bits).
uint32_t JobStatusWord(const JobRow& row);

// Deletes a job: marks it deleting and, unless the service is printing it,
// removes it at once (the service removes a job it prints when it notices).
void DeleteJob(const JobRow& row);

// Removes the row and the spool file, and the job from its printer's index.
void RemoveJobRowAndFile(uint32_t id);

// Deletes every job of the printer.
void DeleteJobsOfPrinter(std::string_view printer);

// Removes the printer's index (the printer is gone).
void RemoveQueueIndex(std::string_view printer);

// Number of jobs of the printer, as its index lists them (no row is read): a
// job whose removal was cut short counts until a read of the queue meets it.
uint32_t CountJobsOfPrinter(std::string_view printer);

std::filesystem::path JobSpoolFile(uint32_t id);

}  // namespace platform::spooler::detail
