/*
 * Creates the main dialog and ties its settings to the program's profile through two callbacks
 * handed over with the printer access.
 */
#include "Twl-DiagnosticTool/dit_first_application.h"

#include "Twl-DiagnosticTool/dit_first_edition.h"
#include "Twl-DiagnosticTool/dit_tool_state.h"

namespace twl::dit::first {

std::unique_ptr<platform::ui::Dialog> CTwl_DiagnosticToolApp::CreateMainDialog() {
  PrinterAccess access{stored_, link_, polling::ChannelWorker::Mode::kThread, &ProductLinePrinters, {}};
  access.load_settings = [](DitSettings& settings) {
    LoadToolState(platform::profile::ProgramProfile::ForProgram(kProgramName), settings);
  };
  // Opens the profile under the same program name as the load callback, so saved settings are
  // found again.
  access.save_settings = [](const DitSettings& settings) {
    platform::profile::ProgramProfile profile = platform::profile::ProgramProfile::ForProgram(kProgramName);
    SaveToolState(profile, settings);
  };
  // The access is moved, so both callbacks must be set before this.
  return std::make_unique<CTzl_DitDlgMain>(settings_, std::move(access), Edition());
}

}  // namespace twl::dit::first
