// Dialogs: a template plus handlers. A Dialog builds its window and controls
// from a template written in code (or found by number in a resource set),
// runs modally (DoModal, end codes, nested loops in which every window of the
// thread keeps getting its messages and timers) or modelessly (Create; a
// template with the child style makes a child dialog such as a tab page), and
// hands each message to a virtual handler: OnInitDialog, OnOK, OnCancel,
// commands and notifications by control id, scroll messages with the sending
// control, timers, system commands, paint, close and destroy.
//
// Threads: a dialog belongs to the thread that creates its window; other
// threads reach it only through its handle (window.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/window.h"

namespace platform::ui {

// A window's system menu: the entries a program appends to it.
class Menu {
 public:
  struct Entry {
    bool separator = false;
    uint32_t id = 0;
    std::string text;
  };
  void AppendSeparator() { entries_.push_back({true, 0, {}}); }
  void AppendString(uint32_t id, std::string_view text) { entries_.push_back({false, id, std::string(text)}); }
  const std::vector<Entry>& entries() const { return entries_; }
  const Entry* Find(uint32_t id) const;

 private:
  std::vector<Entry> entries_;
};

class Dialog : public Window {
 public:
  // A dialog from a template written in code.
  explicit Dialog(DialogTemplate dialog_template);
  // A dialog from template `template_id` of `resources` (looked up when the
  // window is made; a missing template makes DoModal and Create fail).
  explicit Dialog(int template_id, const ResourceSet& resources = ProgramResources());
  // Destroys the window if it still exists (OnDestroy of a derived class no
  // longer runs then: destroy the window first).
  ~Dialog() override;

  int template_id() const;
  // The template, or null when the resource set has none of that number.
  const DialogTemplate* dialog_template() const;
  const ResourceSet& resources() const { return *resources_; }

  // Runs modally over `owner` (may be null): builds the window tree, disables
  // the owner's top-level window, runs OnInitDialog, pumps the thread's
  // messages until EndDialog, re-enables the owner and destroys the window.
  // Returns the end code; -1 when the template is missing, the dialog exists
  // already, or the loop ended by a quit message or the headless idle limit.
  int DoModal(Window* owner = nullptr);
  // Makes the window modelessly under `parent` (may be null for a top-level
  // dialog). False when the template is missing or the window exists.
  bool Create(Window* parent);
  // Ends a modal dialog with `code` once the current message is handled; a
  // modeless dialog is hidden.
  void EndDialog(int code);
  bool is_modal() const { return modal_; }
  // The window a modal dialog runs over (kNone for none or a modeless one).
  WindowHandle owner() const { return owner_; }
  bool ended() const { return ended_; }
  int end_code() const { return end_code_; }

  // Controls by id (direct children, as the system looks them up).
  Window* Item(int id) const { return FindChild(id); }
  template <typename T>
  T* ItemAs(int id) const {
    return As<T>(Item(id));
  }
  bool SetItemText(int id, std::string_view text);
  std::string ItemText(int id) const;
  bool EnableItem(int id, bool enable);
  bool ShowItem(int id, bool show);
  // Adds a control made in code (rectangle in dialog units).
  Window* AddControl(const ControlTemplate& control);

  void SetIcon(std::shared_ptr<const Image> icon, bool big);
  const std::shared_ptr<const Image>& big_icon() const { return big_icon_; }
  const std::shared_ptr<const Image>& small_icon() const { return small_icon_; }
  bool minimized() const { return minimized_; }
  // The system menu, or null when the template's style has none.
  Menu* SystemMenu();
  const DialogUnits& units() const { return units_; }
  Rect MapDialogRect(const DluRect& r) const { return units_.ToPixels(r); }

  // Tool tips: while on, a control's tip text is asked of this dialog
  // (tool_tips.h); off by default.
  void EnableToolTips(bool enable) { tool_tips_ = enable; }
  bool tool_tips_enabled() const { return tool_tips_; }

  // Registers a handler for the command of control `id` with notification
  // `code`; the default OnCommand runs it.
  void OnCommandOf(int id, uint16_t code, std::function<void()> handler);

 protected:
  // After the controls exist and before the dialog shows. Return true to let
  // the layer give the focus to the first control that takes it.
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(kIdOk); }
  virtual void OnCancel() { EndDialog(kIdCancel); }
  // A command of control `id` (sender `control`, kNone for menus and keys).
  // Returns true when handled. The default runs the registered handlers, then
  // OnOK for a click of id 1 and OnCancel for id 2.
  virtual bool OnCommand(int id, uint16_t code, WindowHandle control);
  // A notification record from control `id`; set `result` and return true to
  // answer it.
  virtual bool OnNotify(int id, NotifyHeader& header, int64_t& result);
  // Scroll messages; `control` is the trackbar or scroll bar that sent it
  // (null for the dialog's own scroll bars or a control of another thread).
  virtual void OnHScroll(ScrollCode code, int position, Window* control);
  virtual void OnVScroll(ScrollCode code, int position, Window* control);
  virtual void OnTimer(uint32_t timer_id);
  // The default closes on kClose and minimizes and restores.
  virtual void OnSysCommand(uint32_t command, int64_t parameter);
  virtual void OnPaint(DrawingSurface& surface);
  // The default sends the cancel command, as a dialog's close box does.
  virtual void OnClose();
  virtual void OnDestroy() {}
  // Every other message; return a value to answer it.
  virtual std::optional<int64_t> OnMessage(const Message& m);

  int64_t HandleMessage(const Message& m) override;
  // Replaces the template before the window is made (sheets build theirs).
  void SetTemplate(DialogTemplate t);
  // Called before the window is built, to let a subclass prepare its template.
  virtual void BeforeCreate() {}

 private:
  bool Build(Window* parent);
  void FocusFirstControl();

  std::optional<DialogTemplate> own_template_;
  int template_id_ = 0;
  const ResourceSet* resources_;
  DialogUnits units_;
  bool modal_ = false;
  WindowHandle owner_ = WindowHandle::kNone;
  bool ended_ = false;
  int end_code_ = 0;
  bool minimized_ = false;
  bool tool_tips_ = false;
  std::shared_ptr<const Image> big_icon_;
  std::shared_ptr<const Image> small_icon_;
  std::optional<Menu> system_menu_;
  std::map<std::pair<int, uint16_t>, std::function<void()>> command_handlers_;
};

// The size of icons as the system draws them (32 by 32 pixels).
Size SystemIconSize();

}  // namespace platform::ui
