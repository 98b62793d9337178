/*
 * Implements the standard controls: each kind keeps its own state (text, items, selection, range)
 * and reports changes through Changed so that the display can follow. Methods that stand for a
 * user's actions, such as typing, dragging or picking a tab, change that state and also tell the
 * parent; among the program's setters, a single-line edit's text and a list view's selection do so
 * too. Messages a control does not handle itself go on to Window::HandleMessage. The list view and
 * its header ask for colours while painting by passing a custom draw record through
 * NotifyReflected and reading the answer back from it. MakeControl builds a control object from
 * its kind.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cctype>

namespace platform::ui {
namespace {

// Compares byte by byte and returns -1, 0 or 1; when one text is the start of the other the
// shorter comes first, so "Ab" against "abc" is -1. The casts matter because tolower is undefined
// for a negative char.
int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The length test keeps a text shorter than the prefix from matching. An empty prefix matches any
// text.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareIgnoringCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Where a new text goes in a list: at the end, or in order ignoring case.
int InsertPosition(const std::vector<ListItem>& items, std::string_view text, bool sorted) {
  if (!sorted) return static_cast<int>(items.size());
  // upper_bound places a text after its equals: "beta" added to {"alpha", "Beta"} goes to 2. The
  // binary search relies on the items being in this order already; the InsertString methods place
  // by index and pay no heed to it.
  auto it = std::upper_bound(items.begin(), items.end(), text, [](std::string_view t, const ListItem& item) {
    return CompareIgnoringCase(t, item.text) < 0;
  });
  return static_cast<int>(it - items.begin());
}

// Makes -1, which stands for no item, out of range for any size, so callers can pass a selection
// straight in.
bool InRange(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

}  // namespace

// The switch has no default, so a compiler can warn when a new kind lacks a name. The "?" is for
// values outside the enumeration.
const char* ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kDialog: return "dialog";
    case ControlKind::kStatic: return "static";
    case ControlKind::kPicture: return "picture";
    case ControlKind::kGroupBox: return "group box";
    case ControlKind::kButton: return "button";
    case ControlKind::kEdit: return "edit";
    case ControlKind::kComboBox: return "combo box";
    case ControlKind::kListBox: return "list box";
    case ControlKind::kListView: return "list view";
    case ControlKind::kHeader: return "header";
    case ControlKind::kTrackbar: return "trackbar";
    case ControlKind::kProgressBar: return "progress bar";
    case ControlKind::kTabControl: return "tab control";
  }
  return "?";
}

// --- static text, picture ----------------------------------------------

int64_t StaticText::HandleMessage(const Message& m) {
  // The click counts at button-up, with no record of an earlier press, unlike Button.
  if (m.code == msg::kLButtonUp && HasStyle(style::kTextNotify)) {
    NotifyParentCommand(notify::kStaticClicked);
    return 0;
  }
  return Window::HandleMessage(m);
}

void Picture::SetImage(std::shared_ptr<const Image> image) {
  image_ = std::move(image);
  Changed(Aspect::kImage);
}

// Draws the image at its own size. When it is larger than the client area the centred offset is
// negative: 140 wide in 100 gives -20, an equal overhang on both sides. Without an image the base
// class paints.
int64_t Picture::HandleMessage(const Message& m) {
  if (m.code == msg::kPaint && image_) {
    auto* s = reinterpret_cast<DrawingSurface*>(m.lparam);
    Rect target = Rect::FromSize(0, 0, image_->width, image_->height);
    if (HasStyle(style::kCentreImage)) {
      const Rect c = ClientRect();
      target = target.Offset((c.width() - image_->width) / 2, (c.height() - image_->height) / 2);
    }
    s->DrawImage(target, image_);
    return 0;
  }
  return Window::HandleMessage(m);
}

// --- buttons ------------------------------------------------------------

void Button::SetCheck(int state) {
  if (state == check_) return;
  check_ = state;
  Changed(Aspect::kState);
}

// Updates the check state before the command goes out, so the parent's handler reads the new
// state. For an automatic check box any nonzero state turns to 0.
void Button::Clicked() {
  if (button_type() == style::kAutoCheckBox) SetCheck(check_ ? 0 : 1);
  if (button_type() == style::kAutoRadioButton && parent()) {
    // The group runs from the nearest sibling with the group style up to the
    // next one.
    const auto& siblings = parent()->children();
    // The backward walk stops at once when this button itself has the group style, and at the
    // first child when none has. With children A (group), B, C (group), D, a click on B starts at
    // A, clears A, checks B and stops at C.
    auto self = std::find(siblings.begin(), siblings.end(), this);
    auto first = self;
    while (first != siblings.begin() && !(*first)->HasStyle(style::kGroup)) --first;
    for (auto it = first; it != siblings.end(); ++it) {
      // The first sibling is exempt because it normally bears the group style that opens this very
      // group.
      if (it != first && (*it)->HasStyle(style::kGroup)) break;
      // The group may hold other controls; the cast and is_radio leave them as they are.
      if (auto* radio = dynamic_cast<Button*>(*it); radio && radio->is_radio()) radio->SetCheck(radio == this ? 1 : 0);
    }
  }
  NotifyParentCommand(notify::kButtonClicked);
}

// A click is a press followed by a release inside the button. The capture brings the release here
// even when the pointer has left, and pressed_ remembers that the press began here.
int64_t Button::HandleMessage(const Message& m) {
  switch (m.code) {
    case msg::kLButtonDown:
    // The second press of a quick pair arrives as a double click; handled as a press, it lets both
    // clicks count.
    case msg::kLButtonDoubleClick:
      SetFocus();
      pressed_ = true;
      SetCapture();
      Invalidate();
      return 0;
    case msg::kLButtonUp: {
      if (!pressed_) return 0;
      pressed_ = false;
      const bool inside = ClientRect().Contains(UnpackPoint(m.lparam));
      if (HasCapture()) ReleaseCapture();
      Invalidate();
      // Comes last because the parent's handler may do anything, even end this button; no member
      // is touched afterwards.
      if (inside) Clicked();
      return 0;
    }
    // Losing the capture cancels the press, so a later button-up does not click.
    case msg::kCaptureChanged:
      pressed_ = false;
      return 0;
    default:
      return Window::HandleMessage(m);
  }
}

// --- edit ---------------------------------------------------------------

Edit::Edit(int id, uint32_t style) : Window(ControlKind::kEdit, id, style) {}

// Read-only is kept as a style bit: the first argument names the bits to remove, the second those
// to add.
void Edit::SetReadOnly(bool read_only) { ModifyStyle(read_only ? 0 : style::kEditReadOnly, read_only ? style::kEditReadOnly : 0); }

// Zero asks for the largest limit. The limit binds TypeChar and UserSetText; text set by the
// program through StoreText or ReplaceSelection is not cut.
void Edit::SetLimitText(size_t limit) { limit_ = limit == 0 ? 0x7FFFFFFE : limit; }

// Accepts the ends in either order and past the text: with 5 characters, (9, 2) is clamped to (5,
// 2) and swapped to 2..5. As size_t is unsigned, -1 as the end means the end of the text.
void Edit::SetSelection(size_t start, size_t end) {
  sel_start_ = std::min(start, text_.size());
  sel_end_ = std::min(end, text_.size());
  if (sel_start_ > sel_end_) std::swap(sel_start_, sel_end_);
  Changed(Aspect::kState);
}

void Edit::ReplaceSelection(std::string_view text) {
  std::string next = text_;
  next.replace(sel_start_, sel_end_ - sel_start_, text);
  // Worked out before SetText, since storing the text may move sel_start_. It is clamped
  // afterwards because a handler may have set another text meanwhile.
  const size_t caret = sel_start_ + text.size();
  SetText(next);
  sel_start_ = sel_end_ = std::min(caret, text_.size());
  Changed(Aspect::kState);
}

// Keeps the selection and the scroll position as far as the new text still reaches, instead of
// resetting them.
void Edit::StoreText(std::string_view text) {
  const bool changed = text != text_;
  // The copy is complete before text_ changes, so a view into text_ itself may be passed.
  text_ = std::string(text);
  sel_start_ = std::min(sel_start_, text_.size());
  sel_end_ = std::min(sel_end_, text_.size());
  first_visible_line_ = std::min(first_visible_line_, std::max(0, LineCount() - 1));
  // A single-line edit reports a program's change as a change too, as the
  // system's edits do; only a real change, so a handler that writes the same
  // text back does not call itself without end.
  if (changed && alive() && !multi_line()) NotifyParentCommand(notify::kEditChange);
}

// Lines are counted by '\n': an empty text has one line, and a text that ends in a line break has
// an empty last line.
int Edit::LineCount() const { return 1 + static_cast<int>(std::count(text_.begin(), text_.end(), '\n')); }

long Edit::LineIndex(int line) const {
  if (line < 0) return -1;
  size_t pos = 0;
  for (int i = 0; i < line; ++i) {
    const size_t nl = text_.find('\n', pos);
    if (nl == std::string::npos) return -1;
    pos = nl + 1;
  }
  return static_cast<long>(pos);
}

int Edit::LineFromChar(size_t offset) const {
  offset = std::min(offset, text_.size());
  return static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<long>(offset), '\n'));
}

// Never less than 1, so ScrollCaret has a line to show even in a very low control.
int Edit::VisibleLineCount() const {
  if (!multi_line()) return 1;
  return std::max(1, (rect().height() - 4) / FixedTextMetrics::LineHeight(font()));
}

void Edit::ScrollCaret() {
  const int line = LineFromChar(sel_end_);
  const int visible = VisibleLineCount();
  if (line < first_visible_line_) first_visible_line_ = line;
  else if (line >= first_visible_line_ + visible) first_visible_line_ = line - visible + 1;
  Changed(Aspect::kState);
}

// The last line may be scrolled up to the top, but no further.
void Edit::LineScroll(int lines) {
  first_visible_line_ = std::clamp(first_visible_line_ + lines, 0, std::max(0, LineCount() - 1));
  Changed(Aspect::kState);
}

// Turns each key into one replacement of the selection. It writes text_ directly instead of going
// through StoreText, which would report a single-line edit's change a second time.
void Edit::TypeChar(char ch) {
  if (read_only()) return;
  std::string insert;
  if (ch == '\b') {
    if (sel_start_ == sel_end_) {
      if (sel_start_ == 0) return;
      // Backspace with nothing selected stretches the selection one character to the left, and the
      // common replacement below erases it.
      sel_start_ -= 1;
    }
  } else if (ch == '\r' || ch == '\n') {
    if (!multi_line()) return;
    // A line break takes two characters of the limit.
    insert = "\r\n";
  } else {
    insert.push_back(ch);
  }
  // The selected characters are replaced, so they do not count: 10 characters with 3 selected and
  // 1 typed make 8.
  const size_t length_after = text_.size() - (sel_end_ - sel_start_) + insert.size();
  // Erasing passes even when the text is over the limit, as it can be after the program has set a
  // long one.
  if (!insert.empty() && length_after > limit_) {
    NotifyParentCommand(notify::kEditMaxText);
    return;
  }
  std::string next = text_;
  next.replace(sel_start_, sel_end_ - sel_start_, insert);
  const size_t caret = sel_start_ + insert.size();
  text_ = std::move(next);
  sel_start_ = sel_end_ = caret;
  Changed(Aspect::kText);
  // Sent once text and caret are final, so the handler reads the finished state.
  NotifyParentCommand(notify::kEditChange);
}

// Replaces the whole text on the user's behalf. A text that is too long is cut to the limit, where
// TypeChar would refuse the character; the handler of kEditMaxText still sees the old text.
void Edit::UserSetText(std::string_view text) {
  if (read_only() || text == text_) return;
  if (text.size() > limit_) {
    text = text.substr(0, limit_);
    NotifyParentCommand(notify::kEditMaxText);
  }
  text_ = std::string(text);
  sel_start_ = sel_end_ = text_.size();
  Changed(Aspect::kText);
  NotifyParentCommand(notify::kEditChange);
}

int64_t Edit::HandleMessage(const Message& m) {
  switch (m.code) {
    case msg::kSetFocus: NotifyParentCommand(notify::kEditSetFocus); return 0;
    case msg::kKillFocus: NotifyParentCommand(notify::kEditKillFocus); return 0;
    // A click brings the focus and leaves the selection where it was.
    case msg::kLButtonDown: SetFocus(); return 0;
    default: return Window::HandleMessage(m);
  }
}

// --- combo box, list box ------------------------------------------------

int ComboBox::AddString(std::string_view text) {
  const int at = InsertPosition(items_, text, sorted());
  items_.insert(items_.begin() + at, ListItem{std::string(text), 0});
  // Keeps the same item selected as it moves down: selection 2 becomes 3 after an insertion at 1.
  // Without a selection, sel_ is -1 and stays so.
  if (sel_ >= at) ++sel_;
  Changed(Aspect::kState);
  return at;
}

// An index outside the list, -1 included, appends. The sorted style is not consulted.
int ComboBox::InsertString(int index, std::string_view text) {
  if (index < 0 || index > count()) index = count();
  items_.insert(items_.begin() + index, ListItem{std::string(text), 0});
  if (sel_ >= index) ++sel_;
  Changed(Aspect::kState);
  return index;
}

// Deleting the selected item leaves no selection, but text_ keeps what it showed; ResetContent
// clears both.
bool ComboBox::DeleteString(int index) {
  if (!InRange(index, items_.size())) return false;
  items_.erase(items_.begin() + index);
  if (sel_ == index) sel_ = -1;
  else if (sel_ > index) --sel_;
  Changed(Aspect::kState);
  return true;
}

void ComboBox::ResetContent() {
  items_.clear();
  sel_ = -1;
  text_.clear();
  Changed(Aspect::kState);
}

std::string ComboBox::ItemText(int index) const { return InRange(index, items_.size()) ? items_[index].text : std::string(); }

bool ComboBox::SetItemData(int index, uint64_t data) {
  if (!InRange(index, items_.size())) return false;
  items_[index].data = data;
  return true;
}

uint64_t ComboBox::ItemData(int index) const { return InRange(index, items_.size()) ? items_[index].data : 0; }

// A bad index is the way to clear the selection. Text in an editable combo box survives that,
// since the user may have typed it. The parent is not notified.
int ComboBox::SetCurSel(int index) {
  if (!InRange(index, items_.size())) {
    sel_ = -1;
    if (!has_edit()) text_.clear();
    Changed(Aspect::kState);
    return -1;
  }
  sel_ = index;
  text_ = items_[index].text;
  Changed(Aspect::kState);
  return index;
}

// Searches from the item after `start`, wraps round and tests `start` last: with 4 items and start
// 1 the order is 2, 3, 0, 1. A negative start begins at 0. With no items the loop does not run, so
// there is no division by zero.
int ComboBox::FindStringExact(int start, std::string_view text) const {
  const int n = count();
  for (int k = 1; k <= n; ++k) {
    const int i = (start < 0 ? k - 1 : (start + k) % n);
    if (CompareIgnoringCase(items_[i].text, text) == 0) return i;
  }
  return -1;
}

// Searches in the order of FindStringExact but matches a beginning. Without a match the selection
// stays as it was.
int ComboBox::SelectString(int start, std::string_view text) {
  const int n = count();
  for (int k = 1; k <= n; ++k) {
    const int i = (start < 0 ? k - 1 : (start + k) % n);
    if (StartsWithIgnoringCase(items_[i].text, text)) return SetCurSel(i);
  }
  return -1;
}

// Types at the end of the text, as there is no caret here. A limit of 0 means none, and a
// character over the limit is dropped without notice. The list selection does not follow the typed
// text.
void ComboBox::TypeChar(char ch) {
  if (!has_edit()) return;
  if (ch == '\b') {
    if (text_.empty()) return;
    text_.pop_back();
  } else {
    if (edit_limit_ != 0 && text_.size() >= edit_limit_) return;
    text_.push_back(ch);
  }
  Changed(Aspect::kText);
  NotifyParentCommand(notify::kComboEditChange);
}

void ComboBox::UserSetText(std::string_view text) {
  if (!has_edit() || text == text_) return;
  if (edit_limit_ != 0 && text.size() > edit_limit_) text = text.substr(0, edit_limit_);
  text_ = std::string(text);
  Changed(Aspect::kText);
  NotifyParentCommand(notify::kComboEditChange);
}

int64_t ComboBox::HandleMessage(const Message& m) {
  switch (m.code) {
    case msg::kSetFocus: NotifyParentCommand(notify::kComboSetFocus); return 0;
    case msg::kKillFocus: NotifyParentCommand(notify::kComboKillFocus); return 0;
    case msg::kLButtonDown: SetFocus(); return 0;
    default: return Window::HandleMessage(m);
  }
}

int ListBox::AddString(std::string_view text) {
  const int at = InsertPosition(items_, text, sorted());
  items_.insert(items_.begin() + at, ListItem{std::string(text), 0});
  // Follows the selected item down, as in the combo box.
  if (sel_ >= at) ++sel_;
  Changed(Aspect::kState);
  return at;
}

int ListBox::InsertString(int index, std::string_view text) {
  if (index < 0 || index > count()) index = count();
  items_.insert(items_.begin() + index, ListItem{std::string(text), 0});
  if (sel_ >= index) ++sel_;
  Changed(Aspect::kState);
  return index;
}

bool ListBox::DeleteString(int index) {
  if (!InRange(index, items_.size())) return false;
  items_.erase(items_.begin() + index);
  if (sel_ == index) sel_ = -1;
  else if (sel_ > index) --sel_;
  Changed(Aspect::kState);
  return true;
}

void ListBox::ResetContent() {
  items_.clear();
  sel_ = -1;
  top_index_ = 0;
  Changed(Aspect::kState);
}

std::string ListBox::ItemText(int index) const { return InRange(index, items_.size()) ? items_[index].text : std::string(); }

bool ListBox::SetItemData(int index, uint64_t data) {
  if (!InRange(index, items_.size())) return false;
  items_[index].data = data;
  return true;
}

uint64_t ListBox::ItemData(int index) const { return InRange(index, items_.size()) ? items_[index].data : 0; }

// Returns the selection now in force, -1 after a bad index; the parent is not notified.
int ListBox::SetCurSel(int index) {
  sel_ = InRange(index, items_.size()) ? index : -1;
  Changed(Aspect::kState);
  return sel_;
}

// The inner max keeps the clamp's bounds in order for an empty list, where count() - 1 is -1.
void ListBox::SetTopIndex(int index) {
  top_index_ = std::clamp(index, 0, std::max(0, count() - 1));
  Changed(Aspect::kState);
}

// --- list view and header -----------------------------------------------

void ListView::OnCreated() {
  if (HasStyle(style::kListNoColumnHeader)) return;
  auto header = std::make_unique<Header>(this);
  // A borrowed pointer, taken before the move empties the local one; Adopt takes over ownership.
  // Lists without a header have none, so its users test header_ first.
  header_ = header.get();
  Adopt(std::move(header));
  header_->CreateWindow(this, {0, 0, rect().width(), Header::kHeight}, "");
}

int ListView::InsertColumn(int index, const ListColumn& column) {
  if (index < 0 || index > static_cast<int>(columns_.size())) index = static_cast<int>(columns_.size());
  columns_.insert(columns_.begin() + index, column);
  for (Row& r : rows_) {
    // Rows may hold fewer texts than there are columns. A gap is needed only where texts lie at or
    // beyond the new column: inserting at 1 turns {"a", "b"} into {"a", "", "b"}, while inserting
    // at 2 leaves the row alone and ItemText reads the missing cell as empty.
    if (r.texts.size() > static_cast<size_t>(index)) r.texts.insert(r.texts.begin() + index, std::string());
  }
  Changed(Aspect::kState);
  // The header is a window of its own, so the list's change does not repaint it by itself.
  if (header_) header_->Invalidate();
  return index;
}

int ListView::InsertItem(int index, std::string_view text) {
  if (index < 0 || index > item_count()) index = item_count();
  Row row;
  // At least one text, so that texts[0] exists even before the first column does.
  row.texts.resize(std::max<size_t>(1, columns_.size()));
  row.texts[0] = std::string(text);
  rows_.insert(rows_.begin() + index, std::move(row));
  if (selected_ >= index) ++selected_;
  if (redraw_) Changed(Aspect::kState);
  return index;
}

// Grows the row as needed, even past the last column; Paint shows such a text once a column
// reaches it.
bool ListView::SetItemText(int row, int column, std::string_view text) {
  if (!InRange(row, rows_.size()) || column < 0) return false;
  auto& texts = rows_[row].texts;
  if (texts.size() <= static_cast<size_t>(column)) texts.resize(column + 1);
  texts[column] = std::string(text);
  if (redraw_) Changed(Aspect::kState);
  return true;
}

std::string ListView::ItemText(int row, int column) const {
  if (!InRange(row, rows_.size()) || column < 0) return {};
  const auto& texts = rows_[row].texts;
  return static_cast<size_t>(column) < texts.size() ? texts[column] : std::string();
}

bool ListView::SetItemData(int row, uint64_t data) {
  if (!InRange(row, rows_.size())) return false;
  rows_[row].data = data;
  // The data goes to custom draw handlers, which may choose colours by it, so a change can alter
  // the picture.
  if (redraw_) Changed(Aspect::kState);
  return true;
}

uint64_t ListView::ItemData(int row) const { return InRange(row, rows_.size()) ? rows_[row].data : 0; }

// Deleting the selected row clears the selection without a notification. The top row is clamped
// because the list may now end above it.
bool ListView::DeleteItem(int row) {
  if (!InRange(row, rows_.size())) return false;
  rows_.erase(rows_.begin() + row);
  if (selected_ == row) selected_ = -1;
  else if (selected_ > row) --selected_;
  top_index_ = std::clamp(top_index_, 0, std::max(0, item_count() - 1));
  if (redraw_) Changed(Aspect::kState);
  return true;
}

void ListView::DeleteAllItems() {
  rows_.clear();
  selected_ = -1;
  top_index_ = 0;
  if (redraw_) Changed(Aspect::kState);
}

// Notifies at every call, from the program or a click, even when the row stays the same. A handler
// that selects a row in turn is therefore called again.
void ListView::SetSelectedRow(int row) {
  selected_ = InRange(row, rows_.size()) ? row : -1;
  Changed(Aspect::kState);
  NotifyHeader h;
  h.code = nm::kListItemChanged;
  NotifyParent(h);
}

// Takes off the header's height when there is one; the result is at least 1, which EnsureVisible
// relies on.
int ListView::VisibleRowCount() const {
  const int header = header_ ? Header::kHeight : 0;
  return std::max(1, (rect().height() - header - 4) / row_height());
}

bool ListView::EnsureVisible(int row) {
  if (!InRange(row, rows_.size())) return false;
  const int visible = VisibleRowCount();
  if (row < top_index_) top_index_ = row;
  else if (row >= top_index_ + visible) top_index_ = row - visible + 1;
  if (redraw_) Changed(Aspect::kState);
  return true;
}

// While off, changes to items and rows are stored without a Changed for each; turning it on again
// reports them all with one.
void ListView::SetRedraw(bool on) {
  redraw_ = on;
  if (on) Changed(Aspect::kState);
}

// Finds a cell's colours by asking the questions Paint asks, with a scratch surface to take any
// drawing. The handler reaches the record through its header, and what it writes there carries
// over from one stage to the next.
std::pair<Color, Color> ListView::RowColors(int row, int column) {
  DrawingSurface scratch(ClientRect());
  CustomDrawRecord r;
  r.header.code = nm::kCustomDraw;
  r.surface = &scratch;
  r.stage = custom_draw::kPrePaint;
  const int64_t whole = NotifyReflected(r.header);
  // When the handler wants no item stage, or there is no such row, the colours as they stand after
  // the first stage are the answer.
  if (!(whole & custom_draw::kNotifyItemDraw) || !InRange(row, rows_.size())) return {r.text_color, r.background};
  r.header.code = nm::kCustomDraw;
  r.stage = custom_draw::kItemPrePaint;
  r.item = row;
  r.item_data = rows_[row].data;
  const int64_t item = NotifyReflected(r.header);
  if (item & custom_draw::kNotifySubItemDraw) {
    r.header.code = nm::kCustomDraw;
    r.stage = custom_draw::kSubItemPrePaint;
    r.sub_item = column;
    NotifyReflected(r.header);
  }
  return {r.text_color, r.background};
}

// Goes through the custom draw stages from the whole list to the row to the cell. Each answer
// decides whether the next finer stage, or a notification after painting, is sent at all; rows are
// drawn with the record's colours in any case.
void ListView::Paint(DrawingSurface& s) {
  CustomDrawRecord r;
  r.header.code = nm::kCustomDraw;
  r.surface = &s;
  r.rect = ClientRect();
  r.stage = custom_draw::kPrePaint;
  const int64_t whole = NotifyReflected(r.header);
  const int top = header_ ? Header::kHeight : 0;
  const int visible = VisibleRowCount();
  for (int i = top_index_; i < item_count() && i < top_index_ + visible; ++i) {
    const Rect row_rect = Rect::FromSize(0, top + (i - top_index_) * row_height(), rect().width(), row_height());
    // A fresh record for each row keeps one row's colours out of the next. Within a row the record
    // is shared, so colours set for one cell hold for the following cells until a handler changes
    // them.
    r = CustomDrawRecord{};
    r.surface = &s;
    r.rect = row_rect;
    r.item = i;
    r.item_data = rows_[i].data;
    int64_t item_answer = 0;
    if (whole & custom_draw::kNotifyItemDraw) {
      r.header.code = nm::kCustomDraw;
      r.stage = custom_draw::kItemPrePaint;
      item_answer = NotifyReflected(r.header);
    }
    int x = 0;
    // Without columns the row is still drawn, as a single cell over the full width.
    for (size_t c = 0; c < std::max<size_t>(1, columns_.size()); ++c) {
      const int width = c < columns_.size() ? columns_[c].width : rect().width();
      const Rect cell = Rect::FromSize(x, row_rect.top, width, row_rect.height());
      if (item_answer & custom_draw::kNotifySubItemDraw) {
        r.header.code = nm::kCustomDraw;
        r.stage = custom_draw::kSubItemPrePaint;
        r.sub_item = static_cast<int>(c);
        r.rect = cell;
        NotifyReflected(r.header);
      }
      s.FillRect(cell, Brush::Solid(r.background));
      s.SetTextColor(r.text_color);
      s.SetBackgroundMode(BackgroundMode::kTransparent);
      Rect text_rect = cell.Deflated(2);
      const uint32_t align = c < columns_.size() && columns_[c].format == 1   ? text_format::kRight
                             : c < columns_.size() && columns_[c].format == 2 ? text_format::kCentre
                                                                              : text_format::kLeft;
      s.DrawText(ItemText(i, static_cast<int>(c)), text_rect, align | text_format::kSingleLine | text_format::kVCentre);
      x += width;
    }
    if (item_answer & custom_draw::kNotifyPostPaint) {
      r.header.code = nm::kCustomDraw;
      r.stage = custom_draw::kItemPostPaint;
      // The cell stage may have narrowed the rectangle to the last cell, so the row's own is put
      // back.
      r.rect = row_rect;
      NotifyReflected(r.header);
    }
  }
  if (whole & custom_draw::kNotifyPostPaint) {
    CustomDrawRecord post;
    post.header.code = nm::kCustomDraw;
    post.surface = &s;
    post.rect = ClientRect();
    post.stage = custom_draw::kPostPaint;
    NotifyReflected(post.header);
  }
}

int64_t ListView::HandleMessage(const Message& m) {
  switch (m.code) {
    case msg::kPaint:
      Paint(*reinterpret_cast<DrawingSurface*>(m.lparam));
      return 0;
    case msg::kLButtonDown: {
      SetFocus();
      const Point p = UnpackPoint(m.lparam);
      const int top = header_ ? Header::kHeight : 0;
      // Clicks on the header's strip choose no row. With rows 16 high, no header and top row 3, y
      // = 40 gives 3 + 40 / 16 = 5. A click below the last row keeps the selection.
      if (p.y >= top) {
        const int row = top_index_ + (p.y - top) / row_height();
        if (InRange(row, rows_.size())) SetSelectedRow(row);
      }
      return 0;
    }
    default:
      return Window::HandleMessage(m);
  }
}

namespace {
// The face of a header nobody draws.
constexpr Color kHeaderFace = Rgb(240, 240, 240);
}  // namespace

// Returns only the answer's flags: colours written into this record are dropped, and AskColumn
// starts again from the header face.
int64_t Header::AskPrePaint(DrawingSurface& s) {
  CustomDrawRecord r;
  r.header.code = nm::kCustomDraw;
  r.surface = &s;
  r.rect = ClientRect();
  r.stage = custom_draw::kPrePaint;
  r.background = kHeaderFace;
  return NotifyReflected(r.header);
}

// Serves both painting and ColumnColors, so the two agree on a column's colours. Without the item
// flag it sends nothing and returns the defaults.
CustomDrawRecord Header::AskColumn(DrawingSurface& s, int64_t pre_paint, int column, const Rect& cell) {
  CustomDrawRecord item;
  item.surface = &s;
  item.rect = cell;
  item.item = column;
  item.background = kHeaderFace;
  if (pre_paint & custom_draw::kNotifyItemDraw) {
    item.header.code = nm::kCustomDraw;
    item.stage = custom_draw::kItemPrePaint;
    NotifyReflected(item.header);
  }
  return item;
}

// nullopt says that no handler draws the header by item, as distinct from a handler that keeps the
// default colours. The cell has no size because nothing is shown.
std::optional<std::pair<Color, Color>> Header::ColumnColors(int column) {
  DrawingSurface scratch(ClientRect());
  const int64_t pre_paint = AskPrePaint(scratch);
  if (!(pre_paint & custom_draw::kNotifyItemDraw)) return std::nullopt;
  const CustomDrawRecord item = AskColumn(scratch, pre_paint, column, Rect::FromSize(0, 0, 0, kHeight));
  return std::pair{item.text_color, item.background};
}

int64_t Header::HandleMessage(const Message& m) {
  if (m.code != msg::kPaint) return Window::HandleMessage(m);
  auto& s = *reinterpret_cast<DrawingSurface*>(m.lparam);
  const int64_t pre_paint = AskPrePaint(s);
  int x = 0;
  // Widths and headings come from the list at each paint; the header keeps none, which is why
  // InsertColumn must invalidate it.
  const auto& columns = list_->columns();
  for (size_t c = 0; c < columns.size(); ++c) {
    const Rect cell = Rect::FromSize(x, 0, columns[c].width, kHeight);
    const CustomDrawRecord item = AskColumn(s, pre_paint, static_cast<int>(c), cell);
    s.FillRect(cell, Brush::Solid(item.background));
    s.SetTextColor(item.text_color);
    s.SetBackgroundMode(BackgroundMode::kTransparent);
    Rect text_rect = cell.Deflated(2);
    s.DrawText(columns[c].heading, text_rect, text_format::kSingleLine | text_format::kVCentre);
    x += columns[c].width;
  }
  return 0;
}

// --- trackbar, progress bar -----------------------------------------------

void Trackbar::SetRange(int min, int max) {
  min_ = min;
  // Keeps the bounds in order, as std::clamp requires: SetRange(10, 3) gives the range 10..10 and
  // moves the position to 10.
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
  Changed(Aspect::kState);
}

void Trackbar::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  Changed(Aspect::kState);
}

// Hands the parent the same scroll message a scroll bar would, with this control's handle to tell
// several trackbars apart. Without a parent it does nothing.
void Trackbar::SendScroll(ScrollCode code, int position) {
  if (!parent()) return;
  parent()->Send(vertical() ? msg::kVScroll : msg::kHScroll, PackScroll(code, position), HandleParam(handle()));
}

// Plays a whole drag. The parent gets the clamped position_: in a range of 0..10, Drag(15) reports
// 10 twice and then the end.
void Trackbar::Drag(int position) {
  SetFocus();
  SetPosition(position);
  SendScroll(ScrollCode::kThumbTrack, position_);
  SendScroll(ScrollCode::kThumbPosition, position_);
  SendScroll(ScrollCode::kEndScroll, 0);
}

// Moves first and notifies after, so the parent can read the new position from the control; the
// message carries 0. From 95 in 0..100 a page of 10 ends at 100. Other codes neither move nor
// notify.
void Trackbar::Step(ScrollCode code) {
  switch (code) {
    case ScrollCode::kLineUp: SetPosition(position_ - line_size_); break;
    case ScrollCode::kLineDown: SetPosition(position_ + line_size_); break;
    case ScrollCode::kPageUp: SetPosition(position_ - page_size_); break;
    case ScrollCode::kPageDown: SetPosition(position_ + page_size_); break;
    case ScrollCode::kTop: SetPosition(min_); break;
    case ScrollCode::kBottom: SetPosition(max_); break;
    default: return;
  }
  SendScroll(code, 0);
  SendScroll(ScrollCode::kEndScroll, 0);
}

// For a move whose position is already known, where Step works it out. Only the thumb codes carry
// the position.
void Trackbar::UserMoved(ScrollCode code, int position) {
  SetPosition(position);
  const bool thumb = code == ScrollCode::kThumbTrack || code == ScrollCode::kThumbPosition;
  SendScroll(code, thumb ? position_ : 0);
  // A thumb still being tracked has not finished its scroll, and kEndScroll needs no second one;
  // the other codes are closed here.
  if (code != ScrollCode::kThumbTrack && code != ScrollCode::kEndScroll) SendScroll(ScrollCode::kEndScroll, 0);
}

void ProgressBar::SetRange(int low, int high) {
  low_ = low;
  high_ = std::max(low, high);
  position_ = std::clamp(position_, low_, high_);
  Changed(Aspect::kState);
}

// Returns the position before the call and reports a change only if the clamped value differs.
int ProgressBar::SetPosition(int position) {
  const int previous = position_;
  position_ = std::clamp(position, low_, high_);
  if (position_ != previous) Changed(Aspect::kState);
  return previous;
}

// --- tab control ----------------------------------------------------------

int TabControl::InsertItem(int index, std::string_view text, uint64_t data) {
  if (index < 0 || index > count()) index = count();
  items_.insert(items_.begin() + index, TabItem{std::string(text), data});
  // The shift must come before the default selection: for the first tab, sel_ goes from -1 to 0.
  // The other way round, 0 would be shifted to 1, past the only tab.
  if (sel_ >= index) ++sel_;
  if (sel_ < 0) sel_ = 0;
  Changed(Aspect::kState);
  return index;
}

bool TabControl::DeleteItem(int index) {
  if (!InRange(index, items_.size())) return false;
  items_.erase(items_.begin() + index);
  // Falls back to the first tab, or to none when the last one goes, without notifying the parent.
  if (sel_ == index) sel_ = items_.empty() ? -1 : 0;
  else if (sel_ > index) --sel_;
  Changed(Aspect::kState);
  return true;
}

void TabControl::DeleteAllItems() {
  items_.clear();
  sel_ = -1;
  Changed(Aspect::kState);
}

// The pointer leads into items_ and holds until tabs are next inserted or deleted.
const TabItem* TabControl::Item(int index) const { return InRange(index, items_.size()) ? &items_[index] : nullptr; }

bool TabControl::SetItemData(int index, uint64_t data) {
  if (!InRange(index, items_.size())) return false;
  items_[index].data = data;
  return true;
}

// The program's way to change tabs: it asks and tells the parent nothing. A bad index keeps the
// selection, and -1 may also mean that no tab was selected before.
int TabControl::SetCurSel(int index) {
  if (!InRange(index, items_.size())) return -1;
  const int previous = sel_;
  sel_ = index;
  Changed(Aspect::kState);
  return previous;
}

// The max calls keep a small control from giving an inverted rectangle: a client area 6 wide from
// 0 has left 4 and right max(4, 2) = 4, an empty one.
Rect TabControl::DisplayRect() const {
  const Rect c = ClientRect();
  return {c.left + 4, c.top + kTabRowHeight + 4, std::max(c.left + 4, c.right - 4), std::max(c.top + kTabRowHeight + 4, c.bottom - 4)};
}

// The user's way to change tabs. The parent is asked while the old tab is still selected and can
// refuse with a nonzero answer; it is told again once the new one is. Picking the current tab does
// nothing.
void TabControl::Pick(int index) {
  if (!InRange(index, items_.size()) || index == sel_) return;
  NotifyHeader changing;
  changing.code = nm::kTabSelChanging;
  if (NotifyParent(changing) != 0) return;
  sel_ = index;
  Changed(Aspect::kState);
  NotifyHeader change;
  change.code = nm::kTabSelChange;
  NotifyParent(change);
}

// Builds the object only; its window is created separately. Callers must expect null: dialogs are
// not made here, and a header needs its list, so ListView::OnCreated makes it.
std::unique_ptr<Window> MakeControl(ControlKind kind, int id, uint32_t style) {
  switch (kind) {
    case ControlKind::kStatic: return std::make_unique<StaticText>(id, style);
    case ControlKind::kPicture: return std::make_unique<Picture>(id, style);
    case ControlKind::kGroupBox: return std::make_unique<GroupBox>(id, style);
    case ControlKind::kButton: return std::make_unique<Button>(id, style);
    case ControlKind::kEdit: return std::make_unique<Edit>(id, style);
    case ControlKind::kComboBox: return std::make_unique<ComboBox>(id, style);
    case ControlKind::kListBox: return std::make_unique<ListBox>(id, style);
    case ControlKind::kListView: return std::make_unique<ListView>(id, style);
    case ControlKind::kTrackbar: return std::make_unique<Trackbar>(id, style);
    case ControlKind::kProgressBar: return std::make_unique<ProgressBar>(id, style);
    case ControlKind::kTabControl: return std::make_unique<TabControl>(id, style);
    case ControlKind::kDialog:
    case ControlKind::kHeader: return nullptr;
  }
  return nullptr;
}

}  // namespace platform::ui
