// The monitor's door to the spooler, bound to the machine's spooler
// (platform/spooler). The settings read, the queue purge and the printer-data
// values go through the tool box's functions, so the monitor reads and stores
// them exactly as every other module does.
//
// Safe from any thread.
#pragma once

#include <memory>

#include "Twl-PrintMon/spooler_access.h"

namespace twl::pm {

class PlatformSpoolerAccess final : public SpoolerAccess {
 public:
  PlatformSpoolerAccess();
  ~PlatformSpoolerAccess() override;
  PlatformSpoolerAccess(const PlatformSpoolerAccess&) = delete;
  PlatformSpoolerAccess& operator=(const PlatformSpoolerAccess&) = delete;

  PrinterHandle OpenPrinter(std::string_view printer_name) override;
  void ClosePrinter(PrinterHandle printer) override;
  bool SetJob(PrinterHandle printer, uint32_t job_id, JobControl control) override;
  bool SetJobStatusText(PrinterHandle printer, uint32_t job_id, std::string_view text) override;
  bool JobDeleted(PrinterHandle printer, uint32_t job_id) override;
  // The job thread's stop, as the service's ScopedStopCheck on it sees it.
  bool ServiceStopping() override;
  bool ClearQueue(std::string_view printer_name) override;
  void ClearStatusWord(std::string_view printer_name) override;
  bool PrinterUsesPort(std::string_view printer_name, std::string_view port_name) override;
  // Reads through the tool box's settings read (no write back): a stored
  // record of version 1 normalised, or else the driver's INI defaults with
  // the logging fields of `settings` kept.
  bool ReadSettings(std::string_view printer_name, DriverSettings& settings) override;
  bool WritePrinterData(std::string_view printer_name, std::string_view value_name,
                        std::span<const uint8_t> data) override;
  bool DeletePrinterData(std::string_view printer_name, std::string_view value_name) override;
  // Published in the spooler's shared memory (PublishPrinterDataEx) through a
  // handle with full access that is kept open per printer, so a change costs
  // neither a printer open nor a registry write.
  bool PublishPrinterData(std::string_view printer_name, std::string_view value_name,
                          std::span<const uint8_t> data) override;

 private:
  struct Publishers;
  std::unique_ptr<Publishers> publishers_;
};

}  // namespace twl::pm
