// The service tool's configuration transfer over the shared configuration
// exchange and data files. Either edition's block travels: the printer's
// configuration answer tells its edition, the file's block length the
// file's. A run over every printer uploads a file only into printers of the
// file's edition, and keeps each first-edition printer's own serial and part
// number, so one file cannot give a whole line of printers the same identity;
// a run naming its printer writes the file's block as it stands.
//
// One object per run; it belongs to the run's thread.
#pragma once

#include <cstdint>
#include <functional>

#include "Twl-ServiceTool/service_run.h"

namespace twl::svc {

class ExchangePrinterConfigurationTransfer final : public PrinterConfigurationTransfer {
 public:
  // `pause` stands in for the exchange's waits; the platform's Sleep when empty.
  explicit ExchangePrinterConfigurationTransfer(std::function<void(uint32_t milliseconds)> pause = {});

  bool Download(dx::ByteChannel& channel, const std::string& file, const ServiceConsole& console) override;
  bool Upload(dx::ByteChannel& channel, const std::string& file, bool named_printer,
              const ServiceConsole& console) override;

 private:
  void Pause(uint32_t ms) const;

  std::function<void(uint32_t)> pause_;
};

}  // namespace twl::svc
