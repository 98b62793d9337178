#include "Twl-PrintMonPlugin/twl_pmp.h"

#include <new>

#include "Twl-PrintMonPlugin/plugin_core.h"
#include "Twl-PrintMonPlugin/spooler_printer_data.h"
#include "platform/core/tick.h"

namespace {

using twl::pmp::PluginHandle;

// The environment is never destroyed: the monitor's service thread may still
// call in while the process runs its exit handlers, and the plug-in may be
// unloaded. Built in static storage, it neither ends before its last caller
// nor leaves a block behind when the module goes.
const twl::pmp::Environment& Env() {
  alignas(twl::pmp::SpoolerPrinterData) static unsigned char store_storage[sizeof(twl::pmp::SpoolerPrinterData)];
  alignas(twl::pmp::Environment) static unsigned char env_storage[sizeof(twl::pmp::Environment)];
  static const twl::pmp::Environment* const env = [] {
    auto* e = new (env_storage) twl::pmp::Environment;
    e->store = new (store_storage) twl::pmp::SpoolerPrinterData;
    e->sleep = [](uint32_t ms) { platform::Sleep(ms); };
    e->tick = [] { return platform::TickCount(); };
    return e;
  }();
  return *env;
}

PluginHandle* Handle(void* handle) { return static_cast<PluginHandle*>(handle); }

}  // namespace

extern "C" {

void* Twl_Pmp_StartMonitor(const char* port_name, const char* printer_name, void* monitor_context,
                           uint32_t* interval_seconds, TwlPmpWriteFunction write, TwlPmpReadFunction read) {
  return twl::pmp::StartMonitor(Env(), port_name, printer_name, monitor_context, interval_seconds, write, read);
}

int Twl_Pmp_EndMonitor(void* handle) { return twl::pmp::EndMonitor(Handle(handle)); }

int Twl_Pmp_StartDocument(void* handle, const char* printer_name, uint32_t job_id, uint32_t, const void*) {
  return twl::pmp::StartDocument(Env(), Handle(handle), printer_name, job_id);
}

int Twl_Pmp_StartPage(void* handle) { return twl::pmp::StartPage(Handle(handle)); }

int Twl_Pmp_EndPage(void* handle) { return twl::pmp::EndPage(Env(), Handle(handle)); }

int Twl_Pmp_CancelDocument(void* handle, uint32_t seconds) {
  return twl::pmp::CancelDocument(Env(), Handle(handle), seconds);
}

int Twl_Pmp_EndDocument(void* handle) { return twl::pmp::EndDocument(Env(), Handle(handle)); }

int Twl_Pmp_ServiceRoutine(void* handle) { return twl::pmp::ServiceRoutine(Env(), Handle(handle)); }

}  // extern "C"
