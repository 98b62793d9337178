#include "Twl-PrintTerminal/reset_job.h"

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "common/printer_command_language.h"
#include "platform/core/tick.h"

namespace twl::pt {
namespace {

constexpr uint32_t kOpenTimeoutMs = 5000;
constexpr uint32_t kCommandTimeoutMs = 1000;
constexpr uint32_t kAfterCloseMs = 500;
constexpr uint32_t kCompletedMs = 500;
constexpr uint32_t kCancelledMs = 1000;
constexpr uint32_t kStepMs = 10;

constexpr uint8_t kResetCommand[] = {pcl::kEsc, pcl::kFamilyPrinterControl, pcl::kCtlReset, 0x00};

// Sleeps `ms` in small steps; with `until_stop`, ends early once a stop is asked.
void Wait(const DioContext* context, uint32_t ms, bool until_stop) {
  for (uint32_t waited = 0; waited < ms; waited += kStepMs) {
    if (until_stop && context->StopRequested()) return;
    platform::Sleep(kStepMs);
  }
}

void WaitForStop(const DioContext* context) {
  while (!context->StopRequested()) platform::Sleep(kStepMs);
}

// The job's steps; returns with the channel closed in every case.
void RunSteps(DioContext* context, const char* printer, const ChannelCommandJob& job, PrinterChannels& channels) {
  Twl_Tb2_DioSetDlgTitle(context, job.title);
  for (int phase = 0; phase < 3; ++phase) Twl_Tb2_DioSetDlgPhaseTxt(context, phase, "%s", job.phase_texts[phase]);
  Twl_Tb2_DioSetDlgReturnVal(context, 2);

  Twl_Tb2_DioSetDlgPhaseActive(context, 0);
  Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "%s", job.active_texts[0]);
  Twl_Tb2_DioSetDlgStatusTxt(context, "%s", job.status_texts[0]);
  void* channel = channels.Open(printer, 0, kOpenTimeoutMs);
  if (channel == nullptr) {
    Twl_Tb2_DioThreadHasError(context, "%s", job.error_texts[0]);
    return;
  }
  Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "%s", job.done_texts[0]);
  Twl_Tb2_DioSetDlgPhaseDone(context, 0);

  if (!context->StopRequested()) {
    Twl_Tb2_DioSetDlgPhaseActive(context, 1);
    Twl_Tb2_DioSetDlgPhaseTxt(context, 1, "%s", job.active_texts[1]);
    Twl_Tb2_DioSetDlgStatusTxt(context, "%s", job.status_texts[1]);
    const int written = channels.Write(channel, job.command, kCommandTimeoutMs);
    if (written < 0 || static_cast<size_t>(written) < job.command.size()) {
      Twl_Tb2_DioThreadHasError(context, "%s", job.error_texts[1]);
      channels.Close(channel);
      return;
    }
    Twl_Tb2_DioSetDlgPhaseTxt(context, 1, "%s", job.done_texts[1]);
    Twl_Tb2_DioSetDlgPhaseDone(context, 1);
  }

  if (!context->StopRequested()) {
    Twl_Tb2_DioSetDlgPhaseActive(context, 2);
    Twl_Tb2_DioSetDlgPhaseTxt(context, 2, "%s", job.active_texts[2]);
    Twl_Tb2_DioSetDlgStatusTxt(context, "%s", job.status_texts[2]);
    const bool closed = channels.Close(channel);
    channel = nullptr;
    if (!closed) {
      Twl_Tb2_DioThreadHasError(context, "%s", job.error_texts[2]);
      return;
    }
    Wait(context, kAfterCloseMs, false);
    Twl_Tb2_DioSetDlgPhaseTxt(context, 2, "%s", job.done_texts[2]);
    Twl_Tb2_DioSetDlgPhaseDone(context, 2);
  }

  if (!context->StopRequested()) {
    Twl_Tb2_DioSetDlgStatusTxt(context, "%s", job.completed_status);
    Wait(context, kCompletedMs, true);
    Twl_Tb2_DioThreadIsCompleted(context);
    Twl_Tb2_DioSetDlgReturnVal(context, 1);
    return;
  }
  Twl_Tb2_DioSetDlgStatusTxt(context, "%s", job.cancelled_status);
  Wait(context, kCancelledMs, false);
  if (channel != nullptr) channels.Close(channel);
}

}  // namespace

const ChannelCommandJob& ResetPrinterJob() {
  static const ChannelCommandJob job = {
      "TREVALO PRINT TERMINAL - RESET PRINTER ...",
      {"Open connection to printer", "Reset printer", "Close connection to printer"},
      {"Opening connection to printer ....", "Resetting printer ....", "Closing connection to printer ...."},
      {"Connection to printer opened", "Printer resetted", "Connection to printer closed"},
      {"\nOPENING CONNECTION TO PRINTER", "\nRESETTING PRINTER\n", "\nCLOSING CONNECTION TO PRINTER"},
      {"ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER", "ERROR\nCOULD NOT RESET PRINTER",
       "ERROR\nCOULD NOT CLOSE CONNECTION TO PRINTER"},
      "\nRESET PRINTER COMPLETED",
      "\nRESET PRINTER CANCELLED",
      kResetCommand,
  };
  return job;
}

uint32_t RunChannelCommandJob(DioContext* context) {
  const auto* printer = static_cast<const char*>(context->value1);
  const auto* input = static_cast<const ChannelCommandJobInput*>(context->value2);
  if (printer != nullptr && input != nullptr && input->job != nullptr && input->channels != nullptr) {
    RunSteps(context, printer, *input->job, *input->channels);
  }
  WaitForStop(context);
  context->SetFinished();
  return 0;
}

bool ResetPrinterWithDialog(platform::ui::Window* owner, const std::string& printer, PrinterChannels& channels) {
  ChannelCommandJobInput input{&ResetPrinterJob(), &channels};
  return Twl_Tb2_DioDoDialogIo(owner, nullptr, RunChannelCommandJob, const_cast<char*>(printer.c_str()), &input,
                               nullptr) == 1;
}

}  // namespace twl::pt
