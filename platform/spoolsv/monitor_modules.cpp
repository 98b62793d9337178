/*
 * Resolves a monitor's name to its module, loads it and checks the table it offers before handing
 * that out. One mutex is held from lookup to insertion, so two threads asking for the same name
 * cannot initialise it twice, though a slow load also holds up callers after other names.
 */
#include "platform/spoolsv/monitor_modules.h"

#include <dlfcn.h>

#include "platform/core/last_error.h"
#include "platform/spooler/drivers.h"
#include "platform/spoolsv/service_log.h"

namespace platform::spoolsv {

using spooler::LanguageMonitor;
using spooler::LanguageMonitorTable;

const LanguageMonitorTable* MonitorModules::Get(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (const auto it = loaded_.find(name); it != loaded_.end()) {
    // A null entry records a table refused earlier; the error is set again so that this call
    // reports it too.
    if (!it->second) SetLastError(kErrorInvalidPrintMonitor);
    return it->second;
  }

  const std::optional<std::filesystem::path> path = spooler::MonitorModulePath(name);
  if (!path) {
    Log("language monitor \"%s\" is not installed (error %u)", name.c_str(), GetLastError());
    return nullptr;
  }
  // RTLD_NOW makes an unresolved function fail here instead of at its first call during a job.
  void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    Log("cannot load language monitor \"%s\" from %s: %s", name.c_str(), path->c_str(), ::dlerror());
    SetLastError(kErrorInvalidPrintMonitor);
    return nullptr;
  }
  const auto initialize =
      reinterpret_cast<spooler::InitializePrintMonitorFn>(::dlsym(module, spooler::kInitializePrintMonitorName));
  const LanguageMonitor* monitor = initialize ? initialize() : nullptr;
  // The size is compared before any table entry is read, as a different layout would put other
  // data there.
  const bool usable = monitor && monitor->size == sizeof(LanguageMonitorTable) && monitor->table.OpenPortEx &&
                      monitor->table.StartDocPort && monitor->table.WritePort && monitor->table.EndDocPort;
  if (!usable) {
    Log("language monitor \"%s\" (%s) offers no usable monitor table", name.c_str(), path->c_str());
    // Left loaded, and not asked again: a module whose initialisation ran may
    // have started threads of its own.
    if (initialize) loaded_.emplace(name, nullptr);
    SetLastError(kErrorInvalidPrintMonitor);
    return nullptr;
  }
  Log("loaded language monitor \"%s\" from %s", name.c_str(), path->c_str());
  // The pointer leads into the structure the module returned, so it relies on the module never
  // being unloaded.
  loaded_.emplace(name, &monitor->table);
  return &monitor->table;
}

}  // namespace platform::spoolsv
