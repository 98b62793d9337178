// The print terminal's printer reset as a job of the progress dialog: open a
// channel, send the reset command, close the channel, with the dialog's phase
// and status texts. The job is its texts (data) and one worker that runs any
// such texts, shaped like the shared printer jobs of the dialog tools so that
// it can become one of their table entries.
//
// Threads: ResetPrinterWithDialog runs on the user-interface thread; the
// worker on the progress dialog's worker thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "Twl-PrintTerminal/printer_link.h"
#include "common/dio_context.h"

namespace platform::ui {
class Window;
}

namespace twl::pt {

// The texts and command of a job that opens a channel, sends one command and
// closes the channel.
struct ChannelCommandJob {
  const char* title;
  const char* phase_texts[3];       // open, command, close
  const char* active_texts[3];      // while each phase runs
  const char* done_texts[3];        // after each phase
  const char* status_texts[3];      // status while each phase runs
  const char* error_texts[3];       // the failure of each phase
  const char* completed_status;
  const char* cancelled_status;
  std::span<const uint8_t> command;
};

// The printer reset: 1B F2 03 00.
const ChannelCommandJob& ResetPrinterJob();

// What a worker receives as the context's first two values.
struct ChannelCommandJobInput {
  const ChannelCommandJob* job = nullptr;
  PrinterChannels* channels = nullptr;
};

// The worker: value1 is the printer name (NUL-terminated), value2 a
// ChannelCommandJobInput. Return value 1 on success, else 2.
uint32_t RunChannelCommandJob(DioContext* context);

// Runs the reset of `printer` in the progress dialog over `owner`; true when
// it succeeded.
bool ResetPrinterWithDialog(platform::ui::Window* owner, const std::string& printer, PrinterChannels& channels);

}  // namespace twl::pt
