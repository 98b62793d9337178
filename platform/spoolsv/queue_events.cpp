/*
 * Turns set events into the ports whose queues changed. Start must succeed before Wait, which uses
 * the machine's event. Follow inverts the bindings into ports_of_ and keeps printers_ in step with
 * it; Wait uses that map to turn a printer's event into ports.
 */
#include "platform/spoolsv/queue_events.h"

#include "platform/core/last_error.h"
#include "platform/spooler/job_queue.h"
#include "platform/spoolsv/service_log.h"

namespace platform::spoolsv {

bool QueueEvents::Start() {
  machine_ = ipc::NamedEvent::Create(spooler::kQueueEventName, false);
  return machine_ != nullptr;
}

void QueueEvents::Follow(const PortBindings& bindings) {
  std::map<std::string, std::vector<std::string>, LessIgnoreCase> ports_of;
  for (const auto& [port, printers] : bindings) {
    // With port P1 bound to printers A and B, and P2 to A, this gives A: P1, P2 and B: P1.
    for (const std::string& printer : printers) ports_of[printer].push_back(port);
  }
  for (auto it = printers_.begin(); it != printers_.end();) {
    it = ports_of.count(it->first) ? std::next(it) : printers_.erase(it);
  }
  std::set<std::string, LessIgnoreCase> unmade;
  for (const auto& [printer, ports] : ports_of) {
    // An event already held is kept, so a change signalled on it before this call is not lost.
    if (printers_.count(printer)) continue;
    std::unique_ptr<ipc::NamedEvent> event = ipc::NamedEvent::Create(spooler::PrinterQueueEventName(printer), false);
    if (!event) {
      if (!unmade_.count(printer)) {
        Log("printer \"%s\": its queue's event cannot be made (error %u); the machine's serves", printer.c_str(),
            GetLastError());
      }
      unmade.insert(printer);
      continue;
    }
    printers_.emplace(printer, std::move(event));
  }
  // Replaced, not added to: a printer whose event was made or that is no longer bound drops out,
  // so a later failure is logged anew.
  unmade_ = std::move(unmade);
  ports_of_ = std::move(ports_of);
}

QueueEvents::Changes QueueEvents::Wait(uint32_t timeout_ms, int wake_fd) {
  Changes changes;
  std::vector<ipc::NamedEvent*> events{machine_.get()};
  for (const auto& [printer, event] : printers_) events.push_back(event.get());
  size_t which = 0;
  // On a timeout or a readable wake_fd no event is cleared here.
  if (ipc::WaitForAnyEvent(events, timeout_ms, wake_fd, &which) != ipc::WaitResult::kSignaled) return changes;
  // More than the one that ended the wait may be set.
  const auto take = [](ipc::NamedEvent& event) {
    if (event.Wait(0) != ipc::WaitResult::kSignaled) return false;
    event.Reset();
    return true;
  };
  if (machine_ && take(*machine_)) changes.everything = true;
  for (const auto& [printer, event] : printers_) {
    if (!take(*event)) continue;
    for (const std::string& port : ports_of_[printer]) changes.ports.insert(port);
  }
  return changes;
}

}  // namespace platform::spoolsv
