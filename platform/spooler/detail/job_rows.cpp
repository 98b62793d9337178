#include "platform/spooler/detail/job_rows.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/spooler/detail/registry_layout.h"
#include "platform/spooler/job_queue.h"
#include "platform/spooler/jobs.h"

namespace platform::spooler::detail {

using registry::Access;
using registry::Hive;
using registry::Key;

namespace {

constexpr std::string_view kNextJobId = "NextJobId";
constexpr uint32_t kLastJobId = 99999999;  // eight digits keep the key names in id order

std::optional<uint32_t> ParseJobKeyName(std::string_view name) {
  if (name.size() != 8) return std::nullopt;
  uint32_t id = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + static_cast<uint32_t>(c - '0');
  }
  return id == 0 ? std::nullopt : std::optional<uint32_t>(id);
}

// The row as one moment had it, read in one look at the database.
std::optional<JobRow> ReadRow(const Key& key, uint32_t id) {
  const KeyValues values(key);
  const registry::Value* printer = values.Find(kJobPrinter);
  std::optional<std::string> name = printer ? registry::StringOf(*printer) : std::nullopt;
  if (!name) return std::nullopt;  // still being created, or a broken row
  JobRow row;
  row.id = id;
  row.printer = std::move(*name);
  row.document = ReadString(values, kJobDocument);
  row.datatype = ReadString(values, kJobDatatype);
  row.user = ReadString(values, kJobUser);
  row.machine = ReadString(values, kJobMachine);
  row.owner = ReadDword(values, kJobOwner);
  row.writer = ReadDword(values, kJobWriter);
  row.submitted = ReadQword(values, kJobSubmitted);
  row.size = ReadQword(values, kJobSize);
  row.spooling = ReadDword(values, kJobSpooling) != 0;
  row.deleting = ReadDword(values, kJobDeleting) != 0;
  row.printing = ReadDword(values, kJobPrinting) != 0;
  row.error = ReadDword(values, kJobError) != 0;
  row.printed = ReadDword(values, kJobPrinted) != 0;
  row.sent_to_printer = ReadDword(values, kJobSentToPrinter) != 0;
  row.restart = ReadDword(values, kJobRestart) != 0;
  row.all_written = ReadDword(values, kJobAllWritten) != 0;
  row.status_text = ReadString(values, kJobStatusText);
  return row;
}

// ---- The index of the jobs by printer ----

constexpr std::string_view kQueueComplete = "Complete";

std::string QueueIndexPath(std::string_view printer) { return JoinKey(kQueuesPath, printer); }

// Lists the printer's jobs from its rows and marks the list complete. False
// when the registry cannot be written, and for a printer that is gone
// (whatever is left of its queue is read from the rows, and no index
// outlives it).
bool BuildQueueIndex(std::string_view printer) {
  if (!OpenPrinterKey(printer, Access::kRead)) return false;
  const Key index = Key::Create(Hive::kLocalMachine, QueueIndexPath(printer));
  if (!index) return false;
  for (const JobRow& row : LoadJobRows()) {
    if (EqualsIgnoreCase(row.printer, printer) && !index.SetDword(JobKeyName(row.id), row.id)) return false;
  }
  return index.SetDword(kQueueComplete, 1);
}

// The printer's complete index, built first when it has none. Empty when it
// has none and none can be built.
Key CompleteQueueIndex(std::string_view printer, Access access) {
  Key index = Key::Open(Hive::kLocalMachine, QueueIndexPath(printer), access);
  if (index && index.GetDword(kQueueComplete).value_or(0) == 1) return index;
  if (!BuildQueueIndex(printer)) return Key();
  return Key::Open(Hive::kLocalMachine, QueueIndexPath(printer), access);
}

// The printer's rows found among all rows: for a process that can neither
// read nor build the printer's index.
std::vector<JobRow> ScanJobRowsOfPrinter(std::string_view printer) {
  std::vector<JobRow> rows;
  for (JobRow& row : LoadJobRows()) {
    if (EqualsIgnoreCase(row.printer, printer)) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::string JobKeyName(uint32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "%08u", static_cast<unsigned>(id));
  return name;
}

std::filesystem::path JobSpoolFile(uint32_t id) {
  return MachineFolderPath(MachineFolder::kSpool) / (JobKeyName(id) + ".SPL");
}

std::vector<JobRow> LoadJobRows() {
  std::vector<JobRow> rows;
  const Key jobs = Key::Open(Hive::kLocalMachine, kJobsPath);
  if (!jobs) return rows;
  std::string name;
  for (uint32_t index = 0; jobs.EnumSubkey(index, &name); ++index) {
    const std::optional<uint32_t> id = ParseJobKeyName(name);
    if (!id) continue;
    const Key key = jobs.OpenSubkey(name);
    if (!key) continue;  // removed meanwhile
    if (std::optional<JobRow> row = ReadRow(key, *id)) rows.push_back(std::move(*row));
  }
  return rows;
}

JobRowReader::JobRowReader(std::string printer, uint32_t after) : printer_(std::move(printer)), last_listed_(after) {
  if (!IsValidPrinterName(printer_)) return;  // never a printer's, so never a job's: nothing to read
  if (after != 0) last_name_ = JobKeyName(after);
  index_ = CompleteQueueIndex(printer_, Access::kRead);
  if (index_) return;
  scanned_ = ScanJobRowsOfPrinter(printer_);
  std::erase_if(*scanned_, [after](const JobRow& row) { return row.id <= after; });
}

std::optional<JobRow> JobRowReader::Next() {
  if (scanned_) {
    if (scanned_next_ == scanned_->size()) return std::nullopt;
    JobRow& row = (*scanned_)[scanned_next_++];
    last_listed_ = row.id;
    return std::move(row);
  }
  if (!index_) return std::nullopt;
  std::string name;
  while (index_.EnumValueAfter(last_name_, &name, nullptr)) {
    last_name_ = name;
    const std::optional<uint32_t> id = ParseJobKeyName(name);
    if (!id) continue;  // the mark that the list is complete
    last_listed_ = *id;
    if (!jobs_) jobs_ = Key::Open(Hive::kLocalMachine, kJobsPath);
    const Key key = jobs_ ? jobs_.OpenSubkey(name) : Key();
    if (!key) {
      if (GetLastError() == kErrorFileNotFound) {
        // Its removal was cut short after the row had gone.
        Key::Open(Hive::kLocalMachine, QueueIndexPath(printer_), Access::kAll).DeleteValue(name);
      }
      continue;
    }
    std::optional<JobRow> row = ReadRow(key, *id);
    if (row && EqualsIgnoreCase(row->printer, printer_)) return row;
  }
  return std::nullopt;
}

std::vector<JobRow> LoadJobRowsOfPrinter(std::string_view printer) {
  std::vector<JobRow> rows;
  JobRowReader reader{std::string(printer)};
  while (std::optional<JobRow> row = reader.Next()) rows.push_back(std::move(*row));
  return rows;
}

bool QueueListsJobs(std::string_view printer) {
  if (!IsValidPrinterName(printer)) return false;
  const Key index = CompleteQueueIndex(printer, Access::kRead);
  if (!index) return !ScanJobRowsOfPrinter(printer).empty();
  std::string first;
  return index.EnumValueAfter("", &first, nullptr) && ParseJobKeyName(first);
}

std::optional<JobRow> LoadJobRow(uint32_t id) {
  const Key key = OpenJobKey(id, Access::kRead);
  if (!key) return std::nullopt;
  return ReadRow(key, id);
}

Key OpenJobKey(uint32_t id, Access access) {
  return Key::Open(Hive::kLocalMachine, JoinKey(kJobsPath, JobKeyName(id)), access);
}

bool SetJobState(uint32_t id, std::string_view name, bool on) {
  const Key key = OpenJobKey(id, Access::kAll);
  return key && key.GetString(kJobPrinter) && key.SetDword(name, on ? 1 : 0);
}

bool SetJobStatusText(uint32_t id, std::string_view text) {
  const Key key = OpenJobKey(id, Access::kAll);
  if (!key || !key.GetString(kJobPrinter)) return false;
  if (text.empty()) {
    key.DeleteValue(kJobStatusText);
    return true;
  }
  return key.SetString(kJobStatusText, text);
}

uint32_t CreateJobRow(const JobRow& row) {
  const Key jobs = Key::Create(Hive::kLocalMachine, kJobsPath);
  if (!jobs) return 0;
  uint32_t id = jobs.GetDword(kNextJobId).value_or(1);
  if (id == 0 || id > kLastJobId) id = 1;
  // Creating a key is atomic across processes: whoever finds the key already
  // made lost the number to another and tries the next.
  for (uint32_t attempt = 0; attempt < kLastJobId; ++attempt) {
    bool created = false;
    const Key key = jobs.CreateSubkey(JobKeyName(id), Access::kAll, &created);
    if (!key) return 0;
    if (created) {
      jobs.SetDword(kNextJobId, id == kLastJobId ? 1 : id + 1);
      const bool stored = key.SetString(kJobDocument, row.document) && key.SetString(kJobDatatype, row.datatype) &&
                          key.SetString(kJobUser, row.user) && key.SetString(kJobMachine, row.machine) &&
                          key.SetDword(kJobOwner, row.owner) && key.SetDword(kJobWriter, row.writer) &&
                          WriteQword(key, kJobSubmitted, row.submitted) && WriteQword(key, kJobSize, row.size) &&
                          key.SetDword(kJobSpooling, row.spooling ? 1 : 0) && key.SetString(kJobPrinter, row.printer);
      const Key index = stored ? CompleteQueueIndex(row.printer, Access::kAll) : Key();
      if (!index || !index.SetDword(JobKeyName(id), id)) {
        const uint32_t error = GetLastError();
        jobs.DeleteTree(JobKeyName(id));
        SetLastError(error);
        return 0;
      }
      return id;
    }
    id = id == kLastJobId ? 1 : id + 1;
  }
  SetLastError(kErrorNotEnoughMemory);
  return 0;
}

uint32_t JobStatusWord(const JobRow& row) {
  uint32_t status = 0;
  if (row.error) status |= kJobStatusError;
  if (row.deleting) status |= kJobStatusDeleting;
  if (row.spooling) status |= kJobStatusSpooling;
  if (row.printing) status |= kJobStatusPrinting;
  if (row.printed) status |= kJobStatusPrinted;
  if (row.sent_to_printer) status |= kJobStatusComplete;
  if (row.restart) status |= kJobStatusRestart;
  return status;
}

void RemoveJobRowAndFile(uint32_t id) {
  const Key jobs = Key::Open(Hive::kLocalMachine, kJobsPath, Access::kAll);
  const Key row = jobs ? jobs.OpenSubkey(JobKeyName(id)) : Key();
  const std::optional<std::string> printer = row ? row.GetString(kJobPrinter) : std::nullopt;
  if (jobs) jobs.DeleteTree(JobKeyName(id));
  std::error_code ignored;
  std::filesystem::remove(JobSpoolFile(id), ignored);
  // Unlisted last: a listed job is one whose row was complete once.
  if (printer && IsValidPrinterName(*printer)) {
    Key::Open(Hive::kLocalMachine, QueueIndexPath(*printer), Access::kAll).DeleteValue(JobKeyName(id));
  }
}

void DeleteJob(const JobRow& row) {
  if (!SetJobState(row.id, kJobDeleting, true)) return;  // gone already
  // The service checks for deletion between its writes; a job it is not
  // printing would wait for nothing.
  const std::optional<JobRow> now = LoadJobRow(row.id);
  if (now && !now->printing) RemoveJobRowAndFile(row.id);
}

void DeleteJobsOfPrinter(std::string_view printer) {
  const std::vector<JobRow> rows = LoadJobRowsOfPrinter(printer);
  for (const JobRow& row : rows) DeleteJob(row);
  if (!rows.empty()) NotifyQueueChanged(printer);
}

void RemoveQueueIndex(std::string_view printer) {
  if (!IsValidPrinterName(printer)) return;
  Key::Open(Hive::kLocalMachine, kQueuesPath, Access::kAll).DeleteTree(printer);
}

uint32_t CountJobsOfPrinter(std::string_view printer) {
  if (!IsValidPrinterName(printer)) return 0;
  const Key index = CompleteQueueIndex(printer, Access::kRead);
  const std::optional<uint32_t> values = index ? index.CountValues() : std::nullopt;
  if (!values) return static_cast<uint32_t>(ScanJobRowsOfPrinter(printer).size());
  // Every value but the mark that the list is complete lists a job.
  return *values > 0 ? *values - 1 : 0;
}

}  // namespace platform::spooler::detail
