// What became of a print job's ticket, as the printer tells it: at the end of
// a job the monitor asks the printer's status behind the job's data (the
// printer answers the record inquiry once it has taken everything before it)
// and reads the "last printout lost" bit and the faults that stop printing.
//
// Pure functions and one exchange through the port's input/output manager by
// the holder of the port; safe from any thread that holds the port.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Twl-PrintMon/io_manager.h"
#include "common/printer_answer_records.h"

namespace twl::pm {

// What one status answer says about the ticket under way.
struct TicketStatus {
  bool lost = false;    // "last printout lost"
  std::string fault;    // what stops the printer now ("paper out", ...), empty when it can print
};

TicketStatus ReadTicketStatus(const PrinterStatusResponse& status);

// The first whole status answer (head 1B FF 02 0E and its 14 bytes) in
// `bytes`, wherever it begins; nullopt when there is none.
std::optional<PrinterStatusResponse> FindStatusAnswer(std::span<const uint8_t> bytes);

// Sends the status inquiry as `owner` and reads until a status answer has
// come or `budget_ms` have passed (bounded in real time as well, should the
// tick counter stand still). Nullopt when the inquiry could not be written or
// no answer came.
std::optional<PrinterStatusResponse> AskPrinterStatus(IoManager& io, LockOwner owner, uint32_t budget_ms);

}  // namespace twl::pm
