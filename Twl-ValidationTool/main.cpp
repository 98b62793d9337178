// Twl-ValidationTool: edits the ticket-validation settings and turns them into
// one binary upload file of ticket-validation data.
#include <memory>

#include "Twl-ValidationTool/validation_tool_dialog.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"

namespace {

class CTwl_TicketValidationApp final : public twl::frame::DialogProgram {
 protected:
  // The dialog loads and stores its own state.
  std::unique_ptr<platform::ui::Dialog> CreateMainDialog() override {
    return std::make_unique<twl::validation_tool::CTwl_VatDlgMain>();
  }
};

}  // namespace

int main(int argc, char** argv) {
  CTwl_TicketValidationApp application;
  return application.Run(argc, argv);
}
