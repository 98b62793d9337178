// The monitor's door to the spooler, bound to the machine's spooler
// (platform/spooler). The printer-data and settings calls stand where the
// tool box's printer-data functions will; each opens the printer by name for
// the call, as those functions do.
//
// Safe from any thread.
#pragma once

#include "Twl-PrintMon/spooler_access.h"

namespace twl::pm {

class PlatformSpoolerAccess final : public SpoolerAccess {
 public:
  PrinterHandle OpenPrinter(std::string_view printer_name) override;
  void ClosePrinter(PrinterHandle printer) override;
  bool SetJob(PrinterHandle printer, uint32_t job_id, JobControl control) override;
  bool ClearQueue(std::string_view printer_name) override;
  void ClearStatusWord(std::string_view printer_name) override;
  // Reads the stored record when it is binary, fits and has version 1; then
  // brings the fields the monitor uses into range (retention at most 7 days,
  // the folder text terminated). Any other record leaves `settings` as it was.
  bool ReadSettings(std::string_view printer_name, DriverSettings& settings) override;
  bool WritePrinterData(std::string_view printer_name, std::string_view value_name,
                        std::span<const uint8_t> data) override;
  bool DeletePrinterData(std::string_view printer_name, std::string_view value_name) override;
};

}  // namespace twl::pm
