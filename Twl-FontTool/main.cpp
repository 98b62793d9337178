// Twl-FontTool: turns character-set pictures of up to four glyph sizes into one
// binary upload file of the primary or the secondary font.
#include <memory>

#include "Twl-FontTool/font_tool_dialog.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"

namespace {

class CTwl_FontToolApp final : public twl::frame::DialogProgram {
 protected:
  // The dialog loads and stores its own state.
  std::unique_ptr<platform::ui::Dialog> CreateMainDialog() override {
    return std::make_unique<twl::font_tool::CTwl_FntDlgMain>();
  }
};

}  // namespace

int main(int argc, char** argv) {
  CTwl_FontToolApp application;
  return application.Run(argc, argv);
}
