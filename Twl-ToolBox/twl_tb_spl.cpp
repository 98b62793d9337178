/*
 * Counts, tests for and purges the jobs of a printer's queue through the platform's spooler calls.
 * Each function turns away a null or empty name, opens the printer in a scoped handle that lasts
 * until it returns, and works on that handle alone. Nothing is kept between calls, so every answer
 * describes the queue only at the moment of the call.
 */
#include "Twl-ToolBox/twl_tb_spl.h"

#include <vector>

#include "platform/core/last_error.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printers.h"

namespace {

namespace spooler = platform::spooler;

constexpr uint32_t kAllJobs = 0xFFFFFFFF;

}  // namespace

extern "C" {

int Twl_Tb_Spl_ClearSpooler(const char* printer_name) {
  if (printer_name == nullptr || *printer_name == '\0') return 0;
  const spooler::ScopedPrinter printer(printer_name, spooler::PrinterAccess::kFull);
  if (!printer) return 0;
  return spooler::SetPrinter(printer.get(), 0, nullptr, spooler::kPrinterControlPurge) ? 1 : 0;
}

int Twl_Tb_Spl_GetSpoolerJobCount(const char* printer_name) {
  if (printer_name == nullptr || *printer_name == '\0') return -1;
  const spooler::ScopedPrinter printer(printer_name, spooler::PrinterAccess::kUse);
  if (!printer) return -1;
  // The queue may grow between the size query and the listing; ask again then.
  uint32_t needed = 0;
  uint32_t returned = 0;
  std::vector<uint8_t> jobs;
  // The first round offers no room, so a queue with jobs fails and reports the bytes needed, and
  // the second lists them. Four rounds bound the retries when the queue keeps growing.
  for (int round = 0; round < 4; ++round) {
    if (spooler::EnumJobs(printer.get(), 0, kAllJobs, 1, jobs.data(), static_cast<uint32_t>(jobs.size()), &needed,
                          &returned)) {
      return static_cast<int>(returned);
    }
    if (platform::GetLastError() != platform::kErrorInsufficientBuffer) return -1;
    jobs.resize(needed);
  }
  return -1;
}

int Twl_Tb_Spl_IsSpoolerEmpty(const char* printer_name) {
  if (printer_name == nullptr || *printer_name == '\0') return 0;
  const spooler::ScopedPrinter printer(printer_name, spooler::PrinterAccess::kUse);
  if (!printer) return 0;
  // Asking for the room the first job would need: none means no job.
  uint32_t needed = 0;
  uint32_t returned = 0;
  const bool listed = spooler::EnumJobs(printer.get(), 0, 1, 1, nullptr, 0, &needed, &returned);
  // Too little room is the expected failure here; any other one leaves `needed` without meaning.
  if (!listed && platform::GetLastError() != platform::kErrorInsufficientBuffer) return 0;
  return needed == 0 ? 1 : 0;
}

}  // extern "C"
