// The QZ diagnostic tool as a program: its settings (defaults, then the XML
// file beside the program) around one run of the main dialog, through the
// dialog-program frame.
//
// Threads: the program's main (user-interface) thread.
#pragma once

#include <filesystem>
#include <memory>

#include "toolkit/diagnostic_tool/dit_dialog_main.h"
#include "toolkit/diagnostic_tool/dit_settings.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"
#include "toolkit/printer_link/printer_link.h"
#include "toolkit/status_polling/stored_records.h"

namespace twl::dit {

class CTzl_DiagnosticToolApp final : public frame::DialogProgram {
 public:
  const DitSettings& settings() const { return settings_; }

 protected:
  void LoadSettings() override;
  void SaveSettings() override;
  std::unique_ptr<platform::ui::Dialog> CreateMainDialog() override;

 private:
  DitSettings settings_;
  std::filesystem::path settings_path_;
  polling::ToolBoxStoredRecords stored_;
  link::ApiPrinterLink link_;
};

}  // namespace twl::dit
