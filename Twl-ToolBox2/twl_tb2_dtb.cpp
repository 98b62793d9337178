#include "Twl-ToolBox2/twl_tb2_dtb.h"

#include <new>

using platform::ui::Message;
using platform::ui::Window;
using platform::ui::WindowHandle;

CTwl_Tb2TabDialog::CTwl_Tb2TabDialog(int template_id) : Dialog(template_id, platform::ui::ProgramResources()) {}

CTwl_Tb2TabDialog::~CTwl_Tb2TabDialog() = default;

bool CTwl_Tb2TabDialog::OnCommand(int id, uint16_t code, WindowHandle control) {
  Window* top = TopLevel();
  // A page without a parent window would only be talking to itself.
  if (top != nullptr && top != this) {
    if (top->Send(platform::ui::msg::kCommand, platform::ui::PackCommand(id, code), platform::ui::HandleParam(control)) != 0) {
      return true;
    }
  }
  return Dialog::OnCommand(id, code, control);
}

void CTwl_Tb2TabDialog::OnHScroll(platform::ui::ScrollCode code, int position, Window* control) {
  Window* top = TopLevel();
  if (top == nullptr || top == this) return;
  // The receiver resolves the control on this same thread, so it gets the
  // very object its own lookup of that control on the page returns.
  top->Send(platform::ui::msg::kHScroll, platform::ui::PackScroll(code, position),
            platform::ui::HandleParam(control ? control->handle() : WindowHandle::kNone));
}

extern "C" {

CTwl_Tb2TabDialog* Twl_Tb2_DtbCreateTabDlg(platform::ui::Window* parent, int template_id) {
  auto* page = new (std::nothrow) CTwl_Tb2TabDialog(template_id);
  if (page == nullptr) return nullptr;
  page->Create(parent);
  return page;
}

void Twl_Tb2_DtbDestroyTabDlg(CTwl_Tb2TabDialog* page) {
  if (page == nullptr) return;
  page->DestroyWindow();
  delete page;
}

}  // extern "C"
