// Service control of the spooler service `spoolsv` of the current machine
// root: start it, ask it to stop, and ask its state, as the setup program and
// the user-interface plug-in do through the system's service manager.
//
// The service announces itself through two files of the machine root: it
// holds a write lock on `spoolsv.lock` for its whole life (the kernel drops
// the lock when the process ends, however it ends), and writes its state and
// process id into `spoolsv.state`. So "stopped" means no process holds the
// lock, and a stop request goes to the process that holds it, never to a
// stale process id. The lock file admits the service's own user only, so
// nobody else can hold a lock on it; other users read the state file.
//
// Starting and stopping are for administrators and the owner of the machine
// root (platform/spooler/printer_handle.h); anyone may ask the state. Safe
// from any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace platform::spooler {

enum class ServiceState {
  kStopped,
  kStartPending,  // the process runs and is loading monitors and opening ports
  kStopPending,   // the process is ending its jobs and closing ports
  kRunning,
};

inline constexpr uint32_t kServiceStartWaitMs = 10000;
// At a stop the service gives its job threads this long, together, to end
// what they are doing (a job being written stops before its next chunk and a
// job waiting for its port gives up at once, but the printer's answer at the
// end of a job, or a write to a printer that takes nothing, may take that
// long); a thread still busy then is left behind and the process ends.
inline constexpr uint32_t kServiceJobStopWaitMs = 15000;
// So a stop takes no longer than this: what a caller that waits for the end
// of a stop waits at most.
inline constexpr uint32_t kServiceStopWaitMs = kServiceJobStopWaitMs + 5000;

// The state of the machine root's spooler service.
ServiceState QuerySpoolerService();

// The process id of the running service, or nothing when it is stopped.
std::optional<pid_t> SpoolerServiceProcessId();

// The service program that StartSpoolerService runs: $TWL_SPOOLSV when set,
// else `spoolsv` in the program folder beside this library's folder
// (<prefix>/bin beside <prefix>/lib).
std::filesystem::path SpoolerServiceProgram();

// Starts the service as a detached process of the current machine root (its
// output goes to `spoolsv.log` in the root) and returns once it has taken the
// service's lock and completed the file deletions put off to the next start
// (platform/install/file_operations.h), reporting start pending or running,
// waiting at most
// `timeout_ms`. False with the last error: kErrorAccessDenied for a process
// that is not an administrator, kErrorServiceAlreadyRunning when it runs
// already, kErrorFileNotFound when the program is missing, kErrorTimeout, or
// kErrorGenFailure when the process ended without taking the lock.
bool StartSpoolerService(uint32_t timeout_ms = kServiceStartWaitMs);

// Asks the service to stop and waits up to `timeout_ms` (0: does not wait)
// for its process to end. True once it is stopped (at once when `timeout_ms`
// is 0 and the request was delivered). False with kErrorAccessDenied,
// kErrorServiceNotActive when it is not running, or kErrorTimeout when it
// still runs after the wait (it keeps stopping).
bool StopSpoolerService(uint32_t timeout_ms);

// The service's side: the lock and state of the running service process.
// Only `spoolsv` makes one; destroying it (or the end of the process) reports
// the service stopped.
class ServiceStateFile {
 public:
  // Takes the lock and reports start pending. Null with
  // kErrorServiceAlreadyRunning when another process holds it, or a file
  // error.
  static std::unique_ptr<ServiceStateFile> Acquire();
  ~ServiceStateFile();
  ServiceStateFile(const ServiceStateFile&) = delete;
  ServiceStateFile& operator=(const ServiceStateFile&) = delete;

  bool Report(ServiceState state);

 private:
  ServiceStateFile(int lock_fd, int state_fd) : lock_fd_(lock_fd), state_fd_(state_fd) {}
  int lock_fd_;
  int state_fd_;
};

}  // namespace platform::spooler
