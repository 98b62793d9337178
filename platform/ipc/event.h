// Named manual-reset events shared by the processes of one machine: one
// process sets an event, another notices it (the print monitor's request
// events, for example). An event stays set until someone resets it.
//
// An event is a small state file in the machine root's `events` folder (file
// name from GlobalObjectFileName()). Every handle keeps a shared lock on the
// file; the last handle to close removes it, and a file that no live process
// holds (its holders died) counts as no event at all, so Open() finds only
// events that somebody is keeping. The file admits only its owner and the
// configured pipe group (platform/access).
//
// A waiter sleeps until the state file is written (the kernel's file change
// notification) or its time-out passes, in real time; it is not governed by
// the replaceable tick counter. A NamedEvent may be used from
// several threads at once. Not copyable; destroying it closes the handle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/thread.h"
#include "platform/ipc/wait.h"

namespace platform::ipc {

class NamedEvent {
 public:
  // Creates the event, set or clear as asked, or opens it when it exists (the
  // last error is then 183 and `initially_set` is ignored; 0 otherwise). Null
  // with the last error: 123 invalid name, 5 no access to an existing one.
  static std::unique_ptr<NamedEvent> Create(std::string_view name, bool initially_set);

  // Opens an existing event. Null with the last error: 2 when there is none, 123, 5.
  static std::unique_ptr<NamedEvent> Open(std::string_view name);

  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  // Set and clear the shared state; false with the last error when the file
  // cannot be written.
  bool Set();
  bool Reset();

  // kSignaled as soon as the event is set (it stays set), kTimeout when it was
  // not within `timeout_ms` (0: look once; kInfinite: no end), kFailed with
  // the last error when the state cannot be read. With a `wake_fd` (not -1),
  // the wait also ends (kTimeout) once that descriptor turns readable; it is
  // polled, never read.
  WaitResult Wait(uint32_t timeout_ms, int wake_fd = -1);

 private:
  friend WaitResult WaitForAny(std::span<NamedEvent* const>, uint32_t, int, const StopToken*, size_t*);
  std::optional<bool> IsSet() const;  // nothing, with the last error, when unreadable
  bool Watch(int notify_fd) const;    // asks to be told of writes to the state
  NamedEvent(int folder_fd, int fd, std::string file);
  static std::unique_ptr<NamedEvent> Make(std::string_view name, bool create, bool initially_set);
  int folder_fd_;
  int fd_;
  std::string file_;
};

// Waits up to `timeout_ms` (0: look once; kInfinite: no end) until any of
// `events` is set (null entries are skipped): kSignaled with *which (may be
// null) the index of a set one. kTimeout when the time passed first, and
// also as soon as a stop is asked on `stop` (may be null). kFailed with the
// last error when a state cannot be read. Sets nothing and resets nothing.
WaitResult WaitForAnyEvent(std::span<NamedEvent* const> events, uint32_t timeout_ms, const StopToken* stop,
                           size_t* which);
// The same, ending (kTimeout) once `wake_fd` (not -1) turns readable instead
// of at a stop; the descriptor is polled, never read.
WaitResult WaitForAnyEvent(std::span<NamedEvent* const> events, uint32_t timeout_ms, int wake_fd, size_t* which);

}  // namespace platform::ipc
