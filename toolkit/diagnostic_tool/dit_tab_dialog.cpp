/*
 * Passes the commands and horizontal scrolls of a page's controls up to the top-level window; a
 * command answered there with zero falls back to the base dialog, while a scroll has no fallback.
 */
#include "toolkit/diagnostic_tool/dit_tab_dialog.h"

#include "platform/ui/message.h"

namespace twl::dit {

namespace ui = platform::ui;

CTzl_DitTabDialog::CTzl_DitTabDialog(int template_id) : Dialog(template_id, ui::ProgramResources()) {}

bool CTzl_DitTabDialog::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  ui::Window* top = TopLevel();
  // Comparing with this keeps a page that is itself the top-level window from sending the command
  // back into this method without end.
  if (top != nullptr && top != this &&
      top->Send(ui::msg::kCommand, ui::PackCommand(id, code), ui::HandleParam(control)) != 0) {
    return true;
  }
  return Dialog::OnCommand(id, code, control);
}

void CTzl_DitTabDialog::OnHScroll(ui::ScrollCode code, int position, ui::Window* control) {
  ui::Window* top = TopLevel();
  if (top == nullptr || top == this) return;
  top->Send(ui::msg::kHScroll, ui::PackScroll(code, position),
            ui::HandleParam(control ? control->handle() : ui::WindowHandle::kNone));
}

}  // namespace twl::dit
