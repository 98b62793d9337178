// Test support: a printer link straight into a simulated printer of the same
// process (no spooler, no monitor), with everything the printer touches kept
// in memory. It can refuse to open (the port lent to another channel) and
// counts its openings; what it sends goes through the simulator's own
// in-process channel. Channels may be used from several threads (a tool's
// tick and a progress dialog's job): each operation holds the printer alone;
// the test's own reads of the members belong to one thread at a time.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/printer_link/printer_link.h"
#include "sim/in_process_channel.h"
#include "sim/printer.h"
#include "sim/printer_state.h"

namespace twl::link::testing {

// Keeps every ticket's number in memory.
class CountingTicketOutput final : public sim::TicketOutput {
 public:
  std::optional<uint32_t> Keep(const sim::TicketImage&, const sim::TicketDetails& details, std::string&) override {
    numbers.push_back(details.number);
    return details.number;
  }
  std::vector<uint32_t> numbers;
};

class SimulatedPrinterLink final : public PrinterLink {
 public:
  explicit SimulatedPrinterLink(sim::PrinterKind kind = {})
      : printer_(kind, sim::FactoryState(kind), tickets, [](const sim::PrinterState&) { return true; }) {}

  std::unique_ptr<PrinterChannel> Open(const std::string& printer, uint32_t timeout_ms) override {
    (void)timeout_ms;
    opened_for.push_back(printer);
    if (refuse) return nullptr;
    return std::make_unique<Channel>(printer_, bytes_received_, mu_);
  }

  sim::Printer& printer() { return printer_; }

  // Every byte the host wrote, in order; a copy taken under the channels'
  // lock, since a job may be writing on its own thread.
  std::vector<uint8_t> BytesReceived() {
    std::lock_guard lock(mu_);
    return bytes_received_;
  }
  void ClearBytesReceived() {
    std::lock_guard lock(mu_);
    bytes_received_.clear();
  }

  bool refuse = false;
  std::vector<std::string> opened_for;
  CountingTicketOutput tickets;

 private:
  class Channel final : public PrinterChannel {
   public:
    Channel(sim::Printer& printer, std::vector<uint8_t>& received, std::mutex& mu)
        : bytes_(printer), received_(received), mu_(mu) {}
    size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
      std::lock_guard lock(mu_);
      const size_t taken = bytes_.Write(bytes, timeout_ms);
      received_.insert(received_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(taken));
      return taken;
    }
    size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override {
      std::lock_guard lock(mu_);
      return bytes_.Read(bytes, timeout_ms);
    }
    bool ClearInput() override {
      std::lock_guard lock(mu_);
      return bytes_.ClearInput();
    }
    bool Close() override { return true; }

   private:
    sim::InProcessChannel bytes_;
    std::vector<uint8_t>& received_;
    std::mutex& mu_;
  };

  std::mutex mu_;
  std::vector<uint8_t> bytes_received_;  // guarded by mu_
  sim::Printer printer_;
};

}  // namespace twl::link::testing
