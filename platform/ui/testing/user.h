// Test fixture: a person in front of the dialogs. It finds controls by id in
// the dialog a person would be looking at (the innermost modal dialog of the
// user-interface thread, else its newest top-level dialog; among controls of
// the same id a visible one first, so the controls of the shown tab page win)
// and acts through the same input functions as the display backend.
//
// Made with a UiThread it acts on that thread: each action is queued there
// and the call returns once the thread is idle again, so an action that opens
// a nested modal dialog returns while that dialog waits for the next action.
// Made without one it acts on the calling thread and pumps it afterwards.
//
// Every action returns false when the control is missing, hidden, disabled or
// of the wrong kind. Waits are bounded (10 s by default, real time).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/tick.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing/ui_thread.h"

namespace platform::ui::testing {

class User {
 public:
  User();
  explicit User(UiThread& thread);

  bool Click(int id);
  bool Focus(int id);
  bool Type(int id, std::string_view text);
  bool ReplaceText(int id, std::string_view text);
  bool DragTrackbar(int id, int position);
  bool StepTrackbar(int id, ScrollCode code);
  bool PickItem(int id, int index);
  // Picks the item of a combo or list box with exactly this text.
  bool PickItemText(int id, std::string_view text);
  bool PickRow(int id, int row);
  bool PickTab(int id, int index);
  bool MouseMove(int id, Point p);
  bool MouseDown(int id, Point p);
  bool MouseUp(int id, Point p);
  bool PressEnter();
  // The Tab key (Shift+Tab when `backwards`): the focus moves to the next
  // control that takes it.
  bool PressTab(bool backwards = false);
  bool PressEscape();
  bool CloseBox();
  bool SystemCommand(uint32_t command);

  // Lets the thread handle everything pending (timers due, repaints too).
  void PumpUntilIdle();
  // Moves the replaced clock on by `ms` and pumps; with `step_ms`, in steps
  // of that size with a pump after each, so periodic timers fire each period.
  void Advance(platform::FakeTickCounter& clock, uint32_t ms, uint32_t step_ms = 0);
  // Evaluates `condition` on the user-interface thread until it holds or
  // `timeout_ms` pass; for what another thread (a worker) brings about.
  bool WaitUntil(const std::function<bool()>& condition, uint32_t timeout_ms = 10000);

  // Reading, on the user-interface thread.
  template <typename F>
  auto Read(F fn) -> decltype(fn()) {
    if (thread_) return thread_->Run(fn);
    return fn();
  }
  // The dialog a person looks at, or null (call on the user-interface thread).
  static Dialog* ActiveDialog();
  // The control of `id` in the active dialog (call on the user-interface thread).
  static Window* Find(int id);
  bool Exists(int id);
  std::string Text(int id);
  bool Enabled(int id);
  bool Visible(int id);
  int Check(int id);
  // Trackbar or progress bar position.
  int Position(int id);
  // Selected index of a combo box, list box, list view or tab control.
  int Selection(int id);
  int ItemCount(int id);
  std::string ItemText(int id, int index);
  // Caption and template of the active dialog (empty / 0 when none).
  std::string Caption();
  int ActiveTemplateId();

 private:
  bool Perform(std::function<Window*()> find, std::function<bool(Window&)> action);
  bool Act(int id, std::function<bool(Window&)> action);
  bool ActOnDialog(std::function<bool(Dialog&)> action);

  UiThread* thread_ = nullptr;
};

}  // namespace platform::ui::testing
