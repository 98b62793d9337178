#include "toolkit/record_watch/tests/printing_machine.h"

#include "Twl-PrintMon/tests/job_stream.h"
#include "common/pmp_records.h"
#include "toolkit/record_watch/tests/stored_record.h"

namespace twl::watch::testing {

std::unique_ptr<MonitoredPrinter> StartPrintingMachine(std::string* failure) {
  auto machine = std::make_unique<MonitoredPrinter>(api::testing::MonitoredPrinterFiles{
      TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE});
  *failure = machine->Install();
  if (!failure->empty()) return nullptr;
  // The plug-in's service fetches the printer's answers at once and every
  // five seconds, so its records hold live data.
  PmpSettings plugin{};
  plugin.Size = kPmpSettingsSize;
  plugin.Version = kPmpSettingsVersion;
  plugin.ServiceInterval = 5;
  plugin.CancelTimeout = 60;
  if (StoreDriverRecord(kPrinterName, kPmpSettingsValueName, plugin) != 0) {
    *failure = "plug-in settings";
    return nullptr;
  }
  *failure = machine->StartService();
  if (!failure->empty()) return nullptr;
  return machine;
}

uint32_t SpoolLongJob(MonitoredPrinter& machine) {
  // About 600 KB at some 200 KB a second: more than the socket holds, so the
  // monitor's writes wait for the printer.
  if (machine.sim().Control("slow 2048 10") != "OK") return 0;
  std::vector<uint8_t> job;
  for (int ticket = 0; ticket < 8; ++ticket) {
    const std::vector<uint8_t> page = pm::testing::TicketPage(900);
    job.insert(job.end(), page.begin(), page.end());
  }
  return machine.SpoolJob(job);
}

}  // namespace twl::watch::testing
