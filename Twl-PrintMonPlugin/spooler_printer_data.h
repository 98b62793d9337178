// The plug-in's printer data, bound to the machine's spooler
// (platform/spooler): binary values under `TREVALO-DRIVER`, the printer
// opened with full access for every read and write.
//
// Safe from any thread.
#pragma once

#include "Twl-PrintMonPlugin/plugin_core.h"

namespace twl::pmp {

class SpoolerPrinterData final : public PrinterDataStore {
 public:
  std::optional<size_t> Read(std::string_view printer_name, std::string_view value_name,
                             std::span<uint8_t> buffer) override;
  bool Write(std::string_view printer_name, std::string_view value_name, std::span<const uint8_t> data) override;
};

}  // namespace twl::pmp
