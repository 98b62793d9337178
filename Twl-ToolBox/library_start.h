// What the tool-box library keeps from its loading into a process: its module
// instance, the handle that tells this module apart from every other one in
// the process. Nothing else is set up at load time; each family builds what it
// needs at its first use.
//
// Safe from any thread once the library is loaded.
#pragma once

namespace twl::tb {

// The module instance recorded when the process loaded the library.
const void* ModuleInstance();

}  // namespace twl::tb
