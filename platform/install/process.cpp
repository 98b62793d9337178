/*
 * Starts programs by path, without a shell or a search, and collects their exit status. RunProgram
 * joins StartProgram and WaitForProgram and cleans up a child that runs out of time. A caller that
 * uses the two steps itself owns the child: a timeout in WaitForProgram neither ends nor reaps it.
 */
#include "platform/install/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/core/last_error.h"
#include "platform/install/detail/system_error.h"

extern char** environ;

namespace platform::install {
namespace fs = std::filesystem;

std::optional<fs::path> CurrentProgramFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  // A link that reads well but is not absolute carries no error code of its own, so ENOENT stands
  // in for it.
  if (error || !program.is_absolute()) {
    SetLastError(detail::ErrorFromErrno(error ? error.value() : ENOENT));
    return std::nullopt;
  }
  return program.parent_path();
}

std::optional<pid_t> StartProgram(const fs::path& program, const std::vector<std::string>& arguments,
                                  ChildOutput output) {
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) {
    detail::FailWithErrno();
    return std::nullopt;
  }
  // A folder can pass the X_OK test too, as that bit means search permission there; hence the
  // check for a regular file.
  if (!S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0) {
    SetLastError(kErrorAccessDenied);
    return std::nullopt;
  }
  const std::string path = program.string();
  std::vector<std::string> texts;
  texts.reserve(arguments.size() + 1);
  texts.push_back(path);
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of texts, so it is built only after texts is complete; a later
  // insertion could move them.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn reports a failed exec as its result, so a program that cannot
  // run is told apart from one that ran and failed.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (output == ChildOutput::kDiscard) {
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  const int error = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    SetLastError(detail::ErrorFromErrno(error));
    return std::nullopt;
  }
  return child;
}

std::optional<int> WaitForProgram(pid_t child, uint32_t timeout_ms) {
  // The steady clock keeps the limit right when the system time is changed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // The shell's convention for a death by signal: SIGKILL, number 9, gives 137.
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      continue;
    }
    if (ended < 0) {
      if (errno == EINTR) continue;
      detail::FailWithErrno();
      return std::nullopt;
    }
    // Tested after the poll, so even a timeout of 0 notices a child that has already ended.
    if (std::chrono::steady_clock::now() >= end) {
      SetLastError(kErrorTimeout);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<int> RunProgram(const fs::path& program, const std::vector<std::string>& arguments, uint32_t timeout_ms,
                              ChildOutput output) {
  const auto child = StartProgram(program, arguments, output);
  if (!child) return std::nullopt;
  if (const auto status = WaitForProgram(*child, timeout_ms)) return status;
  const uint32_t error = GetLastError();
  if (error == kErrorTimeout) {
    ::kill(*child, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this wait follows the kill and reaps the child; otherwise it
    // would remain as a zombie.
    while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  SetLastError(error);
  return std::nullopt;
}

}  // namespace platform::install
