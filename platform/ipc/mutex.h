// Named mutexes shared by the processes of one machine, owned by a thread.
//
// A mutex is an advisory file lock (flock) on a file in the machine root's
// `locks` folder (file name from GlobalObjectFileName()), so the system frees
// it when its holder process dies. The file also records whether the mutex is
// held; whoever acquires it next and finds it still marked learns that its
// holder died holding it (kAbandoned). The file admits only its owner and the
// configured pipe group (platform/access).
//
// As with the system's mutexes, ownership belongs to a thread and is
// recursive: the owning thread may wait again (through any handle of this
// process to the same name) and must release once per successful wait.
// Abandonment is seen when the holder process dies, or when the last handle
// of this process closes while a thread still owns the mutex; the end of an
// owning thread in a process that lives on is not seen (the mutex then stays
// owned until the process ends).
//
// Waiting for another process polls every millisecond or so of real time; it
// is not governed by the replaceable tick counter. A NamedMutex may be used
// from several threads at once. Not copyable; destroying it closes the handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ipc/wait.h"

namespace platform::ipc {

namespace detail {
class MutexFile;
}

class NamedMutex {
 public:
  // Opens the mutex of that name, creating it when it does not exist. Null
  // with the last error: 123 invalid name, 5 no access to the lock file.
  static std::unique_ptr<NamedMutex> OpenOrCreate(std::string_view name);

  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Acquires the mutex for the calling thread, waiting up to `timeout_ms`
  // (0: try once; kInfinite: no end). kSignaled or kAbandoned when acquired,
  // kTimeout when not, kFailed with the last error when the lock file fails.
  WaitResult Wait(uint32_t timeout_ms);

  // Gives up one ownership of the calling thread. False with 288 when the
  // calling thread does not own the mutex.
  bool Release();

 private:
  explicit NamedMutex(std::shared_ptr<detail::MutexFile> file);
  std::shared_ptr<detail::MutexFile> file_;
};

}  // namespace platform::ipc
