// Dialog templates written in code, and the resource sets that hold them
// with the bitmaps and icons they name. A template gives the dialog's id,
// size in dialog units, font, caption and style, and each control's kind,
// id, rectangle in dialog units, text, style and picture. A program has one
// resource set of its own; a library keeps a set of its own, so its template
// numbers never meet the program's.
//
// Threads: fill a resource set before dialogs use it; reading is safe from
// any thread afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/drawing.h"
#include "platform/ui/style.h"
#include "platform/ui/types.h"

namespace platform::ui {

// A rectangle in dialog units: x, y, width, height.
struct DluRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The label id of controls that nobody addresses.
inline constexpr int kStaticId = -1;

struct ControlTemplate {
  ControlKind kind = ControlKind::kStatic;
  int id = kStaticId;
  DluRect rect;
  std::string text;
  uint32_t style = style::kVisible;
  int image_id = 0;  // bitmap or icon of a picture
};

struct DialogTemplate {
  int id = 0;
  int width = 0;   // dialog units
  int height = 0;
  int font_points = 8;
  std::string font_face = "MS Shell Dlg";
  std::string caption;
  uint32_t style = style::kCaption | style::kSysMenu | style::kModalFrame;
  std::vector<ControlTemplate> controls;
};

// Converts dialog units to pixels for a dialog font: a horizontal unit is a
// quarter of the font's average character width, a vertical one an eighth of
// its height (6 by 13 pixels for 8 points).
struct DialogUnits {
  int base_x = 6;
  int base_y = 13;
  static DialogUnits ForFont(int points);
  int X(int dlu) const { return (dlu * base_x + 2) / 4; }
  int Y(int dlu) const { return (dlu * base_y + 4) / 8; }
  Rect ToPixels(const DluRect& r) const { return {X(r.x), Y(r.y), X(r.x + r.width), Y(r.y + r.height)}; }
};

class ResourceSet {
 public:
  ResourceSet() = default;
  ResourceSet(const ResourceSet&) = delete;
  ResourceSet& operator=(const ResourceSet&) = delete;

  void AddDialog(DialogTemplate t);
  void AddBitmap(int id, Image image);
  void AddIcon(int id, Image image);
  // Null when the set has no such entry.
  const DialogTemplate* FindDialog(int id) const;
  // The numbers of every dialog template in the set, in ascending order.
  std::vector<int> DialogIds() const;
  std::shared_ptr<const Image> FindBitmap(int id) const;
  std::shared_ptr<const Image> FindIcon(int id) const;

 private:
  std::map<int, DialogTemplate> dialogs_;
  std::map<int, std::shared_ptr<const Image>> bitmaps_;
  std::map<int, std::shared_ptr<const Image>> icons_;
};

// The running program's own resources.
ResourceSet& ProgramResources();

}  // namespace platform::ui
