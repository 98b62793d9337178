// Tzl-ConfigurationTool: reads, edits, writes with verification and keeps the configuration block of a printer of the QZ edition.
// The dialog and its logic are shared with the other edition's tool
// (toolkit/configuration_tool); this program gives its edition.
#include <memory>

#include "toolkit/configuration_tool/configuration_tool_dialog.h"
#include "toolkit/configuration_tool/configuration_tool_pages.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"

namespace {

using twl::configuration::Edition;

class ConfigurationToolProgram final : public twl::frame::DialogProgram {
 protected:
  std::unique_ptr<platform::ui::Dialog> CreateMainDialog() override {
    return std::make_unique<twl::configuration::ConfigurationToolDialog>(Edition::kQz, ProfileFileName());
  }
};

}  // namespace

int main(int argc, char** argv) {
  twl::configuration::RegisterTemplates(Edition::kQz);
  ConfigurationToolProgram program;
  return program.Run(argc, argv);
}
