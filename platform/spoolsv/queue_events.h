// The queue's events as the service keeps them, and which job threads a change
// concerns. The machine's event (spooler::kQueueEventName) tells of a printer
// added or changed, or of a queue whose printer has no event of its own yet:
// the printer table and every queue are to be looked at. A printer's own
// event (spooler::PrinterQueueEventName) tells of a change of that printer's
// queue: only the job threads of the ports it is bound to are to look.
//
// Used by the service's main thread only. Not copyable.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/ipc/event.h"

namespace platform::spoolsv {

// The printers bound to each port.
using PortBindings = std::map<std::string, std::vector<std::string>, LessIgnoreCase>;

class QueueEvents {
 public:
  QueueEvents() = default;
  QueueEvents(const QueueEvents&) = delete;
  QueueEvents& operator=(const QueueEvents&) = delete;

  // Makes the machine's event. False with the last error.
  bool Start();

  // Keeps an event for every printer bound to a port, and lets those of
  // printers no longer bound go. A printer whose event cannot be made is
  // told of through the machine's event (with a log line, once).
  void Follow(const PortBindings& bindings);

  struct Changes {
    bool everything = false;                      // the machine's event was set
    std::set<std::string, LessIgnoreCase> ports;  // ports of the printers whose events were set
  };

  // Waits up to `timeout_ms` (0: looks once) until an event is set or
  // `wake_fd` (-1: none) turns readable, then clears every event found set
  // (before anyone looks, so a change made meanwhile sets it again) and says
  // what they concern.
  Changes Wait(uint32_t timeout_ms, int wake_fd);

 private:
  std::unique_ptr<ipc::NamedEvent> machine_;
  std::map<std::string, std::unique_ptr<ipc::NamedEvent>, LessIgnoreCase> printers_;
  std::map<std::string, std::vector<std::string>, LessIgnoreCase> ports_of_;  // printer -> its ports
  std::set<std::string, LessIgnoreCase> unmade_;  // printers whose event could not be made (said once)
};

}  // namespace platform::spoolsv
