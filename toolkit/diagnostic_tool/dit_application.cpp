/*
 * Gives the dialog a reference to settings_, so edits made there are what SaveSettings later
 * writes; LoadSettings has to come first, as it resets the values to defaults and works out the
 * path that loading and saving share.
 */
#include "toolkit/diagnostic_tool/dit_application.h"

#include "toolkit/diagnostic_report/configuration_list_texts.h"

namespace twl::dit {

void CTzl_DiagnosticToolApp::LoadSettings() {
  settings_ = DitSettings{};
  settings_path_ = SettingsFilePath(program_path());
  dit::LoadSettings(settings_path_, settings_);
}

void CTzl_DiagnosticToolApp::SaveSettings() { dit::SaveSettings(settings_path_, settings_); }

std::unique_ptr<platform::ui::Dialog> CTzl_DiagnosticToolApp::CreateMainDialog() {
  return std::make_unique<CTzl_DitDlgMain>(settings_, PrinterAccess{stored_, link_, polling::ChannelWorker::Mode::kThread,
                                                                    &ProductLinePrinters,
                                                                    &QzConfigurationListTexts()});
}

}  // namespace twl::dit
