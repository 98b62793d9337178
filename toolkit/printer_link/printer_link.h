// How a tool opens a channel to one printer: the printer access library's
// channel in the programs, a channel straight into a simulated printer in
// the tests. The polling of the diagnostic tools and the printer jobs of
// the progress dialog open their channels through this one door.
//
// Threads: a link may be used from several threads when its implementation
// says so (the access library's may); a channel belongs to one thread at a
// time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/data_exchange/byte_channel.h"

namespace twl::link {

// An open channel. Close ends it and says whether that succeeded; a channel
// destroyed while still open is closed then.
class PrinterChannel : public dx::ByteChannel {
 public:
  virtual bool Close() = 0;
};

class PrinterLink {
 public:
  virtual ~PrinterLink() = default;
  // Opens a channel to `printer`, trying for up to `timeout_ms`; null when it
  // does not open (the port is lent to another channel, no monitor, ...).
  virtual std::unique_ptr<PrinterChannel> Open(const std::string& printer, uint32_t timeout_ms) = 0;

 protected:
  PrinterLink() = default;
  PrinterLink(const PrinterLink&) = delete;
  PrinterLink& operator=(const PrinterLink&) = delete;
};

// The printer access library's channel (Twl_Api_Pio_PrinterOpen with flags
// 0: wake-up bytes and input clearing at open and close). Safe from any
// thread.
class ApiPrinterLink final : public PrinterLink {
 public:
  std::unique_ptr<PrinterChannel> Open(const std::string& printer, uint32_t timeout_ms) override;
};

}  // namespace twl::link
