// The print-monitor information tool's application: it runs the main dialog
// modally and ends with it; the tool keeps no settings.
//
// Threads: made and run on the program's main thread.
#pragma once

#include <memory>

#include "toolkit/dialog_program_frame/dialog_program_frame.h"

namespace twl::pmi {

class CTwl_PrintMonInfo final : public frame::DialogProgram {
 protected:
  std::unique_ptr<platform::ui::Dialog> CreateMainDialog() override;
};

}  // namespace twl::pmi
