// Twl-PrintTerminal: talks to one printer of the product line by hand. Typed
// coded commands and the predefined command buttons go to the printer, every
// byte sent and received shows in the traffic log, and print files, port
// logs, images and a reset can be sent.
#include <memory>

#include "Twl-PrintTerminal/printer_link.h"
#include "Twl-PrintTerminal/terminal_dialog.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"
#include "platform/profile/program_profile.h"

namespace {

class PrintTerminalProgram final : public twl::frame::DialogProgram {
 protected:
  std::unique_ptr<platform::ui::Dialog> CreateMainDialog() override {
    return std::make_unique<twl::pt::CTwl_PtDlgMain>(
        platform::profile::ProgramProfile::ForProgram("Twl-PrintTerminal").path(), channels_);
  }

 private:
  twl::pt::ApiPrinterChannels channels_;
};

}  // namespace

int main(int argc, char** argv) {
  PrintTerminalProgram program;
  return program.Run(argc, argv);
}
