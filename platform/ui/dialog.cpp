/*
 * Turns a dialog template into a window with its controls, runs it modally or modelessly, and
 * routes its messages to virtual handlers. DoModal and Create both go through Build and then send
 * the init message. A button click reaches HandleMessage, then OnCommand, which picks a registered
 * handler or OnOK or OnCancel; those two end in EndDialog by default. For a modal dialog EndDialog
 * only sets state, and DoModal's loop notices ended_ and does the teardown.
 */
#include "platform/ui/dialog.h"

#include <cstdio>

#include "platform/ui/backend.h"
#include "platform/ui/message_queue.h"

namespace platform::ui {

// Separators are skipped because they carry id 0, which a real entry might also use. With
// duplicate ids the first entry wins. The pointer refers into entries_, so appending another entry
// can invalidate it.
const Menu::Entry* Menu::Find(uint32_t id) const {
  for (const Entry& e : entries_) {
    if (!e.separator && e.id == id) return &e;
  }
  return nullptr;
}

// template_id_ can be read from own_template_ because the class declares own_template_ first, and
// members are initialised in declaration order.
Dialog::Dialog(DialogTemplate dialog_template)
    : Window(ControlKind::kDialog, 0, 0),
      own_template_(std::move(dialog_template)),
      template_id_(own_template_->id),
      resources_(&ProgramResources()) {}

Dialog::Dialog(int template_id, const ResourceSet& resources)
    : Window(ControlKind::kDialog, 0, 0), template_id_(template_id), resources_(&resources) {}

Dialog::~Dialog() { DestroyWindow(); }

int Dialog::template_id() const { return template_id_; }

const DialogTemplate* Dialog::dialog_template() const {
  if (own_template_) return &*own_template_;
  return resources_->FindDialog(template_id_);
}

void Dialog::SetTemplate(DialogTemplate t) {
  template_id_ = t.id;
  own_template_ = std::move(t);
}

bool Dialog::Build(Window* parent) {
  // Runs before the lookup, so a template that a subclass sets here through SetTemplate is the one
  // built.
  BeforeCreate();
  const DialogTemplate* t = dialog_template();
  if (!t) return false;
  Font font = Font::DialogDefault();
  font.point_size = t->font_points;
  font.face = t->font_face;
  // Must precede the size below and AddControl, since both convert with units_. With a base of 6
  // by 13, a template of 200 by 100 units becomes 300 by 163 pixels.
  units_ = Backend().DialogBaseUnits(font);
  ModifyStyle(~0u, t->style);
  const Size size{units_.X(t->width), units_.Y(t->height)};
  Rect where = Rect::FromSize(0, 0, size.width, size.height);
  if (!parent && owner_ != WindowHandle::kNone) {
    // A dialog over an owner opens centred on it.
    if (Window* owner = FromHandle(owner_)) {
      // An owner at left 100 and 400 wide puts a 200 wide dialog at 100 + (400 - 200) / 2 = 200.
      const Rect o = owner->rect();
      where = Rect::FromSize(o.left + (o.width() - size.width) / 2, o.top + (o.height() - size.height) / 2,
                             size.width, size.height);
    }
  }
  // Shown only once it is set up (modal) or when its template says so.
  Show(false);
  if (!CreateWindow(parent, where, t->caption)) return false;
  SetFont(font);
  if (t->style & style::kSysMenu) system_menu_.emplace();
  for (const ControlTemplate& c : t->controls) AddControl(c);
  return true;
}

Window* Dialog::AddControl(const ControlTemplate& c) {
  std::unique_ptr<Window> control = MakeControl(c.kind, c.id, c.style);
  if (!control) return nullptr;
  Window* w = Adopt(std::move(control));
  w->CreateWindow(this, units_.ToPixels(c.rect), c.text);
  if (auto* picture = As<Picture>(w); picture && c.image_id != 0) {
    picture->set_image_id(c.image_id);
    // The low two bits of the style hold the picture type as a value, so they are masked and
    // compared, not tested as flags.
    picture->SetImage((c.style & 3) == style::kPictureIcon ? resources_->FindIcon(c.image_id)
                                                           : resources_->FindBitmap(c.image_id));
  }
  return w;
}

int Dialog::DoModal(Window* owner) {
  if (alive()) return -1;
  modal_ = true;
  ended_ = false;
  end_code_ = 0;
  minimized_ = false;
  Window* owner_top = owner ? owner->TopLevel() : nullptr;
  owner_ = owner_top ? owner_top->handle() : WindowHandle::kNone;
  if (!Build(nullptr)) {
    modal_ = false;
    return -1;
  }
  // Remembers whether this call does the disabling. An owner already disabled, say by an outer
  // modal dialog, is left disabled afterwards.
  const bool owner_was_enabled = owner_top && owner_top->enabled();
  if (owner_was_enabled) owner_top->Enable(false);
  std::shared_ptr<MessageQueue> queue = MessageQueue::Current();
  queue->PushModal(this);
  Send(msg::kInitDialog);
  // OnInitDialog may already have ended the dialog or destroyed its window; then it is not shown,
  // and the loop's condition holds from the start.
  if (!ended_ && alive()) Show(true);
  const MessageQueue::LoopEnd end = queue->RunUntil([this] { return ended_ || !alive(); }, true);
  if (end == MessageQueue::LoopEnd::kQuit) {
    end_code_ = -1;
  } else if (end == MessageQueue::LoopEnd::kIdleLimit) {
    std::fprintf(stderr, "twl ui: headless dialog %d had nothing to do for %u ms and was ended\n", template_id_,
                 MessageQueue::HeadlessIdleLimit());
    end_code_ = -1;
  } else if (!ended_) {
    end_code_ = -1;  // its window was destroyed under it
  }
  queue->PopModal(this);
  // The owner comes back before the dialog goes, so the focus can return to it.
  if (owner_was_enabled) {
    // Looked up again by handle, because the owner may have been destroyed while the loop ran,
    // leaving owner_top dangling.
    if (Window* o = FromHandle(owner_)) o->Enable(true);
  }
  DestroyWindow();
  modal_ = false;
  owner_ = WindowHandle::kNone;
  return end_code_;
}

bool Dialog::Create(Window* parent) {
  if (alive()) return false;
  modal_ = false;
  ended_ = false;
  owner_ = WindowHandle::kNone;
  const DialogTemplate* t = dialog_template();
  if (!t || !Build(parent)) return false;
  Send(msg::kInitDialog);
  if (alive() && t->style & style::kVisible) Show(true);
  return true;
}

// For a modal dialog this only records the result: the window stays until DoModal's loop sees
// ended_, so the calling handler can go on using its controls. A modeless window is hidden but
// still exists, so Create returns false until it is destroyed.
void Dialog::EndDialog(int code) {
  ended_ = true;
  end_code_ = code;
  if (!modal_) Show(false);
}

bool Dialog::SetItemText(int id, std::string_view text) {
  Window* w = Item(id);
  if (!w) return false;
  w->SetText(text);
  return true;
}

std::string Dialog::ItemText(int id) const {
  Window* w = Item(id);
  return w ? w->text() : std::string();
}

bool Dialog::EnableItem(int id, bool enable) {
  Window* w = Item(id);
  if (!w) return false;
  w->Enable(enable);
  return true;
}

bool Dialog::ShowItem(int id, bool show) {
  Window* w = Item(id);
  if (!w) return false;
  w->Show(show);
  return true;
}

void Dialog::SetIcon(std::shared_ptr<const Image> icon, bool big) {
  (big ? big_icon_ : small_icon_) = std::move(icon);
  Changed(Aspect::kImage);
}

Menu* Dialog::SystemMenu() { return system_menu_ ? &*system_menu_ : nullptr; }

void Dialog::OnCommandOf(int id, uint16_t code, std::function<void()> handler) {
  command_handlers_[{id, code}] = std::move(handler);
}

// Registered handlers come first, so one for a click of kIdOk replaces OnOK, and the dialog then
// stays open unless that handler ends it.
bool Dialog::OnCommand(int id, uint16_t code, WindowHandle control) {
  (void)control;
  if (auto it = command_handlers_.find({id, code}); it != command_handlers_.end()) {
    // Copied: the handler may replace itself.
    std::function<void()> handler = it->second;
    handler();
    return true;
  }
  if (code == notify::kButtonClicked && id == kIdOk) {
    OnOK();
    return true;
  }
  if (code == notify::kButtonClicked && id == kIdCancel) {
    OnCancel();
    return true;
  }
  return false;
}

bool Dialog::OnNotify(int id, NotifyHeader& header, int64_t& result) {
  (void)id, (void)header, (void)result;
  return false;
}

void Dialog::OnHScroll(ScrollCode code, int position, Window* control) { (void)code, (void)position, (void)control; }
void Dialog::OnVScroll(ScrollCode code, int position, Window* control) { (void)code, (void)position, (void)control; }
void Dialog::OnTimer(uint32_t timer_id) { (void)timer_id; }
void Dialog::OnPaint(DrawingSurface& surface) { (void)surface; }
std::optional<int64_t> Dialog::OnMessage(const Message& m) {
  (void)m;
  return std::nullopt;
}

void Dialog::OnSysCommand(uint32_t command, int64_t parameter) {
  (void)parameter;
  // The low four bits are masked off before comparing, so 0xF063 is treated as 0xF060.
  switch (command & 0xFFF0) {
    case syscmd::kClose: Send(msg::kClose); break;
    case syscmd::kMinimize:
      minimized_ = true;
      Changed(Aspect::kState);
      break;
    case syscmd::kRestore:
      minimized_ = false;
      Changed(Aspect::kState);
      break;
    default: break;
  }
}

// Goes through the command path instead of calling OnCancel, so a handler registered for a
// kIdCancel click, or an OnCommand override, also sees the close.
void Dialog::OnClose() { Send(msg::kCommand, PackCommand(kIdCancel, notify::kButtonClicked), 0); }

// Searches depth first in child order and enters only visible child dialogs, so a control on a tab
// page can take the focus. The lambda is held in a std::function because it has to call itself.
// Nothing happens when no control qualifies.
void Dialog::FocusFirstControl() {
  std::function<Window*(Window*)> first = [&](Window* w) -> Window* {
    for (Window* c : w->children()) {
      if (c->visible() && c->enabled() && c->HasStyle(style::kTabStop)) return c;
      if (c->kind() == ControlKind::kDialog && c->visible()) {
        if (Window* inner = first(c)) return inner;
      }
    }
    return nullptr;
  };
  if (Window* w = first(this)) w->SetFocus();
}

int64_t Dialog::HandleMessage(const Message& m) {
  switch (m.code) {
    case msg::kInitDialog: {
      const bool focus_default = OnInitDialog();
      if (focus_default && !parent() && alive()) FocusFirstControl();
      return focus_default ? 1 : 0;
    }
    case msg::kCommand:
      return OnCommand(CommandId(m.wparam), CommandCode(m.wparam), HandleFromParam(m.lparam)) ? 1 : 0;
    case msg::kNotify: {
      auto* header = reinterpret_cast<NotifyHeader*>(m.lparam);
      int64_t result = 0;
      if (header && OnNotify(static_cast<int>(m.wparam), *header, result)) return result;
      return 0;
    }
    case msg::kHScroll:
      OnHScroll(ScrollCodeOf(m.wparam), ScrollPositionOf(m.wparam), FromHandle(HandleFromParam(m.lparam)));
      return 0;
    case msg::kVScroll:
      OnVScroll(ScrollCodeOf(m.wparam), ScrollPositionOf(m.wparam), FromHandle(HandleFromParam(m.lparam)));
      return 0;
    case msg::kTimer: OnTimer(static_cast<uint32_t>(m.wparam)); return 0;
    case msg::kSysCommand: OnSysCommand(static_cast<uint32_t>(m.wparam), m.lparam); return 0;
    case msg::kPaint: OnPaint(*reinterpret_cast<DrawingSurface*>(m.lparam)); return 0;
    case msg::kClose: OnClose(); return 0;
    case msg::kDestroy: OnDestroy(); return 0;
    default:
      // OnMessage sees only codes that no case above took; an empty answer passes the message on
      // to Window.
      if (std::optional<int64_t> answer = OnMessage(m)) return *answer;
      return Window::HandleMessage(m);
  }
}

Size SystemIconSize() { return {32, 32}; }

}  // namespace platform::ui
