/*
 * Turns a person's actions into messages and calls on the window tree. Most actions first ask
 * Reachable, then send mouse or command messages straight to the window or call the control's own
 * methods. Click is built from MouseMove, MouseDown and MouseUp, and PressMnemonic and PressEnter
 * end in Click when a button is meant. The keyboard functions walk the tree afresh on each call,
 * so no state is kept here; focus and capture are read from Window.
 */
#include "platform/ui/input.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui::input {
namespace {

bool Reachable(const Window& w) { return w.alive() && w.VisibleInTree() && w.EnabledInTree(); }

// Looks at the direct children of `root` only, so a default button on an inner page is not found.
// A disabled one is still returned, because PressEnter must tell it from having none.
Window* FindDefaultButton(Window& root) {
  for (Window* c : root.children()) {
    if (auto* b = As<Button>(c); b && b->is_default() && b->visible()) return b;
  }
  return nullptr;
}

// The controls a person reaches with Tab, in order: every visible, enabled
// control of the tree, pages shown inside the dialog included.
void CollectInOrder(Window& w, std::vector<Window*>& out) {
  for (Window* c : w.children()) {
    // A hidden or disabled control takes its whole subtree out of the order.
    if (!c->visible() || !c->enabled()) continue;
    // An inner dialog is a container: its controls join the order at its place, but it is not
    // itself listed.
    if (c->kind() == ControlKind::kDialog) {
      CollectInOrder(*c, out);
      continue;
    }
    out.push_back(c);
    // A tab control's pages are its children.
    if (!c->children().empty()) CollectInOrder(*c, out);
  }
}

// Returns the lower-case letter after the first single '&', or 0 if there is none. A doubled "&&"
// is skipped as a pair: in "A&&B&c" the pair at 1 and 2 is passed over and the '&' at 4 gives 'c'.
// A '&' at the very end marks nothing.
char MnemonicOf(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

}  // namespace

bool PressTab(Dialog& d, bool backwards) {
  if (!Reachable(d)) return false;
  std::vector<Window*> order;
  CollectInOrder(d, order);
  std::erase_if(order, [](Window* w) { return !w->HasStyle(style::kTabStop); });
  // With no tab stop the key counts as handled and the focus stays where it is.
  if (order.empty()) return true;
  const auto at = std::find(order.begin(), order.end(), Window::Focus());
  const int n = static_cast<int>(order.size());
  int next = backwards ? n - 1 : 0;
  // Going back adds n - 1 instead of subtracting 1, so the sum never turns negative: with n = 4
  // and the focus at 0, (0 + 3) % 4 gives 3, the last. If the focus is outside the order, `next`
  // keeps its start value, the first or last control.
  if (at != order.end()) next = (static_cast<int>(at - order.begin()) + (backwards ? n - 1 : 1)) % n;
  order[static_cast<size_t>(next)]->SetFocus();
  return true;
}

bool PressMnemonic(Dialog& d, char letter) {
  // Zero must be refused, since MnemonicOf returns 0 for text without a mark and such a control
  // would match.
  if (!Reachable(d) || letter == 0) return false;
  const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  std::vector<Window*> order;
  // The list is not cut down to tab stops here, because labels have to be found too. The first
  // match in this order wins.
  CollectInOrder(d, order);
  for (size_t i = 0; i < order.size(); ++i) {
    Window* w = order[i];
    if (MnemonicOf(w->text()) != wanted) continue;
    if (w->kind() == ControlKind::kStatic || w->kind() == ControlKind::kGroupBox) {
      for (size_t j = i + 1; j < order.size(); ++j) {
        if (order[j]->HasStyle(style::kTabStop)) {
          order[j]->SetFocus();
          return true;
        }
      }
      // A label with no tab stop after it still uses up the key.
      return true;
    }
    if (w->kind() == ControlKind::kButton) {
      w->SetFocus();
      return Click(*w);
    }
    w->SetFocus();
    return true;
  }
  return false;
}

bool MouseDown(Window& w, Point p) {
  if (!Reachable(w)) return false;
  w.Send(msg::kLButtonDown, 1, PackPoint(p));
  return true;
}

bool MouseUp(Window& w, Point p) {
  // Asks only for a live window, not a reachable one: the handler of the button press may have
  // disabled or hidden it, and the release must still arrive.
  if (!w.alive()) return false;
  // The button comes up in the window that holds the capture, if one does,
  // at the same place on the screen.
  Window* target = &w;
  Point at = p;
  if (Window* holder = Window::Capture(); holder && holder != &w && holder->TopLevel() == w.TopLevel()) {
    const Rect from = w.RectInTopLevel();
    const Rect to = holder->RectInTopLevel();
    // Both rectangles are relative to the shared top-level window, so their difference converts
    // the point. With `w` at left 100, the holder at left 40 and p.x = 5, the holder gets 5 + 100
    // - 40 = 65.
    at = {p.x + from.left - to.left, p.y + from.top - to.top};
    target = holder;
  }
  target->Send(msg::kLButtonUp, 0, PackPoint(at));
  return true;
}

bool MouseMove(Window& w, Point p) {
  if (!Reachable(w)) return false;
  w.Send(msg::kMouseMove, 0, PackPoint(p));
  return true;
}

bool DoubleClick(Window& w, Point p) {
  if (!Reachable(w)) return false;
  w.Send(msg::kLButtonDoubleClick, 1, PackPoint(p));
  if (w.alive()) w.Send(msg::kLButtonUp, 0, PackPoint(p));
  return true;
}

bool Click(Window& w) {
  if (!Reachable(w)) return false;
  const Point centre = w.ClientRect().Centre();
  MouseMove(w, centre);
  // MouseDown checks reachability again, so a control that its own move handler disables is not
  // clicked.
  if (!MouseDown(w, centre)) return false;
  MouseUp(w, centre);
  return true;
}

bool Focus(Window& w) {
  if (!Reachable(w)) return false;
  w.SetFocus();
  return true;
}

bool Type(Window& w, std::string_view text) {
  if (!Reachable(w)) return false;
  if (auto* edit = As<Edit>(&w)) {
    edit->SetFocus();
    for (char ch : text) {
      // A keystroke can set off a handler that ends the window; the remaining characters are then
      // dropped.
      if (!edit->alive()) break;
      edit->TypeChar(ch);
    }
    return true;
  }
  if (auto* combo = As<ComboBox>(&w); combo && combo->has_edit()) {
    combo->SetFocus();
    for (char ch : text) {
      if (!combo->alive()) break;
      combo->TypeChar(ch);
    }
    return true;
  }
  return false;
}

bool ReplaceText(Window& w, std::string_view text) {
  if (!Reachable(w)) return false;
  if (auto* edit = As<Edit>(&w)) {
    edit->SetFocus();
    edit->SetSelection(0, edit->text().size());
    // The backspace deletes the selection even when `text` is empty, in which case Type sends no
    // keystroke that would do it.
    if (!edit->text().empty() && !edit->read_only()) edit->TypeChar('\b');
    return Type(w, text);
  }
  if (auto* combo = As<ComboBox>(&w); combo && combo->has_edit()) {
    combo->SetFocus();
    while (!combo->text().empty() && combo->alive()) combo->TypeChar('\b');
    return Type(w, text);
  }
  return false;
}

bool DragTrackbar(Window& w, int position) {
  auto* bar = As<Trackbar>(&w);
  if (!bar || !Reachable(w)) return false;
  bar->Drag(position);
  return true;
}

bool StepTrackbar(Window& w, ScrollCode code) {
  auto* bar = As<Trackbar>(&w);
  if (!bar || !Reachable(w)) return false;
  bar->SetFocus();
  bar->Step(code);
  return true;
}

bool PickItem(Window& w, int index) {
  if (!Reachable(w)) return false;
  if (auto* combo = As<ComboBox>(&w)) {
    if (index < 0 || index >= combo->count()) return false;
    combo->SetFocus();
    combo->SetCurSel(index);
    // The parent is told after the selection is set, so its handler reads the new item. Picking
    // the item already selected notifies again.
    if (combo->parent()) {
      combo->parent()->Send(msg::kCommand, PackCommand(combo->id(), notify::kComboSelChange), HandleParam(combo->handle()));
    }
    return true;
  }
  if (auto* list = As<ListBox>(&w)) {
    if (index < 0 || index >= list->count()) return false;
    list->SetFocus();
    list->SetCurSel(index);
    // Unlike a combo box, a list box reports to its parent only if it has the notify style.
    if (list->parent() && list->HasStyle(style::kListBoxNotify)) {
      list->parent()->Send(msg::kCommand, PackCommand(list->id(), notify::kListBoxSelChange), HandleParam(list->handle()));
    }
    return true;
  }
  return false;
}

bool PickRow(Window& w, int row) {
  auto* list = As<ListView>(&w);
  if (!list || !Reachable(w) || row < 0 || row >= list->item_count()) return false;
  list->SetFocus();
  list->SetSelectedRow(row);
  return true;
}

bool PickTab(Window& w, int index) {
  auto* tab = As<TabControl>(&w);
  if (!tab || !Reachable(w) || index < 0 || index >= tab->count()) return false;
  tab->Pick(index);
  return true;
}

bool PressEnter(Dialog& d) {
  if (!Reachable(d)) return false;
  Window* focus = Window::Focus();
  // A focused push button comes before the default one, but only if it belongs to this dialog's
  // top-level window.
  if (auto* b = As<Button>(focus); b && b->is_push() && b->TopLevel() == &d) return Click(*b);
  int id = kIdOk;
  if (Window* def = FindDefaultButton(d)) {
    if (!def->EnabledInTree()) return true;  // a disabled default button does nothing
    id = def->id();
  }
  // The second parameter is 0 where a real button would pass its handle, so handlers must go by
  // the id.
  d.Send(msg::kCommand, PackCommand(id, notify::kButtonClicked), 0);
  return true;
}

bool PressEscape(Dialog& d) {
  if (!Reachable(d)) return false;
  d.Send(msg::kCommand, PackCommand(kIdCancel, notify::kButtonClicked), 0);
  return true;
}

bool SystemCommand(Dialog& d, uint32_t command) {
  // Visibility is not asked for here, unlike in Reachable.
  if (!d.alive() || !d.EnabledInTree()) return false;
  d.Send(msg::kSysCommand, command, 0);
  return true;
}

bool CloseBox(Dialog& d) { return SystemCommand(d, syscmd::kClose); }

}  // namespace platform::ui::input
