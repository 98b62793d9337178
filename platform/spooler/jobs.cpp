#include "platform/spooler/jobs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/spooler/detail/handle_table.h"
#include "platform/spooler/detail/info_block.h"
#include "platform/spooler/detail/job_rows.h"
#include "platform/spooler/detail/registry_layout.h"
#include "platform/spooler/errors.h"
#include "platform/spooler/job_queue.h"

namespace platform::spooler {

using detail::Fail;
using detail::JobRow;

namespace {

uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return kErrorPathNotFound;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case ENOSPC:
    case EDQUOT: return 112;  // the disk is full
    case ENOMEM: return kErrorNotEnoughMemory;
    default: return kErrorCantWrite;
  }
}

std::string UserName(uid_t uid) {
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

std::string MachineName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// Opens the spool file of a new job. A file left by an earlier job of the
// same number (its removal cut short) is replaced.
int CreateSpoolFile(uint32_t job_id) {
  const std::string path = detail::JobSpoolFile(job_id).string();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
    ::unlink(path.c_str());
  }
  SetLastError(ErrorFromErrno(errno));
  return -1;
}

// Deleting a job that is being spooled removes its spool file at once (it is
// never being printed), which the writer's own descriptor shows without a
// look at the registry; a deletion cut short before the file went is found
// by EndDocPrinter.
bool SpoolFileRemoved(int fd) {
  struct stat info{};
  return ::fstat(fd, &info) == 0 && info.st_nlink == 0;
}

void CloseDocument(SpoolingDocument& document) {
  if (document.fd >= 0) ::close(document.fd);
  document = SpoolingDocument{};
}

// Whether the calling process may control the job: its own, or any as an
// administrator (the service runs as one).
bool MayControlJob(const JobRow& row) {
  return row.owner == static_cast<uint32_t>(::geteuid()) || detail::CallerIsAdministrator();
}

}  // namespace

namespace detail {

void AbandonDocument(PrinterHandleRecord& record) {
  std::lock_guard lock(record.document_mutex);
  if (record.document.job_id == 0) return;
  const uint32_t job_id = record.document.job_id;
  CloseDocument(record.document);
  RemoveJobRowAndFile(job_id);
}

}  // namespace detail

uint32_t StartDocPrinter(PrinterHandle printer, uint32_t level, const DocInfo1* info) {
  const auto record = detail::LookUpPrinterHandle(printer);
  if (!record) return 0;
  if (level != 1) return Fail(kErrorInvalidLevel), 0;
  if (!info) return Fail(kErrorInvalidParameter), 0;
  if (info->output_file && *info->output_file) return Fail(kErrorNotSupported), 0;
  std::string datatype = info->datatype && *info->datatype ? info->datatype : "RAW";
  if (!EqualsIgnoreCase(datatype, "RAW")) return Fail(kErrorInvalidDatatype), 0;

  std::lock_guard lock(record->document_mutex);
  if (record->document.job_id != 0) return Fail(kErrorBusy), 0;
  if (!detail::OpenPrinterKey(record->printer, registry::Access::kRead)) return 0;

  JobRow row;
  row.printer = record->printer;
  row.document = info->document_name ? info->document_name : "";
  row.datatype = "RAW";
  row.owner = static_cast<uint32_t>(::geteuid());
  row.user = UserName(::geteuid());
  row.machine = MachineName();
  row.writer = static_cast<uint32_t>(::getpid());
  row.submitted = NowMs();
  row.spooling = true;
  if (!EnsureMachineRoot()) return 0;
  const uint32_t job_id = detail::CreateJobRow(row);
  if (job_id == 0) return 0;
  const int fd = CreateSpoolFile(job_id);
  if (fd < 0) {
    const uint32_t error = GetLastError();
    detail::RemoveJobRowAndFile(job_id);
    SetLastError(error);
    return 0;
  }
  record->document = SpoolingDocument{job_id, fd, 0};
  return job_id;
}

bool WritePrinter(PrinterHandle printer, const void* bytes, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  const auto record = detail::LookUpPrinterHandle(printer);
  if (!record) return false;
  std::lock_guard lock(record->document_mutex);
  SpoolingDocument& document = record->document;
  if (document.job_id == 0) return Fail(kErrorNoStartDoc);
  if (count > 0 && !bytes) return Fail(kErrorInvalidParameter);
  if (SpoolFileRemoved(document.fd)) return Fail(kErrorPrintCancelled);
  const auto* data = static_cast<const uint8_t*>(bytes);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(document.fd, data + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(ErrorFromErrno(errno));
      break;
    }
    done += static_cast<uint32_t>(n);
  }
  document.size += done;
  if (written) *written = done;
  return done == count;
}

bool EndDocPrinter(PrinterHandle printer) {
  const auto record = detail::LookUpPrinterHandle(printer);
  if (!record) return false;
  std::lock_guard lock(record->document_mutex);
  SpoolingDocument& document = record->document;
  if (document.job_id == 0) return Fail(kErrorNoStartDoc);
  const uint32_t job_id = document.job_id;
  const uint64_t size = document.size;
  // The data reaches the disk before the job is queued: a queued job must
  // survive a crash whole.
  const bool flushed = ::fsync(document.fd) == 0;
  const int flush_error = errno;
  CloseDocument(document);
  if (!flushed) {
    detail::RemoveJobRowAndFile(job_id);
    return Fail(ErrorFromErrno(flush_error));
  }
  const registry::Key key = detail::OpenJobKey(job_id, registry::Access::kAll);
  if (!key || detail::ReadDword(key, detail::kJobDeleting) != 0) {
    detail::RemoveJobRowAndFile(job_id);
    return Fail(kErrorPrintCancelled);
  }
  // The row, too, is on the disk before the job counts as accepted; the
  // registry itself does not sync every value.
  if (!detail::WriteQword(key, detail::kJobSize, size) || !key.SetDword(detail::kJobSpooling, 0) || !key.Flush()) {
    const uint32_t error = GetLastError();
    detail::RemoveJobRowAndFile(job_id);
    return Fail(error);
  }
  NotifyQueueChanged(record->printer);
  return true;
}

bool EnumJobs(PrinterHandle printer, uint32_t first_job, uint32_t count, uint32_t level, uint8_t* buffer, uint32_t size,
              uint32_t* needed, uint32_t* returned) {
  if (returned) *returned = 0;
  const auto record = detail::LookUpPrinterHandle(printer);
  if (!record) return false;
  if (level != 1) return Fail(kErrorInvalidLevel);
  if (!detail::OpenPrinterKey(record->printer, registry::Access::kRead)) return false;

  const std::vector<JobRow> queue = detail::LoadJobRowsOfPrinter(record->printer);
  const size_t begin = std::min<size_t>(first_job, queue.size());
  const size_t end = begin + std::min<size_t>(count, queue.size() - begin);
  std::vector<uint64_t> sizes;
  for (size_t i = begin; i < end; ++i) {
    // A document still being spooled has grown since its row was written.
    uint64_t bytes = queue[i].size;
    if (queue[i].spooling) {
      std::error_code ignored;
      const auto on_disk = std::filesystem::file_size(detail::JobSpoolFile(queue[i].id), ignored);
      if (!ignored) bytes = on_disk;
    }
    sizes.push_back(bytes);
  }
  const bool ok =
      detail::BuildInfoBlock(buffer, size, needed, (end - begin) * sizeof(JobInfo1), [&](detail::InfoBlock& block) {
        for (size_t i = begin; i < end; ++i) {
          const JobRow& row = queue[i];
          JobInfo1 info{};
          info.job_id = row.id;
          info.printer_name = block.String(row.printer);
          info.machine_name = block.String(row.machine);
          info.user_name = block.String(row.user);
          info.document = block.String(row.document);
          info.datatype = block.String(row.datatype);
          info.status = detail::JobStatusWord(row);
          info.priority = 1;
          info.position = static_cast<uint32_t>(i + 1);
          info.size = sizes[i - begin];
          info.submitted = row.submitted;
          info.status_text = row.status_text.empty() ? nullptr : block.String(row.status_text);
          block.Put(i - begin, info);
        }
      });
  if (ok && returned) *returned = static_cast<uint32_t>(end - begin);
  return ok;
}

bool SetJob(PrinterHandle printer, uint32_t job_id, uint32_t level, const void* info, uint32_t command) {
  const auto record = detail::LookUpPrinterHandle(printer);
  if (!record) return false;
  if (level > 1) return Fail(kErrorInvalidLevel);
  if (level == 1 && info == nullptr) return Fail(kErrorInvalidParameter);
  const std::optional<JobRow> row = detail::LoadJobRow(job_id);
  if (!row || !EqualsIgnoreCase(row->printer, record->printer)) return Fail(kErrorInvalidParameter);
  const bool known = command == kJobControlDelete || command == kJobControlCancel || command == kJobControlRestart ||
                     command == kJobControlSentToPrinter || command == kJobControlLastPageEjected;
  if (!known && !(level == 1 && command == 0)) return Fail(kErrorInvalidParameter);
  if (!MayControlJob(*row)) return Fail(kErrorAccessDenied);
  if (level == 1) {
    const char* text = static_cast<const JobInfo1*>(info)->status_text;
    // A job that left the queue meanwhile has nothing left to show.
    detail::SetJobStatusText(job_id, text != nullptr ? text : "");
  }
  switch (command) {
    case 0: return true;
    case kJobControlDelete:
    case kJobControlCancel:
      detail::DeleteJob(*row);
      NotifyQueueChanged(row->printer);
      return true;
    case kJobControlRestart:
      // Only a job being written has anything to start again; the service
      // takes the mark back once the writing has stopped.
      if (row->printing) detail::SetJobState(job_id, detail::kJobRestart, true);
      return true;
    case kJobControlSentToPrinter:
      // A job that left the queue meanwhile has nothing left to report on.
      detail::SetJobState(job_id, detail::kJobSentToPrinter, true);
      return true;
    default: detail::SetJobState(job_id, detail::kJobPrinted, true); return true;
  }
}

}  // namespace platform::spooler
