// Test helper of the watching tools: a whole machine (the spooler service
// with the real print monitor and plug-in, a printer-sim process behind the
// port "COM5:", one printer of the product line) whose plug-in runs its
// periodic service, and a long job that keeps the printer busy for seconds:
// the printer takes its input slowly, so the job holds the port while it
// prints. Every wait is bounded.
//
// Not thread-safe; use from the test thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Twl-Api/tests/monitored_printer.h"

namespace twl::watch::testing {

using api::testing::MonitoredPrinter;
inline constexpr const char* kPrinterName = api::testing::kMonitoredPrinter;

// Installs the machine and starts its service; null with the reason in
// *failure when anything failed.
std::unique_ptr<MonitoredPrinter> StartPrintingMachine(std::string* failure);

// Makes the printer slow and spools a job of several tickets that takes it a
// few seconds; the job's id, 0 when it could not be spooled.
uint32_t SpoolLongJob(MonitoredPrinter& machine);

}  // namespace twl::watch::testing
