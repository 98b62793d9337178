// The retained window tree of the dialog layer. A Window is a dialog or a
// control with an id, a rectangle in pixels (relative to its parent), a text
// (code page 1252 bytes), a style, enabled and visible flags, a font and its
// own state. Windows answer messages through HandleMessage; a MessageFilter
// installed on a window (a skin, a subclass) sees every message first.
//
// Threads: a window belongs to the thread that created it (its user-interface
// thread) and every member function must be called on that thread. Other
// threads reach a window only through its handle with the free functions at
// the end of this header (SendMessage, PostMessage, CallOnWindowThread),
// which are safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/drawing.h"
#include "platform/ui/message.h"
#include "platform/ui/style.h"
#include "platform/ui/types.h"

namespace platform::ui {

class Window;
class MessageQueue;

// Sees each message of a window before the window does. Returning a value
// answers the message; nullopt lets the window handle it. The filter may call
// Window::DefaultProc to run the window's own handling in between.
class MessageFilter {
 public:
  virtual ~MessageFilter() = default;
  virtual std::optional<int64_t> Filter(Window& window, const Message& message) = 0;
};

// What changed about a window, for the display backend's mirror.
enum class Aspect { kText, kEnabled, kVisible, kRect, kFont, kState, kStyle, kImage, kFilter, kFocus };

class Window {
 public:
  Window(ControlKind kind, int id, uint32_t style);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Makes the window exist: registers a handle, joins `parent` (null for a
  // top-level window) and tells the display backend. Returns false when it
  // exists already. `parent` must belong to the calling thread.
  bool CreateWindow(Window* parent, const Rect& rect, std::string_view text);
  // Sends kDestroy to the window and then to its children, unregisters them
  // and frees the controls that the layer owns. Idempotent.
  void DestroyWindow();

  WindowHandle handle() const { return handle_; }
  bool alive() const { return handle_ != WindowHandle::kNone; }
  ControlKind kind() const { return kind_; }
  int id() const { return id_; }
  uint32_t style() const { return style_; }
  bool HasStyle(uint32_t bits) const { return (style_ & bits) == bits; }
  void ModifyStyle(uint32_t remove, uint32_t add);

  Window* parent() const { return parent_; }
  // The top-level window above this one (itself when it has no parent).
  Window* TopLevel();
  const std::vector<Window*>& children() const { return children_; }
  Window* FindChild(int id) const;       // direct children only
  Window* FindDescendant(int id) const;  // depth first, null when absent
  // Takes ownership of a child control made by the layer; it is freed with
  // this window.
  Window* Adopt(std::unique_ptr<Window> child);

  const std::string& text() const { return text_; }
  void SetText(std::string_view text);

  Rect rect() const { return rect_; }
  Rect ClientRect() const { return {0, 0, rect_.width(), rect_.height()}; }
  void Move(const Rect& rect);
  // The rectangle relative to the top-level window's client area.
  Rect RectInTopLevel() const;

  bool enabled() const { return enabled_; }
  void Enable(bool enable);
  // The window and every window above it are enabled.
  bool EnabledInTree() const;
  bool visible() const { return visible_; }
  void Show(bool show);
  bool VisibleInTree() const;

  const Font& font() const { return font_; }
  void SetFont(const Font& font);

  uint64_t user_data() const { return user_data_; }
  void SetUserData(uint64_t data) { user_data_ = data; }

  // Installs a filter (null removes it); a window with a filter paints
  // itself, so the display backend shows it as drawn rather than native.
  void SetMessageFilter(MessageFilter* filter);
  MessageFilter* message_filter() const { return filter_; }

  // Sends a message on the calling (owner) thread: the filter first, then
  // HandleMessage. Returns the answer (0 for a window that does not exist).
  int64_t Send(MessageCode code, uint64_t wparam = 0, int64_t lparam = 0);
  int64_t Send(const Message& m);
  // The window's own handling, bypassing the filter.
  int64_t DefaultProc(const Message& m);

  // Timers post kTimer with the id every `period_ms` of the tick counter
  // while the thread pumps; setting an existing id restarts it.
  void SetTimer(uint32_t timer_id, uint32_t period_ms);
  bool KillTimer(uint32_t timer_id);

  // Asks for a repaint; the layer paints when the thread is idle (headless)
  // or when the display asks (display backend).
  void Invalidate();
  // Paints now into a fresh surface and returns the recorded calls; also kept
  // as last_paint().
  const std::vector<DrawCall>& PaintNow();
  const std::vector<DrawCall>& last_paint() const { return last_paint_; }

  // Keyboard focus of the thread; moving it sends kKillFocus to the old
  // window and kSetFocus to the new one.
  void SetFocus();
  bool HasFocus() const;
  static Window* Focus();
  // Mouse capture of the thread; taking it from another window sends that
  // window kCaptureChanged.
  void SetCapture();
  static void ReleaseCapture();
  static Window* Capture();
  bool HasCapture() const;

  // Slot for the display backend's mirror of this window.
  void* backend_data = nullptr;

 protected:
  // The window's own message handling; subclasses extend it and call the
  // base for what they do not handle.
  virtual int64_t HandleMessage(const Message& m);
  // Tells the display backend that something changed and asks for a repaint.
  void Changed(Aspect aspect);
  // Sends the parent a command with this window's id and `code`.
  void NotifyParentCommand(uint16_t code);
  // Sends the parent kNotify with `header` (filled in with this window).
  int64_t NotifyParent(NotifyHeader& header);
  // Offers a notification to this window's filter first (reflection), then
  // to the parent.
  int64_t NotifyReflected(NotifyHeader& header);
  virtual void OnCreated() {}
  // The text that SetText stores; controls may reshape it.
  virtual void StoreText(std::string_view text) { text_ = std::string(text); }

  std::string text_;

 private:
  friend class MessageQueue;
  ControlKind kind_;
  int id_;
  uint32_t style_;
  WindowHandle handle_ = WindowHandle::kNone;
  Window* parent_ = nullptr;
  std::vector<Window*> children_;
  std::vector<std::unique_ptr<Window>> owned_;
  Rect rect_;
  bool enabled_ = true;
  bool visible_ = true;
  Font font_;
  uint64_t user_data_ = 0;
  MessageFilter* filter_ = nullptr;
  std::shared_ptr<MessageQueue> queue_;
  std::vector<DrawCall> last_paint_;
};

// Casts a window to a control class when its kind fits, else null.
template <typename T>
T* As(Window* w) {
  return dynamic_cast<T*>(w);
}

// --- Any thread ---------------------------------------------------------

// Sends a message to the window and waits until its thread has handled it.
// Called on the owner thread it runs at once. Returns nullopt when the window
// does not exist or ends (or its thread ends) before handling it. While it
// waits, a thread that has windows of its own keeps answering messages sent
// to them, so two user-interface threads cannot lock each other.
std::optional<int64_t> SendMessage(WindowHandle target, const Message& m);
// Runs `call` on the window's thread with the window and waits for it; the
// thread-safe way for a worker to change a dialog. nullopt when the window
// does not exist or ends first.
std::optional<int64_t> CallOnWindowThread(WindowHandle target, std::function<int64_t(Window&)> call);
// Queues a message for the window's thread; false when the window does not
// exist.
bool PostMessage(WindowHandle target, const Message& m);
bool IsWindow(WindowHandle target);
// The window for a handle when it belongs to the calling thread, else null.
Window* FromHandle(WindowHandle target);

}  // namespace platform::ui
