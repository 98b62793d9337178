/*
 * Reads a fixed-size binary record from a printer's driver data and hands it out only if type,
 * length and version all match, so callers never see a partial record. Any mismatch gives the same
 * empty result as a printer that does not open.
 */
#include "toolkit/record_watch/record_reading.h"

#include "common/driver_settings.h"
#include "platform/registry/registry.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printer_handle.h"

namespace twl::watch {

namespace spl = platform::spooler;

std::optional<std::vector<uint8_t>> ReadDriverRecord(const std::string& printer_name, std::string_view value_name,
                                                     uint32_t size, uint8_t version) {
  constexpr uint32_t kVersionOffset = 4;
  spl::ScopedPrinter printer(printer_name.c_str(), spl::PrinterAccess::kUse);
  if (!printer) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  uint32_t type = 0;
  uint32_t needed = 0;
  const uint32_t error = spl::GetPrinterDataEx(printer.get(), std::string(kDriverDataKey).c_str(),
                                               std::string(value_name).c_str(), &type, bytes.data(), size, &needed);
  // A shorter value would leave the rest of the record unread; it is no record.
  if (error != 0 || type != platform::registry::kRegBinary || needed != size || size <= kVersionOffset) {
    // Refusing sizes of 4 or less here keeps the version byte at offset 4 inside the buffer.
    return std::nullopt;
  }
  if (bytes[kVersionOffset] != version) return std::nullopt;
  return bytes;
}

std::string RegistryEntryText(std::string_view value_name) {
  return "...\\" + std::string(kDriverDataKey) + "\\" + std::string(value_name);
}

}  // namespace twl::watch
