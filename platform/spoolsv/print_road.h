// How a printer's jobs reach its port: through the language monitor that the
// printer's driver names (opened once per printer and port with OpenPortEx,
// which hands it the port monitor), or, for a driver without one, straight
// through the port monitor (the port opened for each job).
//
// A road is used by its port's job thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/spooler/monitor_interface.h"

namespace platform::spoolsv {

using spooler::DocInfo1;
using spooler::LanguageMonitorTable;
using spooler::PortMonitorTable;

class PrintRoad {
 public:
  virtual ~PrintRoad() = default;

  // Ready for jobs (the monitor's port is open). Open() tries to make it so;
  // false with the last error when the monitor refused.
  virtual bool IsOpen() const = 0;
  virtual bool Open() = 0;

  // One job: StartDocPort, WritePort calls, EndDocPort. The results and the
  // last error are the monitor's.
  virtual bool StartDoc(uint32_t job_id, const DocInfo1& document) = 0;
  virtual bool Write(const uint8_t* bytes, uint32_t count, uint32_t* written) = 0;
  virtual bool EndDoc() = 0;

  // Whether EndDoc reports the job's end by job control (a language monitor
  // that asks the printer what became of the ticket does; a job it leaves
  // without a report is still to be decided).
  virtual bool ReportsJobEnd() const = 0;

  // Asks the port monitor for the printer-class reset of the printer (a
  // command half received and a ticket under way are dropped). Made between
  // jobs only; false with the last error when the port cannot do it.
  virtual bool ResetPrinter() = 0;

  // Gives the port back to the monitor (ClosePort) when the service ends.
  virtual void Close() = 0;
};

// Through a language monitor's table, for one printer and port.
std::unique_ptr<PrintRoad> MakeLanguageMonitorRoad(const LanguageMonitorTable* monitor, const PortMonitorTable* ports,
                                                   std::string port, std::string printer);

// Straight through the port monitor, for one printer and port.
std::unique_ptr<PrintRoad> MakePortMonitorRoad(const PortMonitorTable* ports, std::string port, std::string printer);

}  // namespace platform::spoolsv
