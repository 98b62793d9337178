// The printers of the product line as the access library's enumeration
// lists them, for the tools' printer combos. Safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace twl::tools {

// In the enumeration's order; empty when none can be listed.
std::vector<std::string> EnumeratePrinters();

}  // namespace twl::tools
