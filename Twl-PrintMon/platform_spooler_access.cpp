#include "Twl-PrintMon/platform_spooler_access.h"

#include <string>

#include "platform/registry/registry.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/printers.h"

namespace twl::pm {
namespace {

namespace spl = platform::spooler;

constexpr uint16_t kMaxRetentionDays = 7;

spl::ScopedPrinter Open(std::string_view printer_name, spl::PrinterAccess access) {
  const std::string name(printer_name);
  return spl::ScopedPrinter(name.c_str(), access);
}

uint32_t CommandOf(JobControl control) {
  switch (control) {
    case JobControl::kDelete:
      return spl::kJobControlDelete;
    case JobControl::kLastPageEjected:
      return spl::kJobControlLastPageEjected;
    case JobControl::kSentToPrinter:
      return spl::kJobControlSentToPrinter;
  }
  return 0;
}

}  // namespace

PrinterHandle PlatformSpoolerAccess::OpenPrinter(std::string_view printer_name) {
  const std::string name(printer_name);
  return spl::OpenPrinter(name.c_str(), spl::PrinterAccess::kUse);
}

void PlatformSpoolerAccess::ClosePrinter(PrinterHandle printer) {
  if (printer != nullptr) spl::ClosePrinter(static_cast<spl::PrinterHandle>(printer));
}

bool PlatformSpoolerAccess::SetJob(PrinterHandle printer, uint32_t job_id, JobControl control) {
  return spl::SetJob(static_cast<spl::PrinterHandle>(printer), job_id, 0, nullptr, CommandOf(control));
}

bool PlatformSpoolerAccess::ClearQueue(std::string_view printer_name) {
  spl::ScopedPrinter printer = Open(printer_name, spl::PrinterAccess::kFull);
  return printer && spl::SetPrinter(printer.get(), 0, nullptr, spl::kPrinterControlPurge);
}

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

bool PlatformSpoolerAccess::ReadSettings(std::string_view printer_name, DriverSettings& settings) {
  // Reading needs no more than the right to use the printer.
  spl::ScopedPrinter printer = Open(printer_name, spl::PrinterAccess::kUse);
  if (!printer) return false;
  const std::string key(kDriverDataKey);
  const std::string value(kSettingsValueName);
  DriverSettings stored{};
  uint32_t type = 0;
  uint32_t needed = 0;
  const uint32_t error = spl::GetPrinterDataEx(printer.get(), key.c_str(), value.c_str(), &type,
                                               reinterpret_cast<uint8_t*>(&stored), sizeof(stored), &needed);
  if (error != 0 || type != platform::registry::kRegBinary || stored.Version != kDriverSettingsVersion) return true;
  settings = stored;
  if (settings.MaxLoggingTime > kMaxRetentionDays) settings.MaxLoggingTime = kMaxRetentionDays;
  settings.DataLoggingDirectory[kLoggingDirectoryCapacity - 1] = '\0';
  return true;
}

bool PlatformSpoolerAccess::WritePrinterData(std::string_view printer_name, std::string_view value_name,
                                             std::span<const uint8_t> data) {
  spl::ScopedPrinter printer = Open(printer_name, spl::PrinterAccess::kFull);
  if (!printer) return false;
  const std::string key(kDriverDataKey);
  const std::string value(value_name);
  return spl::SetPrinterDataEx(printer.get(), key.c_str(), value.c_str(), platform::registry::kRegBinary, data.data(),
                               static_cast<uint32_t>(data.size())) == 0;
}

bool PlatformSpoolerAccess::DeletePrinterData(std::string_view printer_name, std::string_view value_name) {
  spl::ScopedPrinter printer = Open(printer_name, spl::PrinterAccess::kFull);
  if (!printer) return false;
  const std::string key(kDriverDataKey);
  const std::string value(value_name);
  return spl::DeletePrinterDataEx(printer.get(), key.c_str(), value.c_str()) == 0;
}

}  // namespace twl::pm
