// Which printers belong to the product line: the test of a driver name, the
// classification of a named printer, and the first product-line printer of
// the machine. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace twl::api {

// True when the driver name contains "Quarnholt Trevalo M" or "Quarnholt M-"
// (case-sensitive).
bool IsProductLineDriver(std::string_view driver_name);

enum class PrinterKind {
  kProductLine,  // exists and has a driver of the product line
  kForeign,      // exists and has another driver
  kMissing,      // no printer of that name (also a null or empty name)
  kUnreadable,   // exists, but its information cannot be read
};

// `port_name` (may be null) gets the printer's port as its level-2
// information names it, when the printer exists and could be read.
PrinterKind ClassifyPrinter(const char* printer_name, std::string* port_name = nullptr);

// The name of the first product-line printer in the spooler's order; nothing
// when there is none or the printers cannot be listed.
std::optional<std::string> FirstProductLinePrinter();

}  // namespace twl::api
