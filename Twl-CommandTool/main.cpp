// Twl-CommandTool: keeps ten slots of coded printer commands, sends the
// current one to a printer of the product line or writes its printer bytes
// into a print file.
#include <memory>

#include "Twl-CommandTool/tool_dialog.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"
#include "platform/profile/program_profile.h"

namespace {

class CommandToolProgram final : public twl::frame::DialogProgram {
 protected:
  std::unique_ptr<platform::ui::Dialog> CreateMainDialog() override {
    return std::make_unique<twl::cot::CTwl_CotDlgMain>(
        platform::profile::ProgramProfile::ForProgram("Twl-CommandTool").path(), printers_);
  }

 private:
  twl::cot::ApiCommandToolPrinters printers_;
};

}  // namespace

int main(int argc, char** argv) {
  CommandToolProgram program;
  return program.Run(argc, argv);
}
