// Test fixture: a simulated printer in the test's process and a printer link
// straight into it, for the upload and firmware patch tools' jobs. Every byte
// written through its channels is recorded and its channels are counted;
// opening can be made to fail, a channel can be cut short after a number of
// bytes (a port that stops taking data), and the printer's control lines
// (refusals, silence, wrong answers) switched between jobs.
//
// Threads: the worker thread of a job uses the channel while the test thread
// waits on the dialog; the printer is reached from one thread at a time
// (a mutex guards it), so a test may switch faults between jobs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/printer_link/printer_link.h"
#include "sim/control.h"
#include "sim/in_process_channel.h"
#include "sim/printer.h"
#include "sim/testing/quiet_printer.h"
#include "sim/ticket.h"

namespace twl::tools::testing {

class SimulatedPrinterOpener final : public link::PrinterLink {
 public:
  SimulatedPrinterOpener();
  ~SimulatedPrinterOpener() override;

  std::unique_ptr<link::PrinterChannel> Open(const std::string& printer, uint32_t timeout_ms) override;

  // A control line of the simulated printer ("exchange-refuse end 6", ...).
  std::string Control(std::string_view line);
  void FailOpens(bool fail) { fail_opens_ = fail; }
  // Channels opened from now on take `bytes` bytes in all and no more.
  void LimitWrites(std::optional<uint64_t> bytes) { write_limit_ = bytes; }

  std::vector<uint8_t> Written() const;
  std::vector<std::string> printers_opened() const;
  int open_channels() const;
  sim::Printer& printer() { return printer_; }
  std::mutex& printer_mutex() { return mutex_; }

 private:
  class Channel;
  using Tickets = sim::testing::DiscardTickets;
  using NoTransport = sim::testing::NoTransport;

  mutable std::mutex mutex_;
  Tickets tickets_;
  NoTransport transport_;
  sim::PrinterKind kind_;
  sim::Printer printer_;
  bool fail_opens_ = false;
  std::optional<uint64_t> write_limit_;
  std::vector<uint8_t> written_;
  std::vector<std::string> opened_;
  int open_channels_ = 0;
};

}  // namespace twl::tools::testing
