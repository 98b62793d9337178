// The printer installation: adding a printer to the machine the way the
// system's printer installation does, which runs the vendor setup that the
// printer's driver names (platform/spooler/drivers.h,
// PrinterDriverVendorSetup) once for the new printer. The vendor setup is a
// module in the printer-driver directory; its entry is called in this
// process, as the system's module runner calls it:
//
//   void entry(void* window, void* instance, const char* command_line, int show)
//
// with the command line "<printer-driver directory>\"<printer name>"" in the
// directory's Windows form, a null window and instance, and show 0.
//
// Administrators only (the printer is added with full access). Safe from any
// thread; the vendor setup runs on the calling thread.
#pragma once

#include <string>

#include "platform/spooler/printers.h"

namespace platform::install {

// Adds the printer (platform::spooler::AddPrinter's rules and errors) and
// runs its driver's vendor setup. True once the printer is added, whatever
// the vendor setup did; false with AddPrinter's last error and `message`.
bool InstallPrinter(const platform::spooler::PrinterInfo2& info, std::string* message = nullptr);

// Runs the vendor setup of the printer's driver. False, with `message`, when
// the driver names none, or its module or entry cannot be found.
bool RunVendorSetup(const std::string& printer_name, std::string* message = nullptr);

// The command line handed to the vendor setup for a printer.
std::string VendorSetupCommandLine(const std::string& printer_name);

}  // namespace platform::install
