/*
 * Plays a person at the dialogs: it finds a control by id in the active dialog, applies an input
 * action to it, and lets the queue settle before answering. Actions go through Perform, which
 * works directly on the calling thread or, when a UiThread was given, posts to that thread's
 * queue. Queries go through Read and look the control up anew, so no window pointer is held
 * between calls.
 */
#include "platform/ui/testing/user.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/ui/backend.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"

namespace platform::ui::testing {
namespace {

// Direct children are tried before deeper levels, so with duplicate ids a control of the dialog
// itself wins over one nested in a child. With visible_only, a hidden window is skipped together
// with its whole subtree, which keeps controls on hidden tab pages out.
Window* FindIn(Window* root, int id, bool visible_only) {
  for (Window* c : root->children()) {
    if (visible_only && !c->visible()) continue;
    if (c->id() == id) return c;
  }
  for (Window* c : root->children()) {
    if (visible_only && !c->visible()) continue;
    if (Window* found = FindIn(c, id, visible_only)) return found;
  }
  return nullptr;
}

}  // namespace

User::User() { UseHeadlessUnlessAsked(); }

User::User(UiThread& thread) : thread_(&thread) {}

// Looks at the calling thread's queue, so it has to run on the thread that owns the dialogs. The
// most recently pushed modal dialog wins; without one, the list of top-level windows is searched
// from its end, first for a visible dialog and then for a hidden one.
Dialog* User::ActiveDialog() {
  auto queue = MessageQueue::CurrentIfAny();
  if (!queue) return nullptr;
  if (!queue->modal_stack().empty()) return As<Dialog>(queue->modal_stack().back());
  const auto& tops = queue->top_levels();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    if (auto* d = As<Dialog>(*it); d && d->visible()) return d;
  }
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    if (auto* d = As<Dialog>(*it)) return d;
  }
  return nullptr;
}

Window* User::Find(int id) {
  Dialog* d = ActiveDialog();
  if (!d) return nullptr;
  // Hidden controls are a second choice rather than excluded, so Exists and Visible can still
  // report on them.
  if (Window* w = FindIn(d, id, true)) return w;
  return FindIn(d, id, false);
}

bool User::Perform(std::function<Window*()> find, std::function<bool(Window&)> action) {
  if (!thread_) {
    Window* w = find();
    const bool done = w && action(*w);
    PumpUntilIdle();
    return done;
  }
  // Queued rather than called, so an action that opens a modal dialog does
  // not hold the test thread until that dialog ends.
  auto outcome = std::make_shared<std::atomic<int>>(-1);
  thread_->queue().PostCall([find = std::move(find), action = std::move(action), outcome] {
    Window* w = find();
    if (!w) {
      outcome->store(0);
      return;
    }
    // Marked before acting: the action may not return for a long time.
    outcome->store(2);
    outcome->store(action(*w) ? 1 : 0);
  });
  thread_->WaitIdle();
  const int result = outcome->load();
  // A click that opens a modal dialog leaves 2 here: the nested loop goes idle, WaitIdle returns,
  // and the click counts as a success although its action has not returned. An outcome still at -1
  // gives false.
  return result == 1 || result == 2;
}

bool User::Act(int id, std::function<bool(Window&)> action) {
  return Perform([id] { return Find(id); }, std::move(action));
}

bool User::ActOnDialog(std::function<bool(Dialog&)> action) {
  return Perform([]() -> Window* { return ActiveDialog(); },
                 [action = std::move(action)](Window& w) { return action(static_cast<Dialog&>(w)); });
}

bool User::Click(int id) { return Act(id, [](Window& w) { return input::Click(w); }); }
bool User::Focus(int id) { return Act(id, [](Window& w) { return input::Focus(w); }); }
bool User::Type(int id, std::string_view text) {
  // The text is copied because the action may run on the other thread, even after a time-out here,
  // when the caller's view may no longer be valid.
  return Act(id, [t = std::string(text)](Window& w) { return input::Type(w, t); });
}
bool User::ReplaceText(int id, std::string_view text) {
  return Act(id, [t = std::string(text)](Window& w) { return input::ReplaceText(w, t); });
}
bool User::DragTrackbar(int id, int position) {
  return Act(id, [position](Window& w) { return input::DragTrackbar(w, position); });
}
bool User::StepTrackbar(int id, ScrollCode code) {
  return Act(id, [code](Window& w) { return input::StepTrackbar(w, code); });
}
bool User::PickItem(int id, int index) {
  return Act(id, [index](Window& w) { return input::PickItem(w, index); });
}
bool User::PickItemText(int id, std::string_view text) {
  return Act(id, [t = std::string(text)](Window& w) {
    // The first item whose text matches exactly is picked, so later duplicates cannot be reached
    // this way. A window that is neither a combo box nor a list box leaves the index at -1 and the
    // call fails.
    int index = -1;
    if (auto* combo = As<ComboBox>(&w)) {
      for (int i = 0; i < combo->count() && index < 0; ++i) {
        if (combo->ItemText(i) == t) index = i;
      }
    } else if (auto* list = As<ListBox>(&w)) {
      for (int i = 0; i < list->count() && index < 0; ++i) {
        if (list->ItemText(i) == t) index = i;
      }
    }
    return index >= 0 && input::PickItem(w, index);
  });
}
bool User::PickRow(int id, int row) {
  return Act(id, [row](Window& w) { return input::PickRow(w, row); });
}
bool User::PickTab(int id, int index) {
  return Act(id, [index](Window& w) { return input::PickTab(w, index); });
}
bool User::MouseMove(int id, Point p) {
  return Act(id, [p](Window& w) { return input::MouseMove(w, p); });
}
bool User::MouseDown(int id, Point p) {
  return Act(id, [p](Window& w) { return input::MouseDown(w, p); });
}
bool User::MouseUp(int id, Point p) {
  return Act(id, [p](Window& w) { return input::MouseUp(w, p); });
}
bool User::PressEnter() { return ActOnDialog([](Dialog& d) { return input::PressEnter(d); }); }
bool User::PressTab(bool backwards) {
  return ActOnDialog([backwards](Dialog& d) { return input::PressTab(d, backwards); });
}
bool User::PressEscape() { return ActOnDialog([](Dialog& d) { return input::PressEscape(d); }); }
bool User::CloseBox() { return ActOnDialog([](Dialog& d) { return input::CloseBox(d); }); }
bool User::SystemCommand(uint32_t command) {
  return ActOnDialog([command](Dialog& d) { return input::SystemCommand(d, command); });
}

void User::PumpUntilIdle() {
  if (thread_) {
    thread_->WaitIdle();
    return;
  }
  MessageQueue::Current()->PumpUntilIdle();
}

void User::Advance(platform::FakeTickCounter& clock, uint32_t ms, uint32_t step_ms) {
  // A step of 0 means one jump over the whole time.
  if (step_ms == 0) step_ms = ms;
  uint32_t left = ms;
  while (left > 0) {
    // The last step is cut to what is left: 1000 ms in steps of 300 advances 300, 300, 300 and
    // 100. Pumping after each step lets timers come due along the way instead of all at the end.
    const uint32_t step = std::min(step_ms, left);
    clock.Advance(step);
    left -= step;
    PumpUntilIdle();
  }
}

bool User::WaitUntil(const std::function<bool()>& condition, uint32_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    // The condition is tested before the deadline, so it gets at least one try even with a
    // time-out of 0. The deadline is in real time and does not follow a fake tick counter.
    if (Read([&] { return condition(); })) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (thread_) {
      thread_->WaitIdle(20);
      // WaitIdle returns at once when the thread is already idle, so this pause keeps the loop
      // from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      // On the own thread nobody else handles messages, so waiting has to pump them or the
      // condition might never come true.
      MessageQueue::Current()->PumpOnce(true);
    }
  }
}

bool User::Exists(int id) {
  return Read([id] { return Find(id) != nullptr; });
}
std::string User::Text(int id) {
  return Read([id] {
    Window* w = Find(id);
    return w ? w->text() : std::string();
  });
}
bool User::Enabled(int id) {
  return Read([id] {
    Window* w = Find(id);
    return w && w->enabled();
  });
}
bool User::Visible(int id) {
  return Read([id] {
    Window* w = Find(id);
    return w && w->VisibleInTree();
  });
}
int User::Check(int id) {
  return Read([id] {
    auto* b = As<Button>(Find(id));
    // -1 stands for no such control or one of another kind, as in the numeric queries below.
    return b ? b->check() : -1;
  });
}
int User::Position(int id) {
  return Read([id] {
    Window* w = Find(id);
    if (auto* t = As<Trackbar>(w)) return t->position();
    if (auto* p = As<ProgressBar>(w)) return p->position();
    return -1;
  });
}
int User::Selection(int id) {
  return Read([id] {
    Window* w = Find(id);
    if (auto* c = As<ComboBox>(w)) return c->cur_sel();
    if (auto* l = As<ListBox>(w)) return l->cur_sel();
    if (auto* v = As<ListView>(w)) return v->selected_row();
    if (auto* t = As<TabControl>(w)) return t->cur_sel();
    return -1;
  });
}
int User::ItemCount(int id) {
  return Read([id] {
    Window* w = Find(id);
    if (auto* c = As<ComboBox>(w)) return c->count();
    if (auto* l = As<ListBox>(w)) return l->count();
    if (auto* v = As<ListView>(w)) return v->item_count();
    if (auto* t = As<TabControl>(w)) return t->count();
    return -1;
  });
}
std::string User::ItemText(int id, int index) {
  return Read([id, index] {
    Window* w = Find(id);
    if (auto* c = As<ComboBox>(w)) return c->ItemText(index);
    if (auto* l = As<ListBox>(w)) return l->ItemText(index);
    // A list view answers with the text of its first column.
    if (auto* v = As<ListView>(w)) return v->ItemText(index, 0);
    if (auto* t = As<TabControl>(w)) return t->Item(index) ? t->Item(index)->text : std::string();
    return std::string();
  });
}
std::string User::Caption() {
  return Read([] {
    Dialog* d = ActiveDialog();
    return d ? d->text() : std::string();
  });
}
int User::ActiveTemplateId() {
  return Read([] {
    Dialog* d = ActiveDialog();
    // 0 is the answer when no dialog is active.
    return d ? d->template_id() : 0;
  });
}

}  // namespace platform::ui::testing
