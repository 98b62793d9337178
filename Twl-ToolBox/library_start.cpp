#include "Twl-ToolBox/library_start.h"

// The C++ runtime gives every module one object of its own whose address
// identifies the module (it is what the runtime files exit handlers under).
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

namespace twl::tb {
namespace {

const void* g_module_instance = nullptr;

// Runs when the process loads the library, before any export can be called.
__attribute__((constructor)) void RecordModuleInstance() { g_module_instance = &__dso_handle; }

}  // namespace

const void* ModuleInstance() { return g_module_instance; }

}  // namespace twl::tb
