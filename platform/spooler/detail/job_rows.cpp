#include "platform/spooler/detail/job_rows.h"

#include <unistd.h>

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

std::optional<JobRow> ReadRow(const Key& key, uint32_t id) {
  JobRow row;
  row.id = id;
  const std::optional<std::string> printer = key.GetString(kJobPrinter);
  if (!printer) return std::nullopt;  // still being created, or a broken row
  row.printer = *printer;
  row.document = ReadString(key, kJobDocument);
  row.datatype = ReadString(key, kJobDatatype);
  row.user = ReadString(key, kJobUser);
  row.machine = ReadString(key, kJobMachine);
  row.owner = ReadDword(key, kJobOwner);
  row.writer = ReadDword(key, kJobWriter);
  row.submitted = ReadQword(key, kJobSubmitted);
  row.size = ReadQword(key, kJobSize);
  row.spooling = ReadDword(key, kJobSpooling) != 0;
  row.deleting = ReadDword(key, kJobDeleting) != 0;
  row.printing = ReadDword(key, kJobPrinting) != 0;
  row.error = ReadDword(key, kJobError) != 0;
  row.printed = ReadDword(key, kJobPrinted) != 0;
  row.sent_to_printer = ReadDword(key, kJobSentToPrinter) != 0;
  row.restart = ReadDword(key, kJobRestart) != 0;
  row.all_written = ReadDword(key, kJobAllWritten) != 0;
  row.status_text = ReadString(key, kJobStatusText);
  return row;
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
      if (!stored) {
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
  if (jobs) jobs.DeleteTree(JobKeyName(id));
  std::error_code ignored;
  std::filesystem::remove(JobSpoolFile(id), ignored);
}

void DeleteJob(const JobRow& row) {
  if (!SetJobState(row.id, kJobDeleting, true)) return;  // gone already
  // The service checks for deletion between its writes; a job it is not
  // printing would wait for nothing.
  const std::optional<JobRow> now = LoadJobRow(row.id);
  if (now && !now->printing) RemoveJobRowAndFile(row.id);
}

void DeleteJobsOfPrinter(std::string_view printer) {
  bool any = false;
  for (const JobRow& row : LoadJobRows()) {
    if (!EqualsIgnoreCase(row.printer, printer)) continue;
    DeleteJob(row);
    any = true;
  }
  if (any) NotifyQueueChanged();
}

uint32_t CountJobsOfPrinter(std::string_view printer) {
  uint32_t count = 0;
  for (const JobRow& row : LoadJobRows()) {
    if (EqualsIgnoreCase(row.printer, printer)) ++count;
  }
  return count;
}

}  // namespace platform::spooler::detail
