// The printer jobs that the dialog tools run in the second tool box's
// progress dialog, as data: open a channel (phase 0), carry out the job's
// steps (phase 1: writes and pauses), close the channel (phase 2), then
// report completion; a stop request between phases cancels. The tools'
// information printouts and resets differ only in their texts, steps and
// waits, so each is one `PrinterJob` value run by RunPrinterJob.
//
// Threads: RunPrinterJob runs on the progress dialog's worker thread and
// reaches the dialog only through the context; the job values are constants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/dio_context.h"
#include "toolkit/printer_link/printer_link.h"

namespace twl::jobs {

// One step of the action phase: a pause, or bytes written whole within a
// time-out.
struct JobStep {
  std::vector<uint8_t> bytes;  // empty: a pause of `milliseconds`
  uint32_t milliseconds = 0;   // time-out of the write, or length of the pause
};
JobStep Write(std::vector<uint8_t> bytes, uint32_t timeout_ms);
// The printer's reset command (pcl::kResetCommand), written within the time-out.
JobStep WriteReset(uint32_t timeout_ms);
JobStep Pause(uint32_t milliseconds);

struct PrinterJob {
  std::string title;
  // Phase 1: its name, the text while it runs, the status, the text when
  // done and the error when a write falls short.
  std::string action_phase;
  std::string action_running;
  std::string action_status;
  std::string action_done;
  std::string action_error;
  std::vector<JobStep> steps;
  uint32_t open_timeout_ms = 5000;
  // Whether input is cleared once the channel is open; a job that only
  // writes need not ask the printer for what it sent.
  bool clear_input_after_open = true;
  // A pause after the channel is closed, before phase 2 is done (0: none).
  uint32_t pause_after_close_ms = 0;
  // The end: the status shown and how long it stays before the dialog is
  // told (ending early on a stop request).
  std::string completed_status;
  uint32_t completed_wait_ms = 500;
  // A stop between phases: the status shown and how long it stays.
  std::string cancelled_status;
  uint32_t cancelled_wait_ms = 1000;
};

// The two jobs every tool repeats, with their shared texts: the information
// printout and the printer reset. A tool's entry adds its steps and waits.
PrinterJob PrintInfoJob(std::string title);
PrinterJob ResetJob(std::string title);

// The QZ diagnostic tool's information printout: 1B F2 01 00, 500 ms,
// end of print 1B F0 06 01 01; completion shown for up to 500 ms.
const PrinterJob& QzDiagnosticPrintInfoJob();
// The first-edition diagnostic tool's: the same, with completion shown for
// up to 1000 ms.
const PrinterJob& FirstEditionDiagnosticPrintInfoJob();

// The print terminal's reset: 1B F2 03 00 within 1000 ms, a 500 ms pause
// after the close; input is not cleared after the open.
const PrinterJob& PrintTerminalResetJob();

// The upload tool's reset: 10 ms, 1B F2 03 00 (1000 ms), and 500 ms after
// the channel is closed.
const PrinterJob& UploadToolResetJob();
// The firmware patch tool's information printout (1B F2 01 00, 250 ms, end
// of print 1B F0 06 01 02) and reset (250 ms, 1B F2 03 00, 250 ms), each
// write 5000 ms; completion shown for up to 1 s.
const PrinterJob& FwPatchToolPrintInfoJob();
const PrinterJob& FwPatchToolResetJob();
// The firmware patch command with `mask`: head and payload, 5000 ms each,
// then 250 ms.
PrinterJob FwPatchToolSendPatchJob(uint32_t mask);

// What PrinterJobThread receives as the context's value 2 (value 1 is the
// printer's name, a NUL-terminated text).
struct PrinterJobRequest {
  const PrinterJob* job = nullptr;
  link::PrinterLink* link = nullptr;
};

// A worker procedure for Twl_Tb2_DioDoDialogIo that runs the request's job
// over its link; a request without job or link is shown as an error.
uint32_t PrinterJobThread(DioContext* context);

// Runs `job` for the printer named by value 1 of `context` (a NUL-terminated
// text) over `link`, talking to the dialog through the context, and sets the
// finished flag as its last access. Return value 1 on success, else 2.
void RunPrinterJob(DioContext* context, const PrinterJob& job, link::PrinterLink& link);

}  // namespace twl::jobs
