// Starting programs the way a setup program does: by the full path of the
// program file and an argument list, never through a command processor, so
// no text of an argument can become a command of its own. The child inherits
// the caller's standard streams and environment.
//
// Also where the running program lies, so that it can take its own files
// from its own folder rather than from the current directory or a search
// path. Safe from any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::install {

// Where a child's standard output and error go.
enum class ChildOutput {
  kInherit,  // the caller's
  kDiscard,  // nowhere: the caller reports the result itself
};

// The folder that holds the running program's file. Nothing, with the last
// error, when the system cannot tell.
std::optional<std::filesystem::path> CurrentProgramFolder();

// Starts `program` with `arguments` (what follows the program name) and
// returns the child's process id without waiting. Nothing with the last
// error: kErrorFileNotFound for a program that does not exist,
// kErrorAccessDenied for one that may not be run, or another error of the
// start.
std::optional<pid_t> StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                  ChildOutput output = ChildOutput::kInherit);

// Waits for a child started by StartProgram to end, at most `timeout_ms`,
// and returns its exit status (128 + the signal number for a child ended by a
// signal). Nothing with kErrorTimeout when it still runs (it is left
// running), or another error when it is not a child of this process.
std::optional<int> WaitForProgram(pid_t child, uint32_t timeout_ms);

// StartProgram, then WaitForProgram; a program still running after
// `timeout_ms` is killed and gives kErrorTimeout.
std::optional<int> RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              uint32_t timeout_ms, ChildOutput output = ChildOutput::kInherit);

}  // namespace platform::install
