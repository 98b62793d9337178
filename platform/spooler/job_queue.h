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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::spooler {

// The named event that ending a document, deleting a job and adding or
// changing a printer set, and the service waits on (platform/ipc/event.h).
inline constexpr const char* kQueueEventName = "Global\\TwlSpoolerQueue";

struct QueuedJob {
  uint32_t id = 0;
  std::string printer;
  std::string document;
  std::string datatype;
  uint64_t size = 0;
};

// The ready jobs of the printers named (compared without regard to case), in
// queue order (oldest first).
std::vector<QueuedJob> ReadyJobs(const std::vector<std::string>& printers);

// The spool file that holds the job's data.
std::filesystem::path SpoolFilePath(uint32_t job_id);

// True when the job left the queue or was deleted (so its writing must stop).
bool JobIsDeleted(uint32_t job_id);

// The service's marks; false when the job is gone.
bool MarkJobPrinting(uint32_t job_id, bool printing);
bool MarkJobError(uint32_t job_id, bool error);

// Removes the job's row and spool file: it was printed or deleted.
void RemoveJob(uint32_t job_id);

// At the start of a service instance: jobs marked printing are ready again,
// and jobs whose spooling process ended without completing them are removed.
void RecoverJobsAfterRestart();

// Wakes the service: sets kQueueEventName when the service keeps it.
void NotifyQueueChanged();

}  // namespace platform::spooler
