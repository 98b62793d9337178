// The first-edition diagnostic tool as a program: one run of the main dialog
// through the dialog-program frame. The program keeps no settings of its
// own: the dialog reads and writes its record in the program's profile.
//
// Threads: the program's main (user-interface) thread.
#pragma once

#include <memory>

#include "toolkit/diagnostic_tool/dit_settings.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"
#include "toolkit/printer_link/printer_link.h"
#include "toolkit/status_polling/stored_records.h"

namespace twl::dit::first {

class CTwl_DiagnosticToolApp final : public frame::DialogProgram {
 protected:
  std::unique_ptr<platform::ui::Dialog> CreateMainDialog() override;

 private:
  DitSettings settings_;
  polling::ToolBoxStoredRecords stored_;
  link::ApiPrinterLink link_;
};

}  // namespace twl::dit::first
