// The vendor-setup module: the entry the printer installation runs once for
// each new printer of a model package that names it. It gives the printer
// its model's defaults, tells the top-level windows of the machine and
// restarts the spooler, once no job is queued and no program's channel holds
// a port (waiting a bounded time for that, and saying so on standard error).
// Every failure is silent: the printer then keeps what it had.
//
// The module exports Twl_Vs_VendorSetup and nothing else.
#include "Twl-VendorSetup/vendor_setup.h"

extern "C" __attribute__((visibility("default"))) void Twl_Vs_VendorSetup(void* /*window*/, void* /*instance*/,
                                                                          const char* command_line,
                                                                          int /*show*/) {
  const auto printer = twl::vendor_setup::PrinterNameOfCommandLine(command_line);
  if (printer) twl::vendor_setup::SetPrinterDefaults(*printer);
  // The programs were told of the new device mode; the restart only frees
  // the spooler of anything it held of the old one, and never cuts a ticket
  // that a job or a program's channel is printing.
  twl::vendor_setup::RestartIdleSpooler();
}
