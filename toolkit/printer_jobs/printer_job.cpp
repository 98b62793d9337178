/*
 * Runs a printer job behind a progress dialog: open the connection, carry out the job's steps,
 * close it again. A job is plain data, built by the functions in the second half, and one runner
 * serves them all. PrinterJobThread checks the request and hands it to RunPrinterJob, which marks
 * the context finished once Run has returned. The worker and the dialog share the context: texts,
 * phases and the return value go out through it, and the stop request comes back. Run leaves by
 * completion, cancellation or failure, and each of these ends holds the status for a while or
 * until a stop.
 */
#include "toolkit/printer_jobs/printer_job.h"

#include <algorithm>
#include <memory>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "common/data_exchange/firmware_patch.h"
#include "common/printer_command_language.h"
#include "platform/core/tick.h"

namespace twl::jobs {
namespace {

// Step length of the waits that follow; a wait that watches for a stop notices it after about this
// time at the latest.
constexpr uint32_t kStopPollMs = 50;
const char kOpenPhase[] = "Open connection to printer";
const char kClosePhase[] = "Close connection to printer";

// Waits up to `ms` in short steps, ending early when a stop is asked for.
void WaitUnlessStopped(const DioContext* context, uint32_t ms) {
  for (uint32_t waited = 0; waited < ms && !context->StopRequested(); waited += kStopPollMs) {
    // The last step is shortened to what remains, so a wait of 120 ms sleeps 50, 50 and 20.
    platform::Sleep(std::min(kStopPollMs, ms - waited));
  }
}

// There is no time limit here: the thread stays until the dialog asks it to stop.
void WaitForStop(const DioContext* context) {
  while (!context->StopRequested()) platform::Sleep(kStopPollMs);
}

// The job's end once the user (or a completion) asked the dialog to close.
void Cancelled(DioContext* context, const PrinterJob& job, std::unique_ptr<link::PrinterChannel>& channel) {
  // The wait below does not test for a stop, because the stop has already been requested and would
  // end it at once, before the status could be read. The channel may be empty here, when the stop
  // came after the closing phase.
  Twl_Tb2_DioSetDlgStatusTxt(context, "%s", job.cancelled_status.c_str());
  for (uint32_t waited = 0; waited < job.cancelled_wait_ms; waited += kStopPollMs) {
    platform::Sleep(std::min(kStopPollMs, job.cancelled_wait_ms - waited));
  }
  if (channel) channel->Close();
}

// After an error the dialog stays until the user closes it.
void Failed(DioContext* context, const char* error, std::unique_ptr<link::PrinterChannel>& channel) {
  // The connection is given up before the error is shown, so the printer is not held while the
  // message waits for the user.
  if (channel) channel->Close();
  Twl_Tb2_DioThreadHasError(context, "%s", error);
  WaitForStop(context);
}

// A step without bytes is a pause, and its milliseconds are the length of it; otherwise they are
// the write's timeout. A write that takes fewer bytes than given counts as failed, and the steps
// behind it are not sent.
bool RunSteps(link::PrinterChannel& channel, const std::vector<JobStep>& steps) {
  for (const JobStep& step : steps) {
    if (step.bytes.empty()) {
      platform::Sleep(step.milliseconds);
    } else if (channel.Write(step.bytes, step.milliseconds) != step.bytes.size()) {
      return false;
    }
  }
  return true;
}

void Run(DioContext* context, const PrinterJob& job, link::PrinterLink& link) {
  Twl_Tb2_DioSetDlgTitle(context, job.title.c_str());
  Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "%s", kOpenPhase);
  Twl_Tb2_DioSetDlgPhaseTxt(context, 1, "%s", job.action_phase.c_str());
  Twl_Tb2_DioSetDlgPhaseTxt(context, 2, "%s", kClosePhase);
  // The result starts as 2 and becomes 1 only at the very end, so the error and cancel paths need
  // not set it.
  Twl_Tb2_DioSetDlgReturnVal(context, 2);
  const char* printer = static_cast<const char*>(context->value1);
  std::unique_ptr<link::PrinterChannel> channel;

  Twl_Tb2_DioSetDlgPhaseActive(context, 0);
  Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "Opening connection to printer ....");
  Twl_Tb2_DioSetDlgStatusTxt(context, "\nOPENING CONNECTION TO PRINTER");
  // A missing printer name skips the opening and ends in the same error as a connection that could
  // not be opened.
  if (printer) channel = link.Open(printer, job.open_timeout_ms);
  if (!channel) return Failed(context, "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER", channel);
  if (job.clear_input_after_open) channel->ClearInput();
  Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "Connection to printer opened");
  Twl_Tb2_DioSetDlgPhaseDone(context, 0);
  // Stops are looked at only between the phases; once RunSteps has begun, its writes and pauses
  // run to their end or to an error.
  if (context->StopRequested()) return Cancelled(context, job, channel);

  Twl_Tb2_DioSetDlgPhaseActive(context, 1);
  Twl_Tb2_DioSetDlgPhaseTxt(context, 1, "%s", job.action_running.c_str());
  Twl_Tb2_DioSetDlgStatusTxt(context, "%s", job.action_status.c_str());
  if (!RunSteps(*channel, job.steps)) return Failed(context, job.action_error.c_str(), channel);
  Twl_Tb2_DioSetDlgPhaseTxt(context, 1, "%s", job.action_done.c_str());
  Twl_Tb2_DioSetDlgPhaseDone(context, 1);
  if (context->StopRequested()) return Cancelled(context, job, channel);

  Twl_Tb2_DioSetDlgPhaseActive(context, 2);
  Twl_Tb2_DioSetDlgPhaseTxt(context, 2, "Closing connection to printer ....");
  Twl_Tb2_DioSetDlgStatusTxt(context, "\nCLOSING CONNECTION TO PRINTER");
  const bool closed = channel->Close();
  // The channel is dropped before the result is tested, so neither Failed nor Cancelled closes it
  // a second time.
  channel.reset();
  if (!closed) return Failed(context, "ERROR\nCOULD NOT CLOSE CONNECTION TO PRINTER", channel);
  // Unlike the completed wait further down, this pause is slept in one piece and a stop does not
  // shorten it.
  if (job.pause_after_close_ms) platform::Sleep(job.pause_after_close_ms);
  Twl_Tb2_DioSetDlgPhaseTxt(context, 2, "Connection to printer closed");
  Twl_Tb2_DioSetDlgPhaseDone(context, 2);
  if (context->StopRequested()) return Cancelled(context, job, channel);

  Twl_Tb2_DioSetDlgStatusTxt(context, "%s", job.completed_status.c_str());
  // A stop during this wait only shortens it; the job still counts as completed and returns 1.
  WaitUnlessStopped(context, job.completed_wait_ms);
  Twl_Tb2_DioThreadIsCompleted(context);
  Twl_Tb2_DioSetDlgReturnVal(context, 1);
  WaitForStop(context);
}

}  // namespace

// The bytes must not be empty, since RunSteps would take such a step for a pause of timeout_ms.
JobStep Write(std::vector<uint8_t> bytes, uint32_t timeout_ms) { return {std::move(bytes), timeout_ms}; }
JobStep WriteReset(uint32_t timeout_ms) {
  return Write({pcl::kResetCommand.begin(), pcl::kResetCommand.end()}, timeout_ms);
}
JobStep Pause(uint32_t milliseconds) { return {{}, milliseconds}; }

// Fills in the texts only; the steps and times are left to the caller, as each tool has its own.
PrinterJob PrintInfoJob(std::string title) {
  return {
      .title = std::move(title),
      .action_phase = "Print information on printer",
      .action_running = "Printing information on printer ....",
      .action_status = "\nPRINTING INFORMATION ON PRINTER\n",
      .action_done = "Information printed on printer",
      .action_error = "ERROR\nCOULD NOT PRINT INFORMATION ON PRINTER",
      .completed_status = "\nPRINT INFO COMPLETED",
      .cancelled_status = "\nPRINT INFO CANCELLED",
  };
}

PrinterJob ResetJob(std::string title) {
  return {
      .title = std::move(title),
      .action_phase = "Reset printer",
      .action_running = "Resetting printer ....",
      .action_status = "\nRESETTING PRINTER\n",
      .action_done = "Printer resetted",
      .action_error = "ERROR\nCOULD NOT RESET PRINTER",
      .completed_status = "\nRESET PRINTER COMPLETED",
      .cancelled_status = "\nRESET PRINTER CANCELLED",
  };
}

// The job is built at the first call and kept until the program ends, so callers may hold the
// reference; the language makes this first initialisation safe between threads.
const PrinterJob& QzDiagnosticPrintInfoJob() {
  static const PrinterJob job = [] {
    PrinterJob entry = PrintInfoJob("TREVALO DIAGNOSTIC TOOL - PRINT INFO ...");
    // The two writes are kept apart by half a second with the connection open; joined into one
    // write they would lose that gap.
    entry.steps = {Write({0x1B, 0xF2, 0x01, 0x00}, 5000), Pause(500), Write({0x1B, 0xF0, 0x06, 0x01, 0x01}, 5000)};
    entry.open_timeout_ms = 5000;
    entry.completed_wait_ms = 500;
    entry.cancelled_wait_ms = 1000;
    return entry;
  }();
  return job;
}

const PrinterJob& FirstEditionDiagnosticPrintInfoJob() {
  static const PrinterJob job = [] {
    // Works on a copy, so the longer completed wait of 1000 ms leaves the shared job at its 500.
    PrinterJob first = QzDiagnosticPrintInfoJob();
    first.completed_wait_ms = 1000;
    return first;
  }();
  return job;
}

const PrinterJob& PrintTerminalResetJob() {
  static const PrinterJob job = [] {
    PrinterJob entry = ResetJob("TREVALO PRINT TERMINAL - RESET PRINTER ...");
    entry.steps = {WriteReset(1000)};
    entry.open_timeout_ms = 5000;
    entry.clear_input_after_open = false;
    // This time passes after the connection is closed, whereas a Pause among the steps would hold
    // it open.
    entry.pause_after_close_ms = 500;
    entry.completed_wait_ms = 500;
    entry.cancelled_wait_ms = 1000;
    return entry;
  }();
  return job;
}

void RunPrinterJob(DioContext* context, const PrinterJob& job, link::PrinterLink& link) {
  if (!context) return;
  Run(context, job, link);
  // By now Run has returned and its channel is destroyed, so the context is marked finished only
  // when the connection is no longer in use.
  context->SetFinished();
}

const PrinterJob& UploadToolResetJob() {
  static const PrinterJob job = [] {
    PrinterJob entry = ResetJob("TREVALO UPLOAD TOOL - RESET PRINTER ...");
    entry.steps = {Pause(10), WriteReset(1000)};
    entry.open_timeout_ms = 5000;
    entry.pause_after_close_ms = 500;
    entry.completed_wait_ms = 500;
    entry.cancelled_wait_ms = 1000;
    return entry;
  }();
  return job;
}

const PrinterJob& FwPatchToolPrintInfoJob() {
  static const PrinterJob job = [] {
    PrinterJob entry = PrintInfoJob("trevalo FIRMWARE PATCH TOOL - PRINT INFO ...");
    entry.steps = {Write({0x1B, 0xF2, 0x01, 0x00}, 5000), Pause(250), Write({0x1B, 0xF0, 0x06, 0x01, 0x02}, 5000)};
    entry.open_timeout_ms = 5000;
    entry.completed_wait_ms = 1000;
    entry.cancelled_wait_ms = 1000;
    return entry;
  }();
  return job;
}

const PrinterJob& FwPatchToolResetJob() {
  static const PrinterJob job = [] {
    PrinterJob entry = ResetJob("trevalo FIRMWARE PATCH TOOL - RESET PRINTER ...");
    // Both pauses lie inside the open connection: 250 ms before the reset is sent, and 250 ms
    // after it before the closing phase begins.
    entry.steps = {Pause(250), WriteReset(5000), Pause(250)};
    entry.open_timeout_ms = 5000;
    entry.completed_wait_ms = 1000;
    entry.cancelled_wait_ms = 1000;
    return entry;
  }();
  return job;
}

PrinterJob FwPatchToolSendPatchJob(uint32_t mask) {
  const auto command = dx::FirmwarePatchCommand(mask);
  // The command goes out as two writes, its first four bytes and then the rest, each with its own
  // timeout. Both parts are copied into the steps, so the job does not depend on the local
  // command. The command must be longer than four bytes, or the second step would turn into a
  // pause.
  return {
      .title = "TREVALO FIRMWARE PATCH TOOL - SENDING FIRMWARE PATCH TO PRINTER ...",
      .action_phase = "Send firmware patch to printer",
      .action_running = "Sending firmware patch to printer ....",
      .action_status = "\nSENDING FIRMWARE PATCH TO PRINTER\n",
      .action_done = "Firmware patch sent to printer",
      .action_error = "ERROR\nCOULD NOT SEND FIRMWARE PATCH TO PRINTER",
      .steps = {Write(std::vector<uint8_t>(command.begin(), command.begin() + 4), dx::kFirmwarePatchWriteTimeoutMs),
                Write(std::vector<uint8_t>(command.begin() + 4, command.end()), dx::kFirmwarePatchWriteTimeoutMs),
                Pause(dx::kFirmwarePatchSettleMs)},
      .open_timeout_ms = 5000,
      .completed_status = "\nSENDING FIRMWARE PATCH TO PRINTER COMPLETED",
      .completed_wait_ms = 1000,
      .cancelled_status = "\nSENDING FIRMWARE PATCH TO PRINTER CANCELLED",
      .cancelled_wait_ms = 1000,
  };
}

// Expects the printer name in value1 and the request in value2. The request's job and link are
// used by reference, so they must outlive the run. The thread returns 0 in every case; the outcome
// is in the dialog's return value.
uint32_t PrinterJobThread(DioContext* context) {
  if (!context) return 0;
  const auto* request = static_cast<const PrinterJobRequest*>(context->value2);
  if (!request || !request->job || !request->link) {
    Twl_Tb2_DioThreadHasError(context, "%s", "ERROR\nINVALID PARAMETERS IN THREAD");
    WaitForStop(context);
    // This path does not pass through RunPrinterJob, so it has to mark the context finished
    // itself.
    context->SetFinished();
    return 0;
  }
  RunPrinterJob(context, *request->job, *request->link);
  return 0;
}

}  // namespace twl::jobs
