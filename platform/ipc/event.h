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
// Waiting polls the shared state every few milliseconds of real time; it is
// not governed by the replaceable tick counter. A NamedEvent may be used from
// several threads at once. Not copyable; destroying it closes the handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
  // the last error when the state cannot be read.
  WaitResult Wait(uint32_t timeout_ms);

 private:
  NamedEvent(int folder_fd, int fd, std::string file);
  static std::unique_ptr<NamedEvent> Make(std::string_view name, bool create, bool initially_set);
  int folder_fd_;
  int fd_;
  std::string file_;
};

}  // namespace platform::ipc
