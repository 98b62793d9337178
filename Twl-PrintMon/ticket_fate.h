// What became of a print job's ticket, as the printer tells it: at the end of
// a job the monitor asks the printer's status behind the job's data, paired
// as common/ticket_fate/ticket_fate.h says, and reads it there.
//
// One exchange through the port's input/output manager by the holder of the
// port; safe from any thread that holds the port.
#pragma once

#include <cstdint>
#include <optional>

#include "Twl-PrintMon/io_manager.h"
#include "common/printer_answer_records.h"
#include "common/ticket_fate/ticket_fate.h"

namespace twl::pm {

// Sends the presenter and status inquiries as `owner` and reads until the
// status answer behind the presenter answer has come or `budget_ms` have
// passed (bounded in real time as well, should the
// tick counter stand still). Nullopt when the inquiry could not be written or
// no answer came.
std::optional<PrinterStatusResponse> AskPrinterStatus(IoManager& io, LockOwner owner, uint32_t budget_ms);

}  // namespace twl::pm
