// The controls of the dialog layer, each a Window with its own state and the
// notifications a user's actions make it send to its parent: static text,
// picture, group box, buttons (push, check, radio), edit, combo box, list
// box, list view in report style (with its header), trackbar, progress bar
// and tab control. Programmatic changes send no notification unless said
// otherwise; the input functions (input.h) act as a user and do.
//
// Threads: as every Window, only on the owner thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/window.h"

namespace platform::ui {

class StaticText : public Window {
 public:
  StaticText(int id, uint32_t style) : Window(ControlKind::kStatic, id, style) {}

 protected:
  int64_t HandleMessage(const Message& m) override;
};

class GroupBox : public Window {
 public:
  GroupBox(int id, uint32_t style) : Window(ControlKind::kGroupBox, id, style) {}
};

// A bitmap or icon.
class Picture : public Window {
 public:
  Picture(int id, uint32_t style) : Window(ControlKind::kPicture, id, style) {}
  void SetImage(std::shared_ptr<const Image> image);
  const std::shared_ptr<const Image>& image() const { return image_; }
  // The resource id the template named (0 for none).
  int image_id() const { return image_id_; }
  void set_image_id(int id) { image_id_ = id; }

 protected:
  int64_t HandleMessage(const Message& m) override;

 private:
  std::shared_ptr<const Image> image_;
  int image_id_ = 0;
};

// Push, check and radio buttons.
class Button : public Window {
 public:
  Button(int id, uint32_t style) : Window(ControlKind::kButton, id, style) {}
  uint32_t button_type() const { return style() & style::kButtonTypeMask; }
  bool is_check_box() const { return button_type() == style::kCheckBox || button_type() == style::kAutoCheckBox; }
  bool is_radio() const { return button_type() == style::kRadioButton || button_type() == style::kAutoRadioButton; }
  bool is_push() const { return !is_check_box() && !is_radio(); }
  bool is_default() const { return button_type() == style::kDefaultPushButton; }
  // 0 clear, 1 ticked.
  int check() const { return check_; }
  void SetCheck(int state);
  // What a click does once the mouse is released over the button: an
  // automatic check box toggles, an automatic radio button takes the tick
  // from the others of its group, and the parent gets the click command.
  void Clicked();

 protected:
  int64_t HandleMessage(const Message& m) override;

 private:
  int check_ = 0;
  bool pressed_ = false;
};

class Edit : public Window {
 public:
  Edit(int id, uint32_t style);
  bool multi_line() const { return HasStyle(style::kEditMultiLine); }
  bool read_only() const { return HasStyle(style::kEditReadOnly); }
  void SetReadOnly(bool read_only);

  // Characters the user may type; 0 means the largest amount.
  void SetLimitText(size_t limit);
  size_t limit() const { return limit_; }

  // Selection [start, end), the caret at its end; clamped to the text.
  void SetSelection(size_t start, size_t end);
  size_t selection_start() const { return sel_start_; }
  size_t selection_end() const { return sel_end_; }
  // Replaces the selection by `text` (no limit applies, as for a program).
  void ReplaceSelection(std::string_view text);

  // Lines: a line break is "\r\n" or "\n".
  int LineCount() const;
  // Offset of the first character of `line`, or -1 past the last line.
  long LineIndex(int line) const;
  int LineFromChar(size_t offset) const;
  // Lines that fit the control's height.
  int VisibleLineCount() const;
  int first_visible_line() const { return first_visible_line_; }
  // Scrolls so the caret's line is visible.
  void ScrollCaret();
  void LineScroll(int lines);

  // A keystroke of the user: inserts the character in place of the
  // selection unless the text would exceed the limit ('\b' deletes), and
  // sends the parent the change (or the limit) notification.
  void TypeChar(char ch);
  // The user's edit as a display reports it: the whole new text, cut to the
  // limit, then one change notification. Nothing for a read-only edit.
  void UserSetText(std::string_view text);

 protected:
  int64_t HandleMessage(const Message& m) override;
  void StoreText(std::string_view text) override;

 private:
  size_t limit_ = 30000;
  size_t sel_start_ = 0;
  size_t sel_end_ = 0;
  int first_visible_line_ = 0;
};

struct ListItem {
  std::string text;
  uint64_t data = 0;
};

class ComboBox : public Window {
 public:
  ComboBox(int id, uint32_t style) : Window(ControlKind::kComboBox, id, style) {}
  uint32_t combo_kind() const { return style() & style::kComboKindMask; }
  bool has_edit() const { return combo_kind() != style::kComboDropDownList; }
  bool sorted() const { return HasStyle(style::kComboSort); }

  // Returns the index the text went to (sorted lists keep order, ignoring case).
  int AddString(std::string_view text);
  int InsertString(int index, std::string_view text);  // -1: at the end
  bool DeleteString(int index);
  void ResetContent();
  int count() const { return static_cast<int>(items_.size()); }
  std::string ItemText(int index) const;
  bool SetItemData(int index, uint64_t data);
  uint64_t ItemData(int index) const;
  // Selects `index` (-1 clears); returns the index, or -1 when out of range.
  int SetCurSel(int index);
  int cur_sel() const { return sel_; }
  // First item from after `start` (-1: from the beginning) equal to `text`
  // ignoring case, wrapping around; -1 when none.
  int FindStringExact(int start, std::string_view text) const;
  // Selects the first item from after `start` that begins with `text`
  // ignoring case; returns it or -1.
  int SelectString(int start, std::string_view text);
  void SetEditLimit(size_t limit) { edit_limit_ = limit; }
  size_t edit_limit() const { return edit_limit_; }

  // A user's keystroke in the edit part (has_edit() only).
  void TypeChar(char ch);
  // The user's new text of the edit part as a display reports it.
  void UserSetText(std::string_view text);

 protected:
  int64_t HandleMessage(const Message& m) override;

 private:
  std::vector<ListItem> items_;
  int sel_ = -1;
  size_t edit_limit_ = 0;
};

class ListBox : public Window {
 public:
  ListBox(int id, uint32_t style) : Window(ControlKind::kListBox, id, style) {}
  bool sorted() const { return HasStyle(style::kListBoxSort); }
  int AddString(std::string_view text);
  int InsertString(int index, std::string_view text);
  bool DeleteString(int index);
  void ResetContent();
  int count() const { return static_cast<int>(items_.size()); }
  std::string ItemText(int index) const;
  bool SetItemData(int index, uint64_t data);
  uint64_t ItemData(int index) const;
  int SetCurSel(int index);
  int cur_sel() const { return sel_; }
  int top_index() const { return top_index_; }
  void SetTopIndex(int index);

 private:
  std::vector<ListItem> items_;
  int sel_ = -1;
  int top_index_ = 0;
};

struct ListColumn {
  std::string heading;
  int width = 100;
  int format = 0;  // 0 left, 1 right, 2 centre
};

class ListView;

// The column header of a list view; its own window so a skin can paint it.
class Header : public Window {
 public:
  explicit Header(ListView* list) : Window(ControlKind::kHeader, 0, style::kVisible), list_(list) {}
  ListView* list() const { return list_; }
  static constexpr int kHeight = 20;

  // The colours custom drawing gives column `column` (text, background), or
  // nullopt when no custom drawing is asked for and the header looks as
  // headers do; also what the display backend mirrors.
  std::optional<std::pair<Color, Color>> ColumnColors(int column);

 protected:
  int64_t HandleMessage(const Message& m) override;

 private:
  // The custom-draw questions of a paint: the whole header's, then a
  // column's (asked only when the first answer wants items).
  int64_t AskPrePaint(DrawingSurface& s);
  CustomDrawRecord AskColumn(DrawingSurface& s, int64_t pre_paint, int column, const Rect& cell);

  ListView* list_;
};

// A list view in report style: columns, rows with texts per column and a
// 64-bit item data, one selected row, scrolling, custom drawing of rows.
class ListView : public Window {
 public:
  ListView(int id, uint32_t style) : Window(ControlKind::kListView, id, style) {}

  int InsertColumn(int index, const ListColumn& column);
  const std::vector<ListColumn>& columns() const { return columns_; }
  // Inserts a row with `text` in column 0; returns its index (-1 past the end
  // inserts at the end).
  int InsertItem(int index, std::string_view text);
  bool SetItemText(int row, int column, std::string_view text);
  std::string ItemText(int row, int column) const;
  bool SetItemData(int row, uint64_t data);
  uint64_t ItemData(int row) const;
  bool DeleteItem(int row);
  void DeleteAllItems();
  int item_count() const { return static_cast<int>(rows_.size()); }
  // Selects one row (-1: none) and tells the parent.
  void SetSelectedRow(int row);
  int selected_row() const { return selected_; }
  // Scrolls so `row` is among the visible rows.
  bool EnsureVisible(int row);
  int top_index() const { return top_index_; }
  int VisibleRowCount() const;
  int row_height() const { return 17; }
  // Redrawing off keeps changes from being painted until it is on again.
  void SetRedraw(bool on);
  bool redraw() const { return redraw_; }
  Header* header() const { return header_; }

  // The colours a row is drawn with, as custom drawing decides them (text,
  // background); also what the display backend mirrors.
  std::pair<Color, Color> RowColors(int row, int column = 0);

 protected:
  int64_t HandleMessage(const Message& m) override;
  void OnCreated() override;

 private:
  struct Row {
    std::vector<std::string> texts;
    uint64_t data = 0;
  };
  void Paint(DrawingSurface& s);

  std::vector<ListColumn> columns_;
  std::vector<Row> rows_;
  int selected_ = -1;
  int top_index_ = 0;
  bool redraw_ = true;
  Header* header_ = nullptr;
};

class Trackbar : public Window {
 public:
  Trackbar(int id, uint32_t style) : Window(ControlKind::kTrackbar, id, style) {}
  bool vertical() const { return HasStyle(style::kTrackbarVertical); }
  void SetRange(int min, int max);
  int min() const { return min_; }
  int max() const { return max_; }
  void SetTickFrequency(int every) {
    tick_frequency_ = every < 1 ? 1 : every;
    Changed(Aspect::kState);
  }
  int tick_frequency() const { return tick_frequency_; }
  void SetLineSize(int size) { line_size_ = size; }
  int line_size() const { return line_size_; }
  void SetPageSize(int size) { page_size_ = size; }
  int page_size() const { return page_size_; }
  // Sets the position clamped to the range.
  void SetPosition(int position);
  int position() const { return position_; }

  // A user's drag to `position`: the thumb follows and the parent gets the
  // scroll messages of a drag (track, final position, end).
  void Drag(int position);
  // A user's key: line or page steps, home and end.
  void Step(ScrollCode code);
  // The thumb moved by the user as a display reports it: the position is
  // taken and the parent gets the scroll message (with the position for the
  // thumb codes), then the end of the scroll for the others.
  void UserMoved(ScrollCode code, int position);

 private:
  void SendScroll(ScrollCode code, int position);
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int tick_frequency_ = 1;
  int line_size_ = 1;
  int page_size_ = 20;
};

class ProgressBar : public Window {
 public:
  ProgressBar(int id, uint32_t style) : Window(ControlKind::kProgressBar, id, style) {}
  void SetRange(int low, int high);
  int low() const { return low_; }
  int high() const { return high_; }
  // Sets the position clamped to the range; returns the previous one.
  int SetPosition(int position);
  int position() const { return position_; }

 private:
  int low_ = 0;
  int high_ = 100;
  int position_ = 0;
};

struct TabItem {
  std::string text;
  uint64_t data = 0;
};

class TabControl : public Window {
 public:
  TabControl(int id, uint32_t style) : Window(ControlKind::kTabControl, id, style) {}
  int InsertItem(int index, std::string_view text, uint64_t data = 0);
  bool DeleteItem(int index);
  void DeleteAllItems();
  int count() const { return static_cast<int>(items_.size()); }
  const TabItem* Item(int index) const;
  bool SetItemData(int index, uint64_t data);
  // Selects a tab without notifying; returns the previous one (-1 when the
  // index is out of range and nothing changed).
  int SetCurSel(int index);
  int cur_sel() const { return sel_; }
  // The area inside the tab control (its own client coordinates) where pages go.
  Rect DisplayRect() const;
  static constexpr int kTabRowHeight = 21;

  // A user's pick of a tab: asks the parent (selection changing; a nonzero
  // answer refuses), selects, and tells the parent the selection changed.
  void Pick(int index);

 private:
  std::vector<TabItem> items_;
  int sel_ = -1;
};

// Makes an unattached control of `kind`; null for kDialog and kHeader.
std::unique_ptr<Window> MakeControl(ControlKind kind, int id, uint32_t style);

}  // namespace platform::ui
