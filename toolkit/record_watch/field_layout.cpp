/*
 * Appends one group box to a template, then a label and a value field for each row, working
 * downwards from the box's top. The returned y lets a caller stack the next group below.
 */
#include "toolkit/record_watch/field_layout.h"

namespace twl::watch {

namespace ui = platform::ui;

int AddFieldGroup(std::vector<ui::ControlTemplate>& controls, const std::string& title, int x, int y, int width,
                  int label_width, const std::vector<FieldRow>& rows) {
  constexpr int kTop = 11;     // below the group box's title
  constexpr int kBottom = 5;
  constexpr int kMargin = 7;
  constexpr int kTextHeight = 8;
  int lines = 0;
  for (const FieldRow& row : rows) lines += row.lines;
  // Rows of 1 and 2 lines give 11 + 3 * 10 + 5 = 46.
  const int height = kTop + lines * kRowHeight + kBottom;
  controls.push_back({ui::ControlKind::kGroupBox, ui::kStaticId, {x, y, width, height}, title});
  int row_y = y + kTop;
  for (const FieldRow& row : rows) {
    // The last line needs only the text height: 3 lines give 28, while the next row starts 30
    // further down.
    const int row_height = (row.lines - 1) * kRowHeight + kTextHeight;
    controls.push_back({ui::ControlKind::kStatic, ui::kStaticId, {x + kMargin, row_y, label_width, kTextHeight},
                        row.label, ui::style::kVisible | ui::style::kTextLeft});
    controls.push_back({ui::ControlKind::kStatic, row.id,
                        {x + kMargin + label_width, row_y, width - 2 * kMargin - label_width, row_height}, "-",
                        ui::style::kVisible | ui::style::kTextRight});
    row_y += row.lines * kRowHeight;
  }
  return y + height;
}

}  // namespace twl::watch
