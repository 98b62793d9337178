/*
 * Carries out the monitor's spooler requests, either on a printer handle the caller holds or on a
 * printer named in the call. Calls by name open a scoped handle for their own duration or leave
 * the printer to a tool box function, while publishing keeps its handles in a map shared by all
 * threads under one mutex. Names arrive as string views and are copied first, because the calls
 * below take C strings and a view need not end in a NUL. Failures come back as false or a null
 * handle, except that a status word that cannot be cleared is passed over silently.
 */
#include "Twl-PrintMon/platform_spooler_access.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Twl-ToolBox/twl_tb_reg.h"
#include "Twl-ToolBox/twl_tb_spl.h"
#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/registry/registry.h"
#include "platform/spooler/job_queue.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/printers.h"

namespace twl::pm {
namespace {

namespace spl = platform::spooler;

spl::ScopedPrinter Open(std::string_view printer_name, spl::PrinterAccess access) {
  const std::string name(printer_name);
  return spl::ScopedPrinter(name.c_str(), access);
}

// The switch has no default, so a compiler can warn when a new JobControl lacks a case; a value
// outside the listed ones yields command 0.
uint32_t CommandOf(JobControl control) {
  switch (control) {
    case JobControl::kDelete:
      return spl::kJobControlDelete;
    case JobControl::kRestart:
      return spl::kJobControlRestart;
    case JobControl::kLastPageEjected:
      return spl::kJobControlLastPageEjected;
    case JobControl::kSentToPrinter:
      return spl::kJobControlSentToPrinter;
  }
  return 0;
}

}  // namespace

// Keys compare without regard to case, so two spellings of one printer name share a single open
// handle.
struct PlatformSpoolerAccess::Publishers {
  std::mutex mutex;
  std::map<std::string, spl::ScopedPrinter, platform::LessIgnoreCase> printers;  // under `mutex`
};

PlatformSpoolerAccess::PlatformSpoolerAccess() : publishers_(std::make_unique<Publishers>()) {}
// Defined here because destroying the unique_ptr needs the complete Publishers type, which the
// header only declares.
PlatformSpoolerAccess::~PlatformSpoolerAccess() = default;

// The raw handle belongs to the caller, who must hand it back through ClosePrinter.
PrinterHandle PlatformSpoolerAccess::OpenPrinter(std::string_view printer_name) {
  const std::string name(printer_name);
  return spl::OpenPrinter(name.c_str(), spl::PrinterAccess::kUse);
}

void PlatformSpoolerAccess::ClosePrinter(PrinterHandle printer) {
  if (printer != nullptr) spl::ClosePrinter(static_cast<spl::PrinterHandle>(printer));
}

// Level 0 with no job data: the command alone acts on the job.
bool PlatformSpoolerAccess::SetJob(PrinterHandle printer, uint32_t job_id, JobControl control) {
  return spl::SetJob(static_cast<spl::PrinterHandle>(printer), job_id, 0, nullptr, CommandOf(control));
}

bool PlatformSpoolerAccess::SetJobStatusText(PrinterHandle printer, uint32_t job_id, std::string_view text) {
  const std::string status(text);
  spl::JobInfo1 info{};
  info.job_id = job_id;
  // The structure holds a bare pointer, so `status` must live until SetJob returns.
  info.status_text = status.c_str();
  return spl::SetJob(static_cast<spl::PrinterHandle>(printer), job_id, 1, &info, 0);
}

bool PlatformSpoolerAccess::JobDeleted(PrinterHandle, uint32_t job_id) { return spl::JobIsDeleted(job_id); }

bool PlatformSpoolerAccess::ServiceStopping() { return spl::ScopedStopCheck::StoppingOnThisThread(); }

bool PlatformSpoolerAccess::ClearQueue(std::string_view printer_name) {
  const std::string name(printer_name);
  return Twl_Tb_Spl_ClearSpooler(name.c_str()) == 1;
}

// Reads the level 6 record first and writes it back only when the status is nonzero, which spares
// the spooler a needless change.
void PlatformSpoolerAccess::ClearStatusWord(std::string_view printer_name) {
  spl::ScopedPrinter printer = Open(printer_name, spl::PrinterAccess::kFull);
  if (!printer) return;
  spl::PrinterInfo6 info{};
  uint32_t needed = 0;
  if (!spl::GetPrinter(printer.get(), 6, reinterpret_cast<uint8_t*>(&info), sizeof(info), &needed)) return;
  if (info.status == 0) return;
  info.status = 0;
  spl::SetPrinter(printer.get(), 6, &info, 0);
}

bool PlatformSpoolerAccess::PrinterUsesPort(std::string_view printer_name, std::string_view port_name) {
  spl::ScopedPrinter printer = Open(printer_name, spl::PrinterAccess::kUse);
  std::vector<uint8_t> block;
  uint32_t needed = 0;
  // The first call passes no buffer and is expected to fail, reporting the size in `needed`; the
  // second fills a block of that size. The block stays empty if the open or either call fails, and
  // the last error then decides the answer.
  if (printer && !spl::GetPrinter(printer.get(), 5, nullptr, 0, &needed) &&
      platform::GetLastError() == platform::kErrorInsufficientBuffer) {
    block.resize(needed);
    if (!spl::GetPrinter(printer.get(), 5, block.data(), needed, &needed)) block.clear();
  }
  // Only a printer that is gone, not a spooler that cannot answer now, has
  // left its port.
  if (block.empty()) return platform::GetLastError() != platform::kErrorInvalidPrinterName;
  const auto& info = *reinterpret_cast<const spl::PrinterInfo5*>(block.data());
  const std::vector<std::string> ports = spl::PrinterPorts(info.port_name != nullptr ? info.port_name : "");
  // A printer may be bound to several ports; one match, in either case, is enough.
  return std::any_of(ports.begin(), ports.end(),
                     [&](const std::string& port) { return platform::EqualsIgnoreCase(port, port_name); });
}

bool PlatformSpoolerAccess::ReadSettings(std::string_view printer_name, DriverSettings& settings) {
  // Reading needs no more than the right to use the printer; the monitor
  // never writes the record back.
  spl::ScopedPrinter printer = Open(printer_name, spl::PrinterAccess::kUse);
  if (!printer) return false;
  return Twl_Tb_Reg_RwSettings(printer.get(), &settings, sizeof(settings), 1, 0) == 1;
}

bool PlatformSpoolerAccess::WritePrinterData(std::string_view printer_name, std::string_view value_name,
                                             std::span<const uint8_t> data) {
  const std::string name(printer_name);
  const std::string value(value_name);
  return Twl_Tb_Reg_WritePrinterDataToRegistry(name.c_str(), value.c_str(), data.data(),
                                               static_cast<uint32_t>(data.size()));
}

bool PlatformSpoolerAccess::DeletePrinterData(std::string_view printer_name, std::string_view value_name) {
  const std::string name(printer_name);
  const std::string value(value_name);
  return Twl_Tb_Reg_DeletePrinterDataInRegistry(name.c_str(), value.c_str());
}

// The first change for a printer opens and stores its handle, and later ones reuse it. If the
// third change fails, its entry is erased and false returned without a retry; the fourth opens the
// printer anew. The mutex is held throughout, so no other thread can erase the handle while it is
// in use, but publishers for different printers also wait for each other.
bool PlatformSpoolerAccess::PublishPrinterData(std::string_view printer_name, std::string_view value_name,
                                               std::span<const uint8_t> data) {
  const std::string key(kDriverDataKey);
  const std::string value(value_name);
  std::lock_guard lock(publishers_->mutex);
  auto found = publishers_->printers.find(printer_name);
  if (found == publishers_->printers.end()) {
    spl::ScopedPrinter printer = Open(printer_name, spl::PrinterAccess::kFull);
    // A failed open stores nothing, so the next call tries again.
    if (!printer) return false;
    found = publishers_->printers.emplace(std::string(printer_name), std::move(printer)).first;
  }
  const uint32_t error =
      spl::PublishPrinterDataEx(found->second.get(), key.c_str(), value.c_str(), platform::registry::kRegBinary,
                                data.data(), static_cast<uint32_t>(data.size()));
  // A printer that went away takes its handle along; the next change opens
  // the printer again, should it be back.
  if (error != platform::kErrorSuccess) publishers_->printers.erase(found);
  return error == platform::kErrorSuccess;
}

}  // namespace twl::pm
