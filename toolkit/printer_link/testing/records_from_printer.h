// Test support: the stored records as the print monitor would keep them,
// asked of the printer behind a link at each read with the record inquiry,
// so a tool's pages show what a simulated printer of the test says. A link
// that refuses to open reads as no stored record (the monitor gone).
//
// Threads: Read runs on whichever thread polls; the link must allow it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "toolkit/answers/block_exchange.h"
#include "common/printer_command_language.h"
#include "toolkit/printer_link/printer_link.h"
#include "toolkit/status_polling/record_polling.h"
#include "platform/core/tick.h"

namespace twl::link::testing {

class RecordsFromPrinter final : public polling::StoredRecords {
 public:
  explicit RecordsFromPrinter(PrinterLink& link) : link_(link) {}
  std::optional<uint32_t> Read(const std::string& printer, polling::RecordFlag record,
                               std::span<uint8_t> buffer) override {
    const auto channel = link_.Open(printer, 0);
    if (!channel) return std::nullopt;
    for (const pcl::RecordAnswer& answer : pcl::kRecordAnswers) {
      if (static_cast<uint32_t>(answer.bit) == static_cast<uint32_t>(record) &&
          answers::InquireRecord(*channel, buffer, static_cast<uint8_t>(answer.bit), answer.id)) {
        return platform::TickCount();
      }
    }
    return std::nullopt;
  }

 private:
  PrinterLink& link_;
};

}  // namespace twl::link::testing
