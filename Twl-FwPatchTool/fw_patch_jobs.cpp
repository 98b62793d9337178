/*
 * Describes printer jobs as plain data: no channel is opened and no byte written here, since the
 * steps run later, when the job is carried out. Job fills in the texts and common settings, and
 * the three public functions then set the ordered write and pause steps. The send job is built
 * anew for its mask, while the other two have fixed bytes and are built once.
 */
#include "Twl-FwPatchTool/fw_patch_jobs.h"

#include <array>
#include <vector>

#include "common/data_exchange/firmware_patch.h"

namespace twl::fw_patch {
namespace {

constexpr uint32_t kWriteMs = 5000;
constexpr uint32_t kSettleMs = 250;

// Leaves steps unset, so the caller has to assign them before handing the job on. The eight texts
// are positional and of one type, so the compiler does not notice two swapped arguments.
tools::PrinterJob Job(const char* title, const char* phase, const char* running, const char* status,
                      const char* done, const char* error, const char* completed, const char* cancelled) {
  tools::PrinterJob job;
  job.title = title;
  job.action_phase = phase;
  job.action_running = running;
  job.action_status = status;
  job.action_done = done;
  job.action_error = error;
  job.clear_input_after_open = true;
  job.completed_status = completed;
  job.completed_wait_ms = 1000;
  job.cancelled_status = cancelled;
  return job;
}

}  // namespace

tools::PrinterJob SendFirmwarePatchJob(uint32_t mask) {
  tools::PrinterJob job = Job("TREVALO FIRMWARE PATCH TOOL - SENDING FIRMWARE PATCH TO PRINTER ...",
                              "Send firmware patch to printer", "Sending firmware patch to printer ....",
                              "\nSENDING FIRMWARE PATCH TO PRINTER\n", "Firmware patch sent to printer",
                              "ERROR\nCOULD NOT SEND FIRMWARE PATCH TO PRINTER",
                              "\nSENDING FIRMWARE PATCH TO PRINTER COMPLETED",
                              "\nSENDING FIRMWARE PATCH TO PRINTER CANCELLED");
  const auto command = dx::FirmwarePatchCommand(mask);
  // The command is cut after its fourth byte, which makes head and payload separate writes with a
  // time limit of their own; the pause comes after both.
  job.steps = {tools::WriteStep(std::vector<uint8_t>(command.begin(), command.begin() + 4), kWriteMs),
               tools::WriteStep(std::vector<uint8_t>(command.begin() + 4, command.end()), kWriteMs),
               tools::PauseStep(dx::kFirmwarePatchSettleMs)};
  return job;
}

const tools::PrinterJob& PrintInfoJob() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // while a worker reads it.
  static const tools::PrinterJob job = [] {
    tools::PrinterJob j = Job("trevalo FIRMWARE PATCH TOOL - PRINT INFO ...", "Print information on printer",
                              "Printing information on printer ....", "\nPRINTING INFORMATION ON PRINTER\n",
                              "Information printed on printer", "ERROR\nCOULD NOT PRINT INFORMATION ON PRINTER",
                              "\nPRINT INFO COMPLETED", "\nPRINT INFO CANCELLED");
    j.steps = {tools::WriteStep({0x1B, 0xF2, 0x01, 0x00}, kWriteMs), tools::PauseStep(kSettleMs),
               tools::WriteStep({0x1B, 0xF0, 0x06, 0x01, 0x02}, kWriteMs)};
    return j;
  }();
  return job;
}

const tools::PrinterJob& ResetPrinterJob() {
  static const tools::PrinterJob job = [] {
    tools::PrinterJob j =
        Job("trevalo FIRMWARE PATCH TOOL - RESET PRINTER ...", "Reset printer", "Resetting printer ....",
            "\nRESETTING PRINTER\n", "Printer resetted", "ERROR\nCOULD NOT RESET PRINTER",
            "\nRESET PRINTER COMPLETED", "\nRESET PRINTER CANCELLED");
    // Pauses stand on both sides of the write, so the job lasts at least 500 ms.
    j.steps = {tools::PauseStep(kSettleMs), tools::WriteStep({0x1B, 0xF2, 0x03, 0x00}, kWriteMs),
               tools::PauseStep(kSettleMs)};
    return j;
  }();
  return job;
}

}  // namespace twl::fw_patch
