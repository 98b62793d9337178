/*
 * Reads or writes one named binary value per call through the spooler, always under the driver's
 * key. Each call opens the printer for itself and keeps the handle in a local, so calls share no
 * state. When the printer cannot be opened the spooler's data call is not made, and a spooler
 * error reaches the caller only as nullopt or false, without its code.
 */
#include "Twl-PrintMonPlugin/spooler_printer_data.h"

#include <string>

#include "common/driver_settings.h"
#include "platform/registry/registry.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printer_handle.h"

namespace twl::pmp {
namespace {

namespace spl = platform::spooler;

spl::ScopedPrinter Open(std::string_view printer_name) {
  const std::string name(printer_name);
  return spl::ScopedPrinter(name.c_str(), spl::PrinterAccess::kFull);
}

}  // namespace

std::optional<size_t> SpoolerPrinterData::Read(std::string_view printer_name, std::string_view value_name,
                                               std::span<uint8_t> buffer) {
  spl::ScopedPrinter printer = Open(printer_name);
  if (!printer) return std::nullopt;
  const std::string key(kDriverDataKey);
  const std::string value(value_name);
  uint32_t type = 0;
  uint32_t needed = 0;
  const uint32_t error = spl::GetPrinterDataEx(printer.get(), key.c_str(), value.c_str(), &type, buffer.data(),
                                               static_cast<uint32_t>(buffer.size()), &needed);
  // A value larger than the buffer makes the spooler call return an error, so it ends here as
  // well.
  if (error != 0 || type != platform::registry::kRegBinary) return std::nullopt;
  // May be less than the buffer's size; the caller must compare it with the record it expects.
  return needed;
}

bool SpoolerPrinterData::Write(std::string_view printer_name, std::string_view value_name,
                               std::span<const uint8_t> data) {
  spl::ScopedPrinter printer = Open(printer_name);
  if (!printer) return false;
  const std::string key(kDriverDataKey);
  const std::string value(value_name);
  return spl::SetPrinterDataEx(printer.get(), key.c_str(), value.c_str(), platform::registry::kRegBinary, data.data(),
                               static_cast<uint32_t>(data.size())) == 0;
}

}  // namespace twl::pmp
