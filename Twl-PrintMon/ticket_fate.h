// What became of a print job's ticket, as the printer tells it: at the end of
// a job the monitor asks the printer's status behind the job's data (the
// printer answers the record inquiry once it has taken everything before it)
// and reads the "last printout lost" bit and the faults that stop printing.
//
// The port may still owe answers to earlier holders (a status poller or a
// channel client whose inquiry waited behind a slow ticket and gave up): such
// an answer tells of the printer before the job and arrives before the job's
// own. So the status inquiry goes out behind a presenter inquiry, and only a
// status answer that directly follows a presenter answer is the job's. One
// inquiry is answered in ascending record order (status before presenter), so
// no single inquiry of another holder gives that pair.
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
// `bytes` that directly follows a whole presenter answer (head 1B FF 06 1A and
// its 26 bytes), wherever the pair begins; nullopt when there is none.
std::optional<PrinterStatusResponse> FindOwnStatusAnswer(std::span<const uint8_t> bytes);

// Sends the presenter and status inquiries as `owner` and reads until the
// status answer behind the presenter answer has come or `budget_ms` have
// passed (bounded in real time as well, should the
// tick counter stand still). Nullopt when the inquiry could not be written or
// no answer came.
std::optional<PrinterStatusResponse> AskPrinterStatus(IoManager& io, LockOwner owner, uint32_t budget_ms);

}  // namespace twl::pm
