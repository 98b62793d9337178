// The layout of the watching tools' templates: group boxes holding rows of a
// label and a right-aligned value field that starts as "-", one row per
// field, a field of several lines taking as many rows. Builds the template's
// controls; nothing else.
//
// Not thread-safe; use while a template is built.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"

namespace twl::watch {

struct FieldRow {
  std::string label;
  int id = 0;
  int lines = 1;
};

// Lays out the group box `title` at (x, y), `width` wide, with `rows`; the
// labels take `label_width` of the row. Returns the y just below the box.
int AddFieldGroup(std::vector<platform::ui::ControlTemplate>& controls, const std::string& title, int x, int y,
                  int width, int label_width, const std::vector<FieldRow>& rows);

// Height in dialog units of one row.
inline constexpr int kRowHeight = 10;

}  // namespace twl::watch
