// Test helper of the watching tools: stores a value under the printer-data
// key "TREVALO-DRIVER" of a printer, as the print monitor or its plug-in
// would. Not thread-safe; use from the test thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/driver_settings.h"
#include "platform/registry/registry.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printer_handle.h"

namespace twl::watch::testing {

// The spooler's error number, 0 once stored.
inline uint32_t StoreDriverValue(const std::string& printer_name, std::string_view value_name, const void* bytes,
                                 uint32_t size, uint32_t type = platform::registry::kRegBinary) {
  namespace spl = platform::spooler;
  spl::ScopedPrinter printer(printer_name.c_str(), spl::PrinterAccess::kFull);
  return spl::SetPrinterDataEx(printer.get(), std::string(kDriverDataKey).c_str(), std::string(value_name).c_str(),
                               type, static_cast<const uint8_t*>(bytes), size);
}

template <typename Record>
uint32_t StoreDriverRecord(const std::string& printer_name, std::string_view value_name, const Record& record) {
  return StoreDriverValue(printer_name, value_name, &record, sizeof record);
}

}  // namespace twl::watch::testing
