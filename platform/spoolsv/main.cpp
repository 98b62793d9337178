// spoolsv: the print spooler service of one machine root. It announces itself
// through the service's state file, completes the file deletions put off to
// the next start (files the previous run kept in use, such as monitor
// modules of an uninstalled package), takes up the jobs an earlier run left,
// runs a job thread for every port of the machine's printers until it is
// asked to stop (SIGTERM or SIGINT), and leaves unfinished jobs queued for the
// next run.
//
//   spoolsv [--machine-root PATH] [--ready-fd N]
//
// --ready-fd names a descriptor that gets one byte once the service holds its
// lock and has completed the deletions put off to its start, and is closed
// then; the service control waits for it.
#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/core/windows_path.h"
#include "platform/install/file_operations.h"
#include "platform/registry/registry.h"
#include "platform/spooler/job_queue.h"
#include "platform/spooler/service_control.h"
#include "platform/spoolsv/service_log.h"
#include "platform/spoolsv/spooler_service.h"

namespace {

using platform::spooler::ServiceState;
using platform::spooler::ServiceStateFile;
using platform::spoolsv::Log;

volatile sig_atomic_t stop_requested = 0;
// Turns readable at the stop signal, so the main loop sleeps until there is
// something to do instead of looking at the flag a few times a second.
int stop_fd = -1;

void OnStopSignal(int) {
  stop_requested = 1;
  if (stop_fd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_fd, &one, sizeof one);
  }
}

struct Options {
  std::optional<std::string> machine_root;
  int ready_fd = -1;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--machine-root" && i + 1 < argc) {
      options.machine_root = argv[++i];
    } else if (argument == "--ready-fd" && i + 1 < argc) {
      char* end = nullptr;
      const long fd = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || fd < 0 || fd > 1024) return std::nullopt;
      options.ready_fd = static_cast<int>(fd);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// What the command line names must be there already: the service control
// makes the machine root and hands over an open pipe. A root the service made
// itself would be an empty machine where the caller meant another.
bool CheckOptions(const Options& options) {
  if (options.ready_fd >= 0 && ::fcntl(options.ready_fd, F_GETFD) == -1) {
    std::fprintf(stderr, "spoolsv: --ready-fd %d is not an open descriptor\n", options.ready_fd);
    return false;
  }
  std::error_code error;
  if (options.machine_root && !std::filesystem::is_directory(*options.machine_root, error)) {
    std::fprintf(stderr, "spoolsv: the machine root %s is not a directory\n", options.machine_root->c_str());
    return false;
  }
  return true;
}

// The registry holds the printers, ports and jobs: a service that cannot read
// it would run with an empty machine and print nothing, saying nothing.
bool RegistryReadable() {
  const platform::registry::Key key = platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, "SYSTEM");
  return key || platform::GetLastError() == platform::kErrorFileNotFound;
}

void HandleSignals() {
  stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  // A printer that goes away mid-write is an error of that write, not the end of the service.
  signal(SIGPIPE, SIG_IGN);
}

// The machine's start, as far as the package's files go: the previous run of
// the service, which had the monitor modules loaded, has ended. A file some
// other process still has loaded keeps waiting.
void CompletePendingDeletes() {
  std::vector<std::filesystem::path> completed;
  platform::install::CompletePendingDeletes(&completed);
  const auto shown = [](const std::filesystem::path& file) {
    return platform::MachinePathToWindowsPath(file).value_or(file.string());
  };
  for (const auto& file : completed) Log("deleted %s, which waited for this start", shown(file).c_str());
  for (const auto& file : platform::install::PendingDeletes()) {
    Log("cannot delete %s yet (%s); it waits for the next start", shown(file).c_str(),
        platform::install::IsFileInUse(file) ? "still in use" : "refused");
  }
}

void TellStarter(int ready_fd) {
  if (ready_fd < 0) return;
  const char ready = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(ready_fd, &ready, 1);
  ::close(ready_fd);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: spoolsv [--machine-root PATH] [--ready-fd N]\n");
    return 2;
  }
  if (!CheckOptions(*options)) return 2;
  if (options->machine_root) setenv("TWL_MACHINE_ROOT", options->machine_root->c_str(), 1);
  HandleSignals();

  std::unique_ptr<ServiceStateFile> state = ServiceStateFile::Acquire();
  if (!state) {
    Log("not started: %s (error %u)",
        platform::GetLastError() == platform::kErrorServiceAlreadyRunning ? "the service runs already"
                                                                          : "its state file cannot be taken",
        platform::GetLastError());
    return 1;
  }
  Log("starting in %s", platform::MachineRoot().c_str());
  if (!RegistryReadable()) {
    const uint32_t error = platform::GetLastError();
    Log("not started: %s", platform::registry::DescribeError(error).c_str());
    return 1;
  }
  // Before the starter goes on: whatever it does next meets a machine whose
  // put-off deletions are done.
  CompletePendingDeletes();
  TellStarter(options->ready_fd);

  std::vector<platform::spooler::InterruptedJob> interrupted = platform::spooler::RecoverJobsAfterRestart();
  for (const platform::spooler::InterruptedJob& job : interrupted) {
    if (job.when == platform::spooler::Interruption::kPrinted) {
      Log("job %u: its printer's monitor had found it printed before the service ended; removed", job.id);
    } else if (job.error != 0) {
      Log("job %u: how far it had come when the service ended cannot be recorded in its row (error %u); it waits "
          "for the next start",
          job.id, job.error);
    }
  }
  {
    platform::spoolsv::SpoolerService service(std::move(interrupted));
    if (!service.Start()) return 1;
    state->Report(ServiceState::kRunning);
    Log("running");

    while (!stop_requested) service.RunOnce(stop_fd);

    Log("stopping");
    state->Report(ServiceState::kStopPending);
    if (!service.Stop(platform::spooler::kServiceJobStopWaitMs)) {
      // A job thread left behind must not meet the process's destructors.
      Log("stopped");
      state.reset();
      std::_Exit(0);
    }
    // The service's monitors are let go here, and with them the ports they
    // hold open: whoever sees the service stopped finds its ports free.
  }
  Log("stopped");
  state.reset();
  return 0;
}
