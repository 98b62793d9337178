// The upload tool's application: the dialog-program frame around the main
// dialog, with the access library's printers and channels.
//
// Threads: made and run on the program's main thread.
#pragma once

#include <memory>

#include "toolkit/dialog_program_frame/dialog_program_frame.h"
#include "toolkit/printer_link/printer_link.h"

namespace twl::upload_tool {

class CTwlUploadToolApp final : public twl::frame::DialogProgram {
 protected:
  std::unique_ptr<platform::ui::Dialog> CreateMainDialog() override;

 private:
  link::ApiPrinterLink opener_;
};

}  // namespace twl::upload_tool
