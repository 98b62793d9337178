/*
 * Links windows into trees, gives each a handle in a process-wide registry and passes messages to
 * them. On the owner thread a message goes through the window's filter and then to HandleMessage;
 * from another thread the handle leads to the owner's queue, which runs the call there. Setters
 * such as SetText and Move store the new value at once, but tell the backend and ask for a repaint
 * only while the window is alive. Focus, capture and timers live in the queue that CreateWindow
 * attaches, so they do nothing before it.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/ui/backend.h"
#include "platform/ui/message_queue.h"

namespace platform::ui {
namespace {

// Every live window by handle, with the queue of its thread. Other threads
// only ever read the queue from here; the window pointer is dereferenced on
// the owner thread alone.
struct Registry {
  std::mutex mu;
  // The weak pointer does not keep a thread's queue alive; once the queue is gone, lock() gives
  // null and the handle counts as naming no window.
  std::unordered_map<uint64_t, std::pair<Window*, std::weak_ptr<MessageQueue>>> windows;
  // Starts at 1 because 0 is WindowHandle::kNone, which marks a window that is not alive.
  std::atomic<uint64_t> next{1};
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every thread's queue
  return *registry;
}

std::shared_ptr<MessageQueue> QueueOf(WindowHandle h) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mu);
  auto it = r.windows.find(static_cast<uint64_t>(h));
  if (it == r.windows.end()) return nullptr;
  return it->second.second.lock();
}

}  // namespace

Window::Window(ControlKind kind, int id, uint32_t style)
    : kind_(kind), id_(id), style_(style), enabled_(!(style & style::kDisabled)), visible_(style & style::kVisible) {}

// The subclass parts are already gone here, so kDestroy sent from this call reaches
// Window::HandleMessage, not an override. A subclass that handles kDestroy needs DestroyWindow
// called earlier.
Window::~Window() { DestroyWindow(); }

bool Window::CreateWindow(Window* parent, const Rect& rect, std::string_view text) {
  if (alive()) return false;
  queue_ = MessageQueue::Current();
  rect_ = rect;
  StoreText(text);
  parent_ = parent;
  if (parent_) {
    // The parent's font is copied once; a later SetFont on the parent does not reach its children.
    font_ = parent_->font_;
    parent_->children_.push_back(this);
  } else {
    queue_->AddTopLevel(this);
  }
  Registry& r = TheRegistry();
  // From here alive() is true, so the backend and OnCreated below may send messages to the window
  // and change it.
  handle_ = static_cast<WindowHandle>(r.next.fetch_add(1));
  {
    std::lock_guard lock(r.mu);
    r.windows[static_cast<uint64_t>(handle_)] = {this, queue_};
  }
  Backend().WindowCreated(*this);
  OnCreated();
  return true;
}

void Window::DestroyWindow() {
  if (!alive()) return;
  // Sent while the handle, the parent and the children are all still in place, so the handler can
  // use them.
  Send(msg::kDestroy);
  // Children go after their parent has heard of its end, as the system does,
  // so a dialog's destroy handler still finds its controls.
  std::vector<Window*> children = children_;
  // Walks a copy because each child erases itself from children_ as it ends. The last child goes
  // first.
  for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->DestroyWindow();
  Backend().WindowDestroyed(*this);
  queue_->WindowEnded(this);
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mu);
    r.windows.erase(static_cast<uint64_t>(handle_));
  }
  handle_ = WindowHandle::kNone;
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  } else {
    queue_->RemoveTopLevel(this);
  }
  parent_ = nullptr;
  // Adopted children that were in the tree have ended above, so the DestroyWindow call in their
  // destructors returns at once.
  owned_.clear();
}

void Window::ModifyStyle(uint32_t remove, uint32_t add) {
  // Removal comes first, so a bit in both masks ends up set. Style 0110 with remove 0010 and add
  // 0001 becomes 0101. The enabled_ and visible_ flags are not touched.
  style_ = (style_ & ~remove) | add;
  if (alive()) Changed(Aspect::kStyle);
}

Window* Window::TopLevel() {
  Window* w = this;
  while (w->parent_) w = w->parent_;
  return w;
}

Window* Window::FindChild(int id) const {
  for (Window* c : children_) {
    if (c->id_ == id) return c;
  }
  return nullptr;
}

// Looks at every direct child before going deeper, so a direct child wins over a grandchild with
// the same id under an earlier sibling.
Window* Window::FindDescendant(int id) const {
  for (Window* c : children_) {
    if (c->id_ == id) return c;
  }
  for (Window* c : children_) {
    if (Window* found = c->FindDescendant(id)) return found;
  }
  return nullptr;
}

Window* Window::Adopt(std::unique_ptr<Window> child) {
  owned_.push_back(std::move(child));
  return owned_.back().get();
}

void Window::SetText(std::string_view text) {
  if (text == text_) return;
  StoreText(text);
  if (alive()) Changed(Aspect::kText);
}

void Window::Move(const Rect& rect) {
  rect_ = rect;
  if (alive()) Changed(Aspect::kRect);
}

// Adds the offsets of this window and its ancestors but not that of the top-level window, where
// the loop stops. A control at (10, 20) on a page at (5, 30) in a dialog at (100, 100) gives left
// 15 and top 50.
Rect Window::RectInTopLevel() const {
  Rect r = ClientRect();
  const Window* w = this;
  while (w->parent_) {
    r = r.Offset(w->rect_.left, w->rect_.top);
    w = w->parent_;
  }
  return r;
}

void Window::Enable(bool enable) {
  if (enable == enabled_) return;
  enabled_ = enable;
  if (!alive()) return;
  // A disabled window must not keep the keyboard; the focus is dropped before the backend and the
  // window's own handler hear of the change.
  if (!enable && HasFocus()) queue_->set_focus(nullptr);
  Changed(Aspect::kEnabled);
  Send(msg::kEnable, enable ? 1 : 0);
}

bool Window::EnabledInTree() const {
  for (const Window* w = this; w; w = w->parent_) {
    if (!w->enabled_) return false;
  }
  return true;
}

void Window::Show(bool show) {
  if (show == visible_) return;
  visible_ = show;
  if (show) style_ |= style::kVisible;
  else style_ &= ~style::kVisible;
  if (alive()) Changed(Aspect::kVisible);
}

bool Window::VisibleInTree() const {
  for (const Window* w = this; w; w = w->parent_) {
    if (!w->visible_) return false;
  }
  return true;
}

void Window::SetFont(const Font& font) {
  font_ = font;
  if (alive()) Changed(Aspect::kFont);
}

void Window::SetMessageFilter(MessageFilter* filter) {
  if (filter == filter_) return;
  filter_ = filter;
  if (alive()) Changed(Aspect::kFilter);
}

int64_t Window::Send(MessageCode code, uint64_t wparam, int64_t lparam) { return Send(Message{code, wparam, lparam}); }

int64_t Window::Send(const Message& m) {
  if (!alive()) return 0;
  if (filter_) {
    if (std::optional<int64_t> answer = filter_->Filter(*this, m)) return *answer;
    // The filter may have destroyed the window during its call, and a window that has ended must
    // not handle the message.
    if (!alive()) return 0;
  }
  return HandleMessage(m);
}

// Goes round the filter, so a filter can call this from inside Filter without being entered again
// for the same message.
int64_t Window::DefaultProc(const Message& m) { return alive() ? HandleMessage(m) : 0; }

int64_t Window::HandleMessage(const Message& m) {
  (void)m;  // plain windows answer every message with 0
  return 0;
}

void Window::SetTimer(uint32_t timer_id, uint32_t period_ms) {
  if (alive()) queue_->SetTimer(handle_, timer_id, period_ms);
}

bool Window::KillTimer(uint32_t timer_id) { return alive() && queue_->KillTimer(handle_, timer_id); }

void Window::Invalidate() {
  if (!alive()) return;
  // Headless, the queue paints when idle; a display asks when it needs it.
  if (Backend().headless()) queue_->MarkDirty(handle_);
  else Backend().Invalidated(*this);
}

// The reference returned is to last_paint_, which the next paint overwrites; copy it to compare
// two paints.
const std::vector<DrawCall>& Window::PaintNow() {
  DrawingSurface surface(ClientRect(), &Backend().metrics());
  surface.SelectFont(font_);
  Send(msg::kPaint, 0, reinterpret_cast<int64_t>(&surface));
  last_paint_ = surface.TakeCalls();
  return last_paint_;
}

void Window::SetFocus() {
  if (!alive()) return;
  Window* old = queue_->focus();
  if (old == this) return;
  // Moved before any message goes out, so a kKillFocus handler that asks for the focus already
  // sees the new window.
  queue_->set_focus(this);
  if (old) old->Send(msg::kKillFocus, static_cast<uint64_t>(handle_));
  // The old window's handler may have moved the focus elsewhere or ended this window; kSetFocus
  // would then be untrue.
  if (queue_->focus() != this) return;
  Send(msg::kSetFocus, old ? static_cast<uint64_t>(old->handle_) : 0);
  // The display puts its keyboard focus where the layer's is.
  if (queue_->focus() == this && !Backend().headless()) Backend().WindowChanged(*this, Aspect::kFocus);
}

bool Window::HasFocus() const { return alive() && queue_->focus() == this; }

Window* Window::Focus() {
  auto q = MessageQueue::CurrentIfAny();
  return q ? q->focus() : nullptr;
}

void Window::SetCapture() {
  if (!alive()) return;
  Window* old = queue_->capture();
  if (old == this) return;
  queue_->set_capture(this);
  if (old) old->Send(msg::kCaptureChanged, 0, HandleParam(handle_));
}

void Window::ReleaseCapture() {
  auto q = MessageQueue::CurrentIfAny();
  if (!q || !q->capture()) return;
  Window* old = q->capture();
  // Cleared before the message, so the handler finds no capture and may take it again.
  q->set_capture(nullptr);
  // The zero says that no window took over; SetCapture passes the taker's handle in the same
  // place.
  old->Send(msg::kCaptureChanged, 0, 0);
}

Window* Window::Capture() {
  auto q = MessageQueue::CurrentIfAny();
  return q ? q->capture() : nullptr;
}

bool Window::HasCapture() const { return alive() && queue_->capture() == this; }

void Window::Changed(Aspect aspect) {
  if (!alive()) return;
  Backend().WindowChanged(*this, aspect);
  Invalidate();
}

void Window::NotifyParentCommand(uint16_t code) {
  if (parent_) parent_->Send(msg::kCommand, PackCommand(id_, code), HandleParam(handle_));
}

int64_t Window::NotifyParent(NotifyHeader& header) {
  header.from = handle_;
  header.id = id_;
  return parent_ ? parent_->Send(msg::kNotify, static_cast<uint64_t>(id_), reinterpret_cast<int64_t>(&header)) : 0;
}

// The filter gets kReflectedNotify by a direct call, not through Send, so an unanswered one never
// reaches this window's HandleMessage; it goes on to the parent as kNotify instead.
int64_t Window::NotifyReflected(NotifyHeader& header) {
  header.from = handle_;
  header.id = id_;
  if (filter_) {
    const Message m{msg::kReflectedNotify, static_cast<uint64_t>(id_), reinterpret_cast<int64_t>(&header)};
    if (std::optional<int64_t> answer = filter_->Filter(*this, m)) return *answer;
  }
  return NotifyParent(header);
}

// --- any thread ---------------------------------------------------------

std::optional<int64_t> CallOnWindowThread(WindowHandle target, std::function<int64_t(Window&)> call) {
  std::shared_ptr<MessageQueue> q = QueueOf(target);
  if (!q) return std::nullopt;
  bool found = false;
  std::optional<int64_t> result = q->Call([&]() -> int64_t {
    // Looked up again on the owner thread, because the window may end while the call waits in the
    // queue. The found flag tells that case from a call that itself answered 0.
    Window* w = FromHandle(target);
    if (!w) return 0;
    found = true;
    return call(*w);
  });
  if (!found) return std::nullopt;
  return result;
}

std::optional<int64_t> SendMessage(WindowHandle target, const Message& m) {
  return CallOnWindowThread(target, [m](Window& w) { return w.Send(m); });
}

bool PostMessage(WindowHandle target, const Message& m) {
  std::shared_ptr<MessageQueue> q = QueueOf(target);
  return q && q->Post(target, m);
}

bool IsWindow(WindowHandle target) { return QueueOf(target) != nullptr; }

Window* FromHandle(WindowHandle target) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mu);
  auto it = r.windows.find(static_cast<uint64_t>(target));
  if (it == r.windows.end()) return nullptr;
  auto q = it->second.second.lock();
  // The raw pointer may be used on the owner thread alone, so other threads get null even for a
  // live window.
  if (!q || !q->OnOwnThread()) return nullptr;
  return it->second.first;
}

}  // namespace platform::ui
