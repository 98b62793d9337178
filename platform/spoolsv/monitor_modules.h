// The language monitors the service has loaded, by name. Each module is
// loaded once and asked for its table once (InitializePrintMonitor), and
// stays for the life of the process: its own threads may run as long.
// Safe from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/core/ascii_case.h"
#include "platform/spooler/monitor_interface.h"

namespace platform::spoolsv {

class MonitorModules {
 public:
  MonitorModules() = default;
  MonitorModules(const MonitorModules&) = delete;
  MonitorModules& operator=(const MonitorModules&) = delete;

  // The table of the registered monitor of that name, loading its module on
  // first use. Null with the last error (kErrorUnknownPrintMonitor, a file
  // error, or kErrorInvalidPrintMonitor for a module without the entry point
  // or whose table lacks what a job needs). A module that could not be
  // found or loaded is tried again at the next call; one whose table was
  // unusable is not initialised a second time.
  const spooler::LanguageMonitorTable* Get(const std::string& name);

 private:
  std::mutex mutex_;
  std::map<std::string, const spooler::LanguageMonitorTable*, LessIgnoreCase> loaded_;
};

}  // namespace platform::spoolsv
