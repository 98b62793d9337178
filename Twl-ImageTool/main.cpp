// Twl-ImageTool: turns up to sixteen pictures into one binary upload file of
// registered images for the printer's image area.
#include <memory>

#include "Twl-ImageTool/image_tool_dialog.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"

namespace {

class CTwl_ImageToolApp final : public twl::frame::DialogProgram {
 protected:
  // The dialog loads and stores its own state.
  std::unique_ptr<platform::ui::Dialog> CreateMainDialog() override {
    return std::make_unique<twl::image_tool::CTwl_ImtDlgMain>();
  }
};

}  // namespace

int main(int argc, char** argv) {
  CTwl_ImageToolApp application;
  return application.Run(argc, argv);
}
