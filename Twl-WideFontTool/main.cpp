// Twl-WideFontTool: turns one wide character-set picture into one binary
// upload file of the wide font.
#include <memory>

#include "Twl-WideFontTool/wide_font_tool_dialog.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"

namespace {

class CTwl_WideFontToolApp final : public twl::frame::DialogProgram {
 protected:
  // The dialog loads and stores its own state.
  std::unique_ptr<platform::ui::Dialog> CreateMainDialog() override {
    return std::make_unique<twl::wide_font_tool::CTwl_WftDlgMain>();
  }
};

}  // namespace

int main(int argc, char** argv) {
  CTwl_WideFontToolApp application;
  return application.Run(argc, argv);
}
