// The print terminal's printer reset in the progress dialog: the shared
// printer job of that name, run over the terminal's own printer channels.
//
// Threads: ResetPrinterWithDialog runs on the user-interface thread; the job
// on the progress dialog's worker thread.
#pragma once

#include <string>

#include "Twl-PrintTerminal/printer_link.h"

namespace platform::ui {
class Window;
}

namespace twl::pt {

// Runs the reset of `printer` in the progress dialog over `owner`; true when
// it succeeded.
bool ResetPrinterWithDialog(platform::ui::Window* owner, const std::string& printer, PrinterChannels& channels);

}  // namespace twl::pt
