/*
 * Gives standard controls their look by filtering their messages. AttachSkin installs a skin as a
 * window's message filter; its Filter either answers a message with a value or returns nothing to
 * leave it to the control. Buttons and statics paint themselves completely, while list and header
 * only set colours in the custom-draw records reflected to them. DialogSkins owns a dialog's skins
 * and remembers their controls by handle, so that a control already gone can be recognised when
 * skins are detached.
 */
#include "Twl-SetupWindow/skin_controls.h"

#include <algorithm>

namespace twl::setup {
namespace ui = platform::ui;
using ui::Brush;
using ui::Color;
using ui::DrawingSurface;
using ui::Font;
using ui::Message;
using ui::Pen;
using ui::PenStyle;
using ui::Rect;
using ui::Window;

namespace {

// The control's font at a pixel height, bold.
Font SkinFont(const Window& control, int height, int width) {
  // Starts from the control's own font, so properties not set below, such as the typeface, carry
  // over.
  Font f = control.font();
  f.point_size = 0;
  f.height = height;
  f.width = width;
  f.escapement = 0;
  f.orientation = 0;
  f.weight = Font::kBold;
  return f;
}

// Valid for paint messages only, where lparam carries the surface's address; callers check the
// code first.
DrawingSurface& SurfaceOf(const Message& m) { return *reinterpret_cast<DrawingSurface*>(m.lparam); }

// The custom-draw record a reflected notification carries, or null for
// another notification.
ui::CustomDrawRecord* CustomDrawOf(const Message& m) {
  // Other notifications carry other records, so the larger type is used only once the code has
  // shown that this is a custom-draw one.
  if (m.code != ui::msg::kReflectedNotify || m.lparam == 0) return nullptr;
  auto* header = reinterpret_cast<ui::NotifyHeader*>(m.lparam);
  if (header->code != ui::nm::kCustomDraw) return nullptr;
  // The head is the record's first member.
  return reinterpret_cast<ui::CustomDrawRecord*>(header);
}

// Asks the control to go on notifying for single items and after painting; without the item part,
// the stages at which row colours are set would not arrive.
constexpr int64_t kItemAndPostPaint = ui::custom_draw::kNotifyItemDraw | ui::custom_draw::kNotifyPostPaint;

}  // namespace

// --- button -----------------------------------------------------------------

void CTwlSetupLibToolButton::Paint(Window& control, DrawingSurface& s) const {
  const Rect client = control.ClientRect();
  s.IntersectClip(client);
  Color outline = kSkinDark;
  Color face = kSkinFace;
  Color text = kSkinDark;
  // Disabled wins over hover, so a disabled button under the mouse is not highlighted.
  if (!control.enabled()) {
    outline = kSkinDisabled;
    text = kSkinDisabled;
  } else if (hover_) {
    outline = kSkinHotOutline;
    face = kSkinHotFace;
    text = kSkinHotText;
  }
  // Only the rounded outline is painted: the margin and the corners show
  // what lies beneath (the main dialog's picture).
  s.SelectPen(Pen{PenStyle::kSolid, 3, outline});
  s.SelectBrush(Brush::Solid(face));
  // Drawn 3 inside the client area so that the outline, itself 3 wide, is not cut by the clip.
  s.RoundRect(client.Deflated(3), 10, 10);
  s.SelectFont(SkinFont(control, 14, 0));
  s.SetTextColor(text);
  s.SetBackgroundMode(ui::BackgroundMode::kTransparent);
  const std::string& caption = control.text();
  const ui::Size extent = s.TextExtent(caption);
  // Half of the spare room goes before the caption: a width of 139 with a 99 wide caption starts
  // 20 from the left.
  s.TextOut({client.left + (client.width() - extent.width) / 2, client.top + (client.height() - extent.height) / 2},
            caption);
}

std::optional<int64_t> CTwlSetupLibToolButton::Filter(Window& control, const Message& m) {
  switch (m.code) {
    case ui::msg::kPaint:
      Paint(control, SurfaceOf(m));
      return 0;
    case ui::msg::kLButtonDown:
      // The capture brings the release here even when the mouse has left the button by then.
      pressed_ = 1;
      control.SetCapture();
      control.Invalidate();
      return 0;
    case ui::msg::kLButtonUp: {
      // Only a release that ends a press clicks: the release after a double
      // click's second press does not click again.
      const bool was_pressed = pressed_ != 0;
      // Cleared before the command is sent, because that call may run a whole modal dialog before
      // it returns.
      pressed_ = 0;
      control.Invalidate();
      // Sending the command can destroy the button, so after it neither `control` nor a member is
      // used; the window is looked up again by this handle.
      const ui::WindowHandle self = control.handle();
      if (was_pressed && control.ClientRect().Contains(ui::UnpackPoint(m.lparam)) && control.parent()) {
        control.parent()->Send(ui::msg::kCommand, ui::PackCommand(control.id(), ui::notify::kButtonClicked),
                               ui::HandleParam(self));
      }
      // The click may have run a whole procedure's dialog or ended this one.
      if (Window* again = ui::FromHandle(self)) {
        if (again->HasCapture()) Window::ReleaseCapture();
        again->Invalidate();
      }
      return 0;
    }
    case ui::msg::kLButtonDoubleClick:
      return 0;
    case ui::msg::kMouseMove: {
      const bool inside = control.ClientRect().ContainsStrictly(ui::UnpackPoint(m.lparam));
      // Only a change of state matters, so moving about inside the button causes no repainting.
      if (inside != (hover_ != 0)) {
        // The capture tells the button when the mouse leaves it.
        if (!pressed_) {
          // Skipped during a press: the capture taken then must last until the release.
          if (inside) {
            control.SetCapture();
          } else if (control.HasCapture()) {
            Window::ReleaseCapture();
          }
        }
        hover_ = inside ? 1 : 0;
        control.Invalidate();
      }
      return 0;
    }
    case ui::msg::kCaptureChanged:
      // Losing the capture to another window or to none ends hover and press, so an interrupted
      // press cannot click later. A change that names this button itself is ignored.
      if (ui::HandleFromParam(m.lparam) != control.handle() && (hover_ || pressed_)) {
        hover_ = 0;
        pressed_ = 0;
        control.Invalidate();
      }
      return 0;
    case ui::msg::kEnable:
      // The enabled state picks the colours, so a change needs a repaint.
      control.Invalidate();
      return 0;
    default:
      return std::nullopt;
  }
}

// --- static, list, header ---------------------------------------------------

std::optional<int64_t> CTwlSetupLibToolStatic::Filter(Window& control, const Message& m) {
  if (m.code != ui::msg::kPaint) return std::nullopt;
  DrawingSurface& s = SurfaceOf(m);
  const Rect client = control.ClientRect();
  s.IntersectClip(client);
  s.SelectFont(SkinFont(control, 17, 0));
  s.SetTextColor((style() & skin_style::kGrey) ? kSkinGreyText : kSkinDark);
  s.SetBackgroundMode(ui::BackgroundMode::kTransparent);
  Rect area = client;
  const uint32_t align = style() & skin_style::kAlignMask;
  // Any alignment other than centre or right falls back to left.
  const uint32_t format = align == skin_style::kCentre  ? ui::text_format::kCentre
                          : align == skin_style::kRight ? ui::text_format::kRight
                                                        : ui::text_format::kLeft;
  s.DrawText(control.text(), area, format | ui::text_format::kWordBreak);
  return 0;
}

// The reverse of RowColourValue: 0x804080FF gives red 0xFF, green 0x80, blue 0x40. Data 0, a row
// that never got a colour, gives white.
Color RowBackground(uint64_t item_data) {
  if (item_data == 0) return ui::Rgb(255, 255, 255);
  // A colour value: red in the low byte, blue in the third; the top byte
  // only marks the value as set.
  return ui::Rgb(static_cast<uint8_t>(item_data & 0xFF), static_cast<uint8_t>((item_data >> 8) & 0xFF),
                 static_cast<uint8_t>((item_data >> 16) & 0xFF));
}

std::optional<int64_t> CTwlSetupLibToolListCtrl::Filter(Window&, const Message& m) {
  ui::CustomDrawRecord* record = CustomDrawOf(m);
  if (!record) return std::nullopt;
  // Colours are set for the row and again for its cells, so every column gets the row's
  // background. Other stages only return the request for further notifications.
  if (record->stage == ui::custom_draw::kItemPrePaint || record->stage == ui::custom_draw::kSubItemPrePaint) {
    record->text_color = kSkinDark;
    record->background = RowBackground(record->item_data);
  }
  return kItemAndPostPaint;
}

std::optional<int64_t> CTwlSetupLibToolHeaderCtrl::Filter(Window&, const Message& m) {
  ui::CustomDrawRecord* record = CustomDrawOf(m);
  if (!record) return std::nullopt;
  record->background = kSkinFace;
  record->text_color = kSkinDark;
  return kItemAndPostPaint;
}

// --- attaching --------------------------------------------------------------

bool AttachSkin(Window& control, SkinControl& skin, uint32_t style) {
  // A window holds one filter, so a control that already has one is refused and keeps it.
  if (control.message_filter() != nullptr) return false;
  // Stored before the filter goes in, so the first paint already uses it. The control gets a bare
  // pointer: the caller must keep the skin alive until it is detached.
  skin.style_ = style;
  control.SetMessageFilter(&skin);
  control.Invalidate();
  return true;
}

SkinControl* DetachSkin(Window& control) {
  // A filter that is not a skin fails the cast and stays in place. The returned skin is still the
  // property of whoever owned it before.
  auto* skin = dynamic_cast<SkinControl*>(control.message_filter());
  if (!skin) return nullptr;
  control.SetMessageFilter(nullptr);
  control.Invalidate();
  return skin;
}

void PaintSkinBackground(Window& window, DrawingSurface& s, std::string_view text) {
  const Rect client = window.ClientRect();
  s.IntersectClip(client);
  s.FillRect(client, Brush::Solid(kSkinFace));
  s.SelectPen(Pen{PenStyle::kSolid, 2, kSkinDark});
  // Hollow, so the frame is drawn without filling the face again.
  s.SelectBrush(Brush::Hollow());
  s.Rectangle(client);
  s.SelectFont(SkinFont(window, 10, 5));
  s.SetTextColor(kSkinDark);
  s.SetBackgroundMode(ui::BackgroundMode::kTransparent);
  const ui::Size extent = s.TextExtent(text);
  s.TextOut({client.right - extent.width - 4, client.bottom - extent.height - 3}, text);
}

// --- the skins of a dialog --------------------------------------------------

bool DialogSkins::Add(Window* control, std::unique_ptr<SkinControl> skin, uint32_t style) {
  // A refused skin is freed on return, which is harmless as the control never received its
  // address.
  if (!control || !AttachSkin(*control, *skin, style)) return false;
  // The entry holds the skin by pointer, so the address the control knows stays valid when the
  // vector grows or shifts.
  skins_.push_back({control->handle(), control->kind() == ui::ControlKind::kHeader, std::move(skin)});
  return true;
}

bool DialogSkins::AddButton(Window* control) {
  return Add(control, std::make_unique<CTwlSetupLibToolButton>(), 0);
}

bool DialogSkins::AddStatic(Window* control, uint32_t style) {
  return Add(control, std::make_unique<CTwlSetupLibToolStatic>(), style);
}

bool DialogSkins::AddList(ui::ListView* list) {
  if (!list) return false;
  // The header is a window of its own and needs its own skin. If it refuses, the list is not
  // skinned either; if only the list refuses, the header keeps its skin.
  if (ui::Header* header = list->header()) {
    if (!Add(header, std::make_unique<CTwlSetupLibToolHeaderCtrl>(), 0)) return false;
  }
  return Add(list, std::make_unique<CTwlSetupLibToolListCtrl>(), 0);
}

void DialogSkins::DetachHandle(ui::WindowHandle control) {
  auto it = std::find_if(skins_.begin(), skins_.end(), [&](const Attached& a) { return a.control == control; });
  if (it == skins_.end()) return;
  // The filter must come off before the erase frees the skin, or the control would call a
  // destroyed object. When the window is gone, only the entry is removed.
  if (Window* w = ui::FromHandle(control)) DetachSkin(*w);
  skins_.erase(it);
}

void DialogSkins::Detach(Window* control) {
  if (!control) return;
  // The header can be reached only through its list, so it is detached first.
  if (auto* list = ui::As<ui::ListView>(control); list && list->header()) DetachHandle(list->header()->handle());
  DetachHandle(control->handle());
}

void DialogSkins::DetachAll() {
  // Headers go before their lists.
  for (bool headers : {true, false}) {
    // Runs backwards because DetachHandle erases the entry at i: the entries that move down have
    // already been visited.
    for (size_t i = skins_.size(); i-- > 0;) {
      if (skins_[i].header == headers) DetachHandle(skins_[i].control);
    }
  }
}

}  // namespace twl::setup
