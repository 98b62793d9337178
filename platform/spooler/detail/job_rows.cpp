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

// Lists the printer's jobs from its rows and marks the list complete; the
// jobs listed, ascending. Nothing when the registry cannot be written, and
// for a printer that is gone (whatever is left of its queue is read from the
// rows, and no index outlives it).
std::optional<std::vector<uint32_t>> BuildQueueIndex(std::string_view printer) {
  if (!OpenPrinterKey(printer, Access::kRead)) return std::nullopt;
  const Key index = Key::Create(Hive::kLocalMachine, QueueIndexPath(printer));
  if (!index) return std::nullopt;
  std::vector<uint32_t> ids;
  for (const JobRow& row : LoadJobRows()) {
    if (!EqualsIgnoreCase(row.printer, printer)) continue;
    if (!index.SetDword(JobKeyName(row.id), row.id)) return std::nullopt;
    ids.push_back(row.id);
  }
  if (!index.SetDword(kQueueComplete, 1)) return std::nullopt;
  return ids;
}

// The jobs the printer's index lists, ascending (the queue order), built
// first when the printer has no complete index. Nothing when it has none and
// none can be built.
std::optional<std::vector<uint32_t>> ListedJobs(std::string_view printer) {
  const Key index = Key::Open(Hive::kLocalMachine, QueueIndexPath(printer));
  const std::optional<std::vector<registry::NamedValue>> values = index ? index.GetValues() : std::nullopt;
  if (!values) return BuildQueueIndex(printer);
  bool complete = false;
  std::vector<uint32_t> ids;
  for (const registry::NamedValue& value : *values) {
    if (const std::optional<uint32_t> id = ParseJobKeyName(value.name)) {
      ids.push_back(*id);
    } else if (EqualsIgnoreCase(value.name, kQueueComplete)) {
      complete = registry::DwordOf(value.value).value_or(0) == 1;
    }
  }
  if (!complete) return BuildQueueIndex(printer);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The printer's complete index, to list a job in.
Key QueueIndexToWrite(std::string_view printer) {
  Key index = Key::Open(Hive::kLocalMachine, QueueIndexPath(printer), Access::kAll);
  if (index && index.GetDword(kQueueComplete).value_or(0) == 1) return index;
  if (!BuildQueueIndex(printer)) return Key();
  return Key::Open(Hive::kLocalMachine, QueueIndexPath(printer), Access::kAll);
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

namespace {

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

std::vector<JobRow> LoadJobRowsOfPrinter(std::string_view printer) {
  std::vector<JobRow> rows;
  if (!IsValidPrinterName(printer)) return rows;  // never a printer's, so never a job's
  const std::optional<std::vector<uint32_t>> listed = ListedJobs(printer);
  if (!listed) return ScanJobRowsOfPrinter(printer);
  const Key jobs = listed->empty() ? Key() : Key::Open(Hive::kLocalMachine, kJobsPath);
  for (const uint32_t id : *listed) {
    const Key key = jobs ? jobs.OpenSubkey(JobKeyName(id)) : Key();
    if (!key) {
      if (GetLastError() == kErrorFileNotFound) {
        // Its removal was cut short after the row had gone.
        Key::Open(Hive::kLocalMachine, QueueIndexPath(printer), Access::kAll).DeleteValue(JobKeyName(id));
      }
      continue;
    }
    std::optional<JobRow> row = ReadRow(key, id);
    if (row && EqualsIgnoreCase(row->printer, printer)) rows.push_back(std::move(*row));
  }
  return rows;
}

bool QueueListsJobs(std::string_view printer) {
  if (!IsValidPrinterName(printer)) return false;
  const std::optional<std::vector<uint32_t>> listed = ListedJobs(printer);
  return listed ? !listed->empty() : !ScanJobRowsOfPrinter(printer).empty();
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
      const Key index = stored ? QueueIndexToWrite(row.printer) : Key();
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
  return static_cast<uint32_t>(LoadJobRowsOfPrinter(printer).size());
}

}  // namespace platform::spooler::detail
