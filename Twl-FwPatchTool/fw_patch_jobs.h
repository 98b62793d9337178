// The firmware patch tool's three jobs in the progress dialog, as data of
// the tools' simple printer jobs: sending the firmware patch command with a
// mask, the information printout and the reset. Each opens its channel,
// clears the printer's input, writes and closes.
//
// Threads: the values are built on the dialog's thread and read by the
// worker.
#pragma once

#include <cstdint>

#include "common/tool_channel/tool_job.h"

namespace twl::fw_patch {

// The firmware patch command with `mask` (head and payload, 5000 ms each),
// then 250 ms.
tools::PrinterJob SendFirmwarePatchJob(uint32_t mask);
const tools::PrinterJob& PrintInfoJob();
const tools::PrinterJob& ResetPrinterJob();

}  // namespace twl::fw_patch
