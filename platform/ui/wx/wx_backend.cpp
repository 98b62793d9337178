#include "platform/ui/wx/wx_backend.h"

#include <wx/wx.h>
#include <wx/apptrait.h>
#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>
#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/statline.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/tool_tips.h"

namespace platform::ui::wx {
namespace {

// --- conversions ------------------------------------------------------------

// Texts are code page 1252 bytes in the layer; the toolkit speaks Unicode.
wxString ToWx(std::string_view s) {
  static wxCSConv cp1252(wxFONTENCODING_CP1252);
  return wxString(s.data(), cp1252, s.size());
}

// A button with the multi-line style breaks a caption that does not fit its
// width at blanks, as the system's buttons do; every other text stays as it is.
wxString LabelOf(const platform::ui::Window& w, const wxWindow* control) {
  const wxString label = ToWx(w.text());
  if (w.kind() != platform::ui::ControlKind::kButton || !w.HasStyle(platform::ui::style::kMultiLine)) return label;
  const int room = control->GetSize().GetWidth() - 12;
  wxString wrapped;
  for (const wxString& line : wxSplit(label, '\n', '\0')) {
    if (!wrapped.empty()) wrapped += '\n';
    wxString current;
    bool first = true;
    for (const wxString& word : wxSplit(line, ' ', '\0')) {
      const wxString candidate = first ? word : current + " " + word;
      if (!first && !current.empty() && control->GetTextExtent(candidate).GetWidth() > room) {
        wrapped += current + "\n";
        current = word;
      } else {
        current = candidate;
      }
      first = false;
    }
    wrapped += current;
  }
  return wrapped;
}

std::string FromWx(const wxString& s) {
  static wxCSConv cp1252(wxFONTENCODING_CP1252);
  const wxCharBuffer b = s.mb_str(cp1252);
  return b.data() ? std::string(b.data(), b.length()) : std::string();
}

wxColour ToWx(Color c) { return wxColour(c.red, c.green, c.blue); }
wxRect ToWx(const Rect& r) { return wxRect(r.left, r.top, r.width(), r.height()); }

// The face that stands in for the system's dialog face, which does not exist
// here: a narrow sans-serif face whose letters are as wide on average as the
// system's (so dialogs keep the system's pixel sizes), else the plain face
// every installation has. Dialogs are measured in it (DialogBaseUnits), so
// the templates' texts fit as they do on the system either way.
// (The font library falls back on its sans-serif face by itself.)
const wxString& DialogFace() {
  static const wxString face = "DejaVu Sans Condensed";
  return face;
}

bool IsSystemDialogFace(const std::string& face) {
  return face.empty() || face == "MS Shell Dlg" || face == "MS Shell Dlg 2" || face == "MS Sans Serif";
}

wxFont ToWxFont(const Font& f) {
  wxFontInfo info = f.point_size > 0 ? wxFontInfo(f.point_size)
                                     : wxFontInfo(wxSize(std::max(0, f.width), f.height == 0 ? 13 : std::abs(f.height)));
  info.Family(f.fixed_pitch() ? wxFONTFAMILY_TELETYPE : wxFONTFAMILY_SWISS);
  info.Weight(f.weight > 0 ? f.weight : 400);
  if (f.italic) info.Italic();
  if (f.underline) info.Underlined();
  if (!IsSystemDialogFace(f.face)) info.FaceName(ToWx(f.face));
  else if (!f.fixed_pitch()) info.FaceName(DialogFace());
  return wxFont(info);
}

wxBitmap ToWx(const Image& img) {
  if (img.empty()) return wxBitmap();
  wxImage out(img.width, img.height);
  out.InitAlpha();
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const uint32_t p = img.pixels[static_cast<size_t>(y) * img.width + x];
      out.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      out.SetAlpha(x, y, (p >> 24) & 0xFF);
    }
  }
  return wxBitmap(out);
}

// --- drawing ----------------------------------------------------------------

void Replay(wxDC& dc, const std::vector<DrawCall>& calls) {
  for (const DrawCall& c : calls) {
    dc.DestroyClippingRegion();
    dc.SetClippingRegion(ToWx(c.clip));
    const wxPen pen = c.pen.style == PenStyle::kNull ? *wxTRANSPARENT_PEN : wxPen(ToWx(c.pen.color), c.pen.width);
    const wxBrush brush = c.brush.style == BrushStyle::kHollow ? *wxTRANSPARENT_BRUSH : wxBrush(ToWx(c.brush.color));
    switch (c.op) {
      case DrawOp::kFillRect:
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(brush);
        dc.DrawRectangle(ToWx(c.rect));
        break;
      case DrawOp::kFrameRect:
        dc.SetPen(wxPen(ToWx(c.brush.color), 1));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(ToWx(c.rect));
        break;
      case DrawOp::kRectangle:
        dc.SetPen(pen);
        dc.SetBrush(brush);
        dc.DrawRectangle(ToWx(c.rect));
        break;
      case DrawOp::kRoundRect:
        dc.SetPen(pen);
        dc.SetBrush(brush);
        dc.DrawRoundedRectangle(ToWx(c.rect), std::max(1, c.ellipse.width / 2));
        break;
      case DrawOp::kEllipse:
        dc.SetPen(pen);
        dc.SetBrush(brush);
        dc.DrawEllipse(ToWx(c.rect));
        break;
      case DrawOp::kLine:
        dc.SetPen(pen);
        dc.DrawLine(c.point.x, c.point.y, c.point2.x, c.point2.y);
        break;
      case DrawOp::kText:
      case DrawOp::kDrawText:
        dc.SetFont(ToWxFont(c.font));
        dc.SetTextForeground(ToWx(c.text_color));
        dc.SetTextBackground(ToWx(c.background));
        dc.SetBackgroundMode(c.background_mode == BackgroundMode::kTransparent ? wxBRUSHSTYLE_TRANSPARENT
                                                                               : wxBRUSHSTYLE_SOLID);
        for (const TextLine& line : c.lines) dc.DrawText(ToWx(line.text), line.origin.x, line.origin.y);
        break;
      case DrawOp::kIcon:
        if (c.image) dc.DrawBitmap(ToWx(*c.image), c.point.x, c.point.y, true);
        break;
      case DrawOp::kImage:
        if (c.image && !c.image->empty() && !c.rect.empty()) {
          wxImage scaled = ToWx(*c.image).ConvertToImage().Scale(c.rect.width(), c.rect.height());
          dc.DrawBitmap(wxBitmap(scaled), c.rect.left, c.rect.top, true);
        }
        break;
    }
  }
  dc.DestroyClippingRegion();
}

class WxTextMetrics final : public TextMetrics {
 public:
  Size Extent(const Font& font, std::string_view text) const override {
    wxBitmap scratch(8, 8);
    wxMemoryDC dc(scratch);
    dc.SetFont(ToWxFont(font));
    if (text.empty()) return {0, dc.GetCharHeight()};
    wxCoord w = 0;
    wxCoord h = 0;
    dc.GetTextExtent(ToWx(text), &w, &h);
    return {w, h};
  }
  // As the system does: the average width of the 52 letters, rounded, and
  // the font's cell height.
  DialogUnits BaseUnits(const Font& font) const {
    const Size letters = Extent(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits units;
    units.base_x = std::max(1, (letters.width / 26 + 1) / 2);
    units.base_y = std::max(1, letters.height);
    return units;
  }
};

// --- the windows that mirror ours ------------------------------------------

struct Mirror {
  wxWindow* wx = nullptr;
  bool drawn = false;  // painted by the layer rather than the toolkit
};

Mirror* MirrorData(const Window& w) { return static_cast<Mirror*>(w.backend_data); }

// A window whose picture is what the layer's paint handling records, and
// whose mouse goes back to the layer as mouse messages.
class DrawnWindow : public wxWindow {
 public:
  DrawnWindow(wxWindow* parent, WindowHandle h, const wxRect& r)
      : wxWindow(parent, wxID_ANY, r.GetPosition(), r.GetSize(), wxFULL_REPAINT_ON_RESIZE), handle_(h) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &DrawnWindow::Paint, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { Mouse(e, 0); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { Mouse(e, 1); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { Mouse(e, 2); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
      if (Window* w = FromHandle(handle_)) input::MouseMove(*w, {-1, -1});
    });
  }

 protected:
  // What lies beneath the control: the parent's colour, over it what the
  // parent paints itself, and over that the part of each picture among the
  // earlier siblings (the ones drawn before it) that the control covers, so
  // an owner-drawn control with margins or rounded corners, or a text on a
  // transparent background, sits on what is beneath rather than in a box of
  // its own.
  virtual void PaintBackground(wxDC& dc) {
    dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : *wxWHITE));
    dc.Clear();
    Window* w = FromHandle(handle_);
    if (!w || !w->parent()) return;
    const wxPoint origin = GetPosition();
    // What a dialog paints itself (a skin's background) lies beneath too.
    if (w->parent()->kind() == ControlKind::kDialog) {
      dc.SetDeviceOrigin(-origin.x, -origin.y);
      Replay(dc, w->parent()->last_paint());
      dc.SetDeviceOrigin(0, 0);
    }
    for (Window* sibling : w->parent()->children()) {
      if (sibling == w) break;
      if (sibling->kind() != ControlKind::kPicture || !sibling->visible()) continue;
      const Mirror* m = MirrorData(*sibling);
      auto* picture = m ? dynamic_cast<wxStaticBitmap*>(m->wx) : nullptr;
      if (!picture) continue;
      const wxBitmap bitmap = picture->GetBitmap();
      if (!bitmap.IsOk()) continue;
      wxRect area = picture->GetRect();
      area.Offset(-origin.x, -origin.y);
      if (!area.Intersects(wxRect(GetClientSize()))) continue;
      // The toolkit shows a picture's bitmap centred in its control.
      const wxPoint at(area.x + (area.width - bitmap.GetWidth()) / 2, area.y + (area.height - bitmap.GetHeight()) / 2);
      dc.SetClippingRegion(area);
      dc.DrawBitmap(bitmap, at);
      dc.DestroyClippingRegion();
    }
  }
  WindowHandle handle_;

 private:
  void Paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintBackground(dc);
    if (Window* w = FromHandle(handle_)) Replay(dc, w->PaintNow());
  }
  void Mouse(wxMouseEvent& e, int what) {
    Window* w = FromHandle(handle_);
    if (!w) return;
    const Point p{e.GetX(), e.GetY()};
    if (what == 0) input::MouseMove(*w, p);
    if (what == 1) input::MouseDown(*w, p);
    if (what == 2) input::MouseUp(*w, p);
    e.Skip();
  }
};

// The tab control: a strip of tabs over the display area; the pages are
// child windows inside it. Every tab shows in the one row: where the texts
// with their usual margins are wider than the row, the margins narrow and
// then the strip's font gets smaller until they fit (the pages below are laid
// out for one row). Only tabs that fit in no way are reached through two
// arrow buttons at the row's right end; the selected tab is then always
// scrolled into view.
class TabStrip : public DrawnWindow {
 public:
  TabStrip(wxWindow* parent, WindowHandle h, const wxRect& r) : DrawnWindow(parent, h, r) {
    Bind(wxEVT_LEFT_DOWN, &TabStrip::Clicked, this);
  }

 protected:
  void PaintBackground(wxDC& dc) override {
    DrawnWindow::PaintBackground(dc);
    auto* tab = As<TabControl>(FromHandle(handle_));
    if (!tab) return;
    FitTabs(dc, *tab);
    const wxSize size = GetClientSize();
    dc.SetPen(wxPen(wxColour(160, 160, 160)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(0, TabControl::kTabRowHeight - 1, size.x, size.y - TabControl::kTabRowHeight + 1);
    KeepSelectionInView(dc, *tab);
    const bool arrows = NeedsArrows(dc, *tab);
    if (arrows) dc.SetClippingRegion(0, 0, RowWidth(true), TabControl::kTabRowHeight);
    for (int i = first_; i < tab->count(); ++i) {
      const wxRect r = TabRect(dc, *tab, i);
      const bool selected = i == tab->cur_sel();
      dc.SetBrush(selected ? *wxWHITE_BRUSH : wxBrush(wxColour(225, 225, 225)));
      dc.DrawRectangle(r);
      dc.SetTextForeground(tab->EnabledInTree() ? *wxBLACK : wxColour(150, 150, 150));
      dc.DrawText(TabText(*tab, i), r.x + margin_, r.y + (r.height - dc.GetCharHeight()) / 2);
    }
    if (!arrows) return;
    dc.DestroyClippingRegion();
    for (int side = 0; side < 2; ++side) {
      const wxRect box = ArrowRect(side);
      dc.SetBrush(wxBrush(wxColour(235, 235, 235)));
      dc.DrawRectangle(box);
      dc.SetTextForeground(*wxBLACK);
      const wxString glyph = side == 0 ? "<" : ">";
      const wxSize extent = dc.GetTextExtent(glyph);
      dc.DrawText(glyph, box.x + (box.width - extent.x) / 2, box.y + (box.height - extent.y) / 2);
    }
  }

 private:
  static constexpr int kArrowWidth = 18;

  wxRect ArrowRect(int side) const {
    const int right = GetClientSize().x;
    return wxRect(right - (2 - side) * kArrowWidth, 2, kArrowWidth, TabControl::kTabRowHeight - 4);
  }
  // The room for tabs, with or without the arrows.
  int RowWidth(bool arrows) const { return GetClientSize().x - (arrows ? 2 * kArrowWidth + 2 : 0); }
  int TabWidth(wxDC& dc, TabControl& tab, int index) const {
    return dc.GetTextExtent(TabText(tab, index)).x + 2 * margin_;
  }
  int AllTabsWidth(wxDC& dc, TabControl& tab) const {
    int x = 2;
    for (int i = 0; i < tab.count(); ++i) x += TabWidth(dc, tab, i);
    return x;
  }
  // Chooses the margins and the font with which every tab fits in the row
  // and selects the font into `dc`.
  void FitTabs(wxDC& dc, TabControl& tab) {
    wxFont font = GetFont();
    margin_ = 8;
    dc.SetFont(font);
    if (AllTabsWidth(dc, tab) <= RowWidth(false)) return;
    margin_ = 4;
    while (AllTabsWidth(dc, tab) > RowWidth(false) && font.GetFractionalPointSize() > 6.0) {
      font.SetFractionalPointSize(font.GetFractionalPointSize() - 0.5);
      dc.SetFont(font);
    }
  }

 public:
  // What keeps a person from reading every tab at once: arrows needed, or a
  // text taller than the row.
  std::vector<std::string> Problems() {
    std::vector<std::string> problems;
    auto* tab = As<TabControl>(FromHandle(handle_));
    if (!tab) return problems;
    wxClientDC dc(this);
    FitTabs(dc, *tab);
    if (AllTabsWidth(dc, *tab) > RowWidth(false)) problems.push_back("not every tab fits in the row");
    if (dc.GetCharHeight() > TabControl::kTabRowHeight - 2) problems.push_back("tab texts taller than the row");
    return problems;
  }

 private:
  // A tab shows its text as a label does: "&&" is one '&', a single '&'
  // marks the mnemonic and is not drawn.
  static wxString TabText(TabControl& tab, int index) {
    return wxControl::RemoveMnemonics(ToWx(tab.Item(index)->text));
  }
  bool NeedsArrows(wxDC& dc, TabControl& tab) const { return first_ > 0 || AllTabsWidth(dc, tab) > RowWidth(false); }
  // Only when the selection changes: the arrows may scroll it out of view.
  void KeepSelectionInView(wxDC& dc, TabControl& tab) {
    const int selected = tab.cur_sel();
    first_ = std::clamp(first_, 0, std::max(0, tab.count() - 1));
    if (selected < 0 || selected == seen_selection_) return;
    seen_selection_ = selected;
    if (selected < first_) first_ = selected;
    while (first_ < selected) {
      int x = 2;
      for (int i = first_; i <= selected; ++i) x += TabWidth(dc, tab, i);
      if (x <= RowWidth(NeedsArrows(dc, tab))) break;
      ++first_;
    }
  }
  wxRect TabRect(wxDC& dc, TabControl& tab, int index) const {
    int x = 2;
    for (int i = first_; i <= index; ++i) {
      const int width = TabWidth(dc, tab, i);
      if (i == index) return wxRect(x, i == tab.cur_sel() ? 0 : 2, width, TabControl::kTabRowHeight - (i == tab.cur_sel() ? 0 : 2));
      x += width;
    }
    return {};
  }
  void Clicked(wxMouseEvent& e) {
    auto* tab = As<TabControl>(FromHandle(handle_));
    if (!tab) return;
    wxClientDC dc(this);
    FitTabs(dc, *tab);
    const bool arrows = NeedsArrows(dc, *tab);
    if (arrows) {
      for (int side = 0; side < 2; ++side) {
        if (!ArrowRect(side).Contains(e.GetPosition())) continue;
        int last_whole = first_;
        for (int x = 2, i = first_; i < tab->count() && (x += TabWidth(dc, *tab, i)) <= RowWidth(true); ++i) last_whole = i;
        if (side == 0 && first_ > 0) --first_;
        if (side == 1 && last_whole < tab->count() - 1) ++first_;
        Refresh(false);
        return;
      }
    }
    for (int i = first_; i < tab->count(); ++i) {
      const wxRect r = TabRect(dc, *tab, i);
      if (arrows && r.x >= RowWidth(true)) break;
      if (r.Contains(e.GetPosition())) {
        input::PickTab(*tab, i);
        return;
      }
    }
  }
  int first_ = 0;
  int seen_selection_ = -1;
  int margin_ = 8;
};

// The toolkit's window that shows a list control's column header, or null.
wxWindow* HeaderWindowOf(wxListCtrl* list) {
  for (wxWindow* child : list->GetChildren()) {
    if (static_cast<const void*>(child) == static_cast<const void*>(list->m_headerWin)) return child;
  }
  return nullptr;
}

// How far the rows of `list` are scrolled to the left, in pixels.
int ScrolledLeft(const wxListCtrl& list) {
  int units = 0;
  int pixels_per_unit = 0;
  list.GetViewStart(&units, nullptr);
  list.GetScrollPixelsPerUnit(&pixels_per_unit, nullptr);
  return units * pixels_per_unit;
}

// A list's header whose colours the program decides (custom drawing) is
// painted in them, each column with its heading; one nobody draws is left
// to the toolkit. The room right of the last column takes its colours.
void PaintHeader(WindowHandle list_handle, const wxListCtrl& list, wxWindow& window, wxPaintEvent& e) {
  auto* ours = As<ListView>(FromHandle(list_handle));
  Header* header = ours ? ours->header() : nullptr;
  const auto first = header ? header->ColumnColors(0) : std::nullopt;
  if (!first) {
    e.Skip();
    return;
  }
  wxPaintDC dc(&window);
  dc.SetFont(window.GetFont());
  dc.SetPen(wxPen(wxColour(160, 160, 160)));
  const wxSize size = window.GetClientSize();
  const int count = list.GetColumnCount();
  int x = -ScrolledLeft(list);
  // (one more round for the room right of the last column)
  for (int column = 0; column <= count && x < size.x; ++column) {
    const int width = column < count ? list.GetColumnWidth(column) : size.x - x;
    const int shown_as = std::clamp(column, 0, std::max(0, count - 1));
    const auto [text, background] = header->ColumnColors(shown_as).value_or(*first);
    dc.SetBrush(wxBrush(ToWx(background)));
    dc.DrawRectangle(x - 1, -1, width + 1, size.y + 1);
    if (column < count) {
      wxListItem item;
      item.SetMask(wxLIST_MASK_TEXT);
      list.GetColumn(column, item);
      dc.SetTextForeground(ToWx(text));
      dc.SetClippingRegion(x, 0, std::max(0, width - 4), size.y);
      dc.DrawText(item.GetText(), x + 4, (size.y - dc.GetCharHeight()) / 2);
      dc.DestroyClippingRegion();
    }
    x += width;
  }
}

// A control's tip is asked of its dialog each time the mouse comes over it,
// so the dialog may answer differently as its state changes.
void BindToolTip(wxWindow* wx, WindowHandle h) {
  wx->Bind(wxEVT_ENTER_WINDOW, [wx, h](wxMouseEvent& e) {
    Window* ours = FromHandle(h);
    const std::optional<std::string> tip = ours ? ToolTipTextOf(*ours) : std::nullopt;
    if (tip) wx->SetToolTip(ToWx(*tip));
    else if (wx->GetToolTip()) wx->UnsetToolTip();
    e.Skip();
  });
}

// The theme's controls are made for large fonts and touch: buttons, entries
// and drop-downs ask for more than 30 pixels of height, check boxes for
// wide margins. Dialog templates give controls the system's sizes (a push
// button 14 units high, a check box 10), so the controls get the system's
// compact paddings, for every window of the process.
void UseDialogControlMetrics() {
  static const char kCss[] =
      "button { min-height: 0; min-width: 0; padding: 0 4px; }\n"
      "entry { min-height: 0; padding: 0 3px; }\n"
      "combobox button, combobox entry { min-height: 0; padding-top: 1px; padding-bottom: 1px; }\n"
      "combobox button { padding-left: 4px; padding-right: 2px; }\n"
      "combobox arrow { min-width: 10px; min-height: 10px; }\n"
      "checkbutton, radiobutton { min-height: 0; padding: 0; }\n"
      "check, radio { min-width: 12px; min-height: 12px; margin: 0 4px 0 0; padding: 0; }\n"
      "scale { min-height: 0; min-width: 0; padding: 2px; }\n"
      "scale slider { min-width: 10px; min-height: 14px; margin: -5px; }\n"
      "scale marks.top, scale marks.bottom { margin: 0; }\n"
      "spinbutton button { min-height: 0; padding: 0 2px; }\n"
      "frame > border { margin: 0; }\n";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kCss, -1, nullptr);
  if (GdkScreen* screen = gdk_screen_get_default()) {
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(provider);
}

// A progress bar drawn as the system draws it: a sunken box filled from the
// left in the selection colour over its whole height (the theme's bar is a
// thin line in the middle of the box).
class ProgressBarWindow : public DrawnWindow {
 public:
  using DrawnWindow::DrawnWindow;

 protected:
  void PaintBackground(wxDC& dc) override {
    DrawnWindow::PaintBackground(dc);
    auto* bar = As<ProgressBar>(FromHandle(handle_));
    const wxSize size = GetClientSize();
    dc.SetPen(wxPen(wxColour(160, 160, 160)));
    dc.SetBrush(wxBrush(wxColour(240, 240, 240)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    if (!bar || bar->high() <= bar->low() || size.x <= 2) return;
    const int64_t span = bar->high() - bar->low();
    const int filled = static_cast<int>((size.x - 2) * static_cast<int64_t>(bar->position() - bar->low()) / span);
    if (filled <= 0) return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0, 120, 215)));
    dc.DrawRectangle(1, 1, filled, size.y - 2);
  }
};

class TwlWxApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

class WxBackend final : public DisplayBackend {
 public:
  const char* name() const override { return "wx"; }
  bool headless() const override { return false; }
  const TextMetrics& metrics() const override {
    const_cast<WxBackend*>(this)->EnsureStarted();
    return metrics_;
  }
  DialogUnits DialogBaseUnits(const Font& dialog_font) const override {
    const_cast<WxBackend*>(this)->EnsureStarted();
    return metrics_.BaseUnits(dialog_font);
  }

  void WindowCreated(Window& w) override;
  void WindowDestroyed(Window& w) override;
  void WindowChanged(Window& w, Aspect aspect) override;
  void Invalidated(Window& w) override {
    if (Mirror* m = MirrorData(w); m && m->wx && (m->drawn || w.kind() == ControlKind::kDialog)) m->wx->Refresh(false);
    // A list's header is shown by the list's own control.
    if (Mirror* m = w.kind() == ControlKind::kHeader && w.parent() ? MirrorData(*w.parent()) : nullptr; m && m->wx) {
      if (auto* list = dynamic_cast<wxListCtrl*>(m->wx)) {
        if (wxWindow* header = HeaderWindowOf(list)) header->Refresh(false);
      }
    }
  }
  void WaitForEvents(uint32_t max_ms) override;
  void Wake() override {
    if (started_) wxWakeUpIdle();
  }

  int MessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> FolderDialog(const FolderDialogRequest& request) override;
  bool SetClipboardText(std::string_view text) override;
  std::optional<std::string> ClipboardText() override;

  void EnsureStarted();

 private:
  wxWindow* Make(Window& w, wxWindow* parent, bool& drawn);
  wxWindow* MakeTopLevel(Dialog& d);
  void BindFocus(wxWindow* wx, WindowHandle h);
  void SyncText(Window& w, Mirror& m);
  void SyncState(Window& w, Mirror& m);
  static void Place(Window& w, Mirror& m);
  static bool WantsDrawing(const Window& w) {
    return (w.kind() == ControlKind::kButton || w.kind() == ControlKind::kStatic) &&
           (w.message_filter() != nullptr || w.HasStyle(style::kOwnerDraw));
  }
  wxWindow* OwnerWx(WindowHandle owner) {
    Window* o = FromHandle(owner);
    Mirror* m = o ? MirrorData(*o) : nullptr;
    return m ? m->wx : nullptr;
  }

  static constexpr int kMaxDispatchedAtOnce = 1000;
  bool started_ = false;
  wxEventLoopBase* loop_ = nullptr;
  WxTextMetrics metrics_;
};

void WxBackend::EnsureStarted() {
  if (started_) return;
  started_ = true;
  // Quiet the desktop's accessibility bus, which a private display lacks.
  setenv("NO_AT_BRIDGE", "1", 0);
  wxApp::SetInstance(new TwlWxApp);
  static char name[] = "twl";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  wxEntryStart(argc, argv);
  wxTheApp->CallOnInit();
  wxInitAllImageHandlers();
  UseDialogControlMetrics();
  loop_ = wxTheApp->GetTraits()->CreateEventLoop();
  wxEventLoopBase::SetActive(loop_);
}

void WxBackend::WaitForEvents(uint32_t max_ms) {
  EnsureStarted();
  // While a common dialog runs the toolkit's own modal loop, that loop is the
  // one the toolkit lets dispatch: a modal dialog of ours opened under it (by
  // the owner's timer, say) waits through it, or every dispatch would be
  // refused and nothing handled ever again.
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (!loop) loop = loop_;
  loop->DispatchTimeout(max_ms);
  // Bounded, and ended by a dispatch that ends its loop, so a stream of
  // events cannot keep the layer's queue waiting.
  for (int i = 0; i < kMaxDispatchedAtOnce && loop->Pending(); ++i) {
    if (!loop->Dispatch()) break;
  }
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

void WxBackend::BindFocus(wxWindow* wx, WindowHandle h) {
  wx->Bind(wxEVT_SET_FOCUS, [h](wxFocusEvent& e) {
    if (Window* w = FromHandle(h)) input::Focus(*w);
    e.Skip();
  });
}

wxWindow* WxBackend::MakeTopLevel(Dialog& d) {
  long wx_style = wxCLIP_CHILDREN;
  if (d.HasStyle(style::kCaption)) wx_style |= wxCAPTION;
  if (d.HasStyle(style::kSysMenu)) wx_style |= wxSYSTEM_MENU | wxCLOSE_BOX;
  if (d.HasStyle(style::kMinimizeBox)) wx_style |= wxMINIMIZE_BOX;
  if (!d.HasStyle(style::kCaption)) wx_style |= wxBORDER_SIMPLE;
  auto* frame = new wxDialog(OwnerWx(d.owner()), wxID_ANY, ToWx(d.text()), wxDefaultPosition, wxDefaultSize, wx_style);
  frame->SetClientSize(d.rect().width(), d.rect().height());
  frame->CentreOnScreen();
  const WindowHandle h = d.handle();
  // Controls stay where the template puts them: left to itself, the toolkit
  // stretches a dialog's only control over its whole client area.
  frame->Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
  frame->Bind(wxEVT_CLOSE_WINDOW, [h](wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
    if (auto* dialog = As<Dialog>(FromHandle(h))) input::CloseBox(*dialog);
  });
  frame->Bind(wxEVT_CHAR_HOOK, [h](wxKeyEvent& e) {
    auto* dialog = As<Dialog>(FromHandle(h));
    if (!dialog) return;
    if (e.GetKeyCode() == WXK_ESCAPE) {
      input::PressEscape(*dialog);
      return;
    }
    // The layer moves the focus itself, so the controls get their
    // kill-focus notifications as with a click; the display follows it.
    if (e.GetKeyCode() == WXK_TAB && !e.ControlDown() && !e.AltDown()) {
      input::PressTab(*dialog, e.ShiftDown());
      return;
    }
    if (e.AltDown() && !e.ControlDown() && e.GetKeyCode() < 128 && std::isalnum(e.GetKeyCode())) {
      if (input::PressMnemonic(*dialog, static_cast<char>(e.GetKeyCode()))) return;
    }
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
      auto* edit = As<Edit>(Window::Focus());
      if (!(edit && edit->multi_line() && edit->HasStyle(style::kEditWantReturn))) {
        input::PressEnter(*dialog);
        return;
      }
    }
    e.Skip();
  });
  frame->Bind(wxEVT_ICONIZE, [h](wxIconizeEvent& e) {
    if (auto* dialog = As<Dialog>(FromHandle(h))) {
      input::SystemCommand(*dialog, e.IsIconized() ? syscmd::kMinimize : syscmd::kRestore);
    }
  });
  // The toolkit has no system menu of the window; its entries are offered
  // on the dialog's context menu instead.
  frame->Bind(wxEVT_CONTEXT_MENU, [frame, h](wxContextMenuEvent&) {
    auto* dialog = As<Dialog>(FromHandle(h));
    Menu* menu = dialog ? dialog->SystemMenu() : nullptr;
    if (!menu || menu->entries().empty()) return;
    wxMenu popup;
    for (size_t i = 0; i < menu->entries().size(); ++i) {
      const Menu::Entry& e = menu->entries()[i];
      if (e.separator) popup.AppendSeparator();
      else popup.Append(wxID_HIGHEST + 1 + static_cast<int>(i), ToWx(e.text));
    }
    const int chosen = frame->GetPopupMenuSelectionFromUser(popup);
    if (chosen == wxID_NONE) return;
    dialog = As<Dialog>(FromHandle(h));
    menu = dialog ? dialog->SystemMenu() : nullptr;
    const size_t index = static_cast<size_t>(chosen - wxID_HIGHEST - 1);
    if (menu && index < menu->entries().size()) input::SystemCommand(*dialog, menu->entries()[index].id);
  });
  return frame;
}

wxWindow* WxBackend::Make(Window& w, wxWindow* parent, bool& drawn) {
  const wxRect r = ToWx(w.rect());
  const WindowHandle h = w.handle();
  drawn = false;
  if (WantsDrawing(w)) {
    drawn = true;
    return new DrawnWindow(parent, h, r);
  }
  switch (w.kind()) {
    case ControlKind::kDialog: {
      auto* panel = new wxPanel(parent, wxID_ANY, r.GetPosition(), r.GetSize(), wxTAB_TRAVERSAL | wxCLIP_CHILDREN);
      panel->Bind(wxEVT_PAINT, [h, panel](wxPaintEvent&) {
        wxPaintDC dc(panel);
        if (Window* ours = FromHandle(h)) Replay(dc, ours->PaintNow());
      });
      return panel;
    }
    case ControlKind::kStatic: {
      const uint32_t align = w.style() & style::kTextAlignMask;
      long s = wxST_NO_AUTORESIZE;
      if (align == style::kTextCentre) s |= wxALIGN_CENTRE_HORIZONTAL;
      if (align == style::kTextRight) s |= wxALIGN_RIGHT;
      auto* text = new wxStaticText(parent, wxID_ANY, ToWx(w.text()), r.GetPosition(), r.GetSize(), s);
      if (w.HasStyle(style::kTextNotify)) {
        text->Bind(wxEVT_LEFT_UP, [h](wxMouseEvent&) {
          if (Window* ours = FromHandle(h)) input::Click(*ours);
        });
      }
      return text;
    }
    case ControlKind::kPicture:
      return new wxStaticBitmap(parent, wxID_ANY, wxNullBitmap, r.GetPosition(), r.GetSize());
    case ControlKind::kGroupBox:
      return new wxStaticBox(parent, wxID_ANY, ToWx(w.text()), r.GetPosition(), r.GetSize());
    case ControlKind::kButton: {
      auto& b = static_cast<Button&>(w);
      auto click = [h](wxCommandEvent&) {
        Window* ours = FromHandle(h);
        if (!ours) return;
        input::Click(*ours);
        // A button the layer does not tick by itself keeps the layer's state.
        if (auto* again = FromHandle(h)) {
          if (Mirror* m = MirrorData(*again)) {
            if (auto* cb = dynamic_cast<wxCheckBox*>(m->wx)) cb->SetValue(static_cast<Button*>(again)->check() != 0);
            if (auto* rb = dynamic_cast<wxRadioButton*>(m->wx)) rb->SetValue(static_cast<Button*>(again)->check() != 0);
          }
        }
      };
      wxWindow* made = nullptr;
      if (b.is_check_box()) {
        made = new wxCheckBox(parent, wxID_ANY, ToWx(w.text()), r.GetPosition(), r.GetSize());
        made->Bind(wxEVT_CHECKBOX, click);
      } else if (b.is_radio()) {
        made = new wxRadioButton(parent, wxID_ANY, ToWx(w.text()), r.GetPosition(), r.GetSize(),
                                 w.HasStyle(style::kGroup) ? wxRB_GROUP : 0);
        made->Bind(wxEVT_RADIOBUTTON, click);
      } else {
        auto* button = new wxButton(parent, wxID_ANY, ToWx(w.text()), r.GetPosition(), r.GetSize());
        button->SetLabel(LabelOf(w, button));
        if (b.is_default()) button->SetDefault();
        made = button;
        made->Bind(wxEVT_BUTTON, click);
      }
      BindFocus(made, h);
      return made;
    }
    case ControlKind::kEdit: {
      auto& e = static_cast<Edit&>(w);
      long s = wxTE_NOHIDESEL;
      if (e.multi_line()) s |= wxTE_MULTILINE;
      if (e.read_only()) s |= wxTE_READONLY;
      if (w.HasStyle(style::kEditCentre)) s |= wxTE_CENTRE;
      auto* text = new wxTextCtrl(parent, wxID_ANY, ToWx(w.text()), r.GetPosition(), r.GetSize(), s);
      text->Bind(wxEVT_TEXT, [h, text](wxCommandEvent&) {
        auto* ours = As<Edit>(FromHandle(h));
        if (!ours) return;
        ours->UserSetText(FromWx(text->GetValue()));
        if (auto* again = As<Edit>(FromHandle(h)); again && FromWx(text->GetValue()) != again->text()) {
          text->ChangeValue(ToWx(again->text()));
          text->SetInsertionPointEnd();
        }
      });
      BindFocus(text, h);
      return text;
    }
    case ControlKind::kComboBox: {
      auto& c = static_cast<ComboBox&>(w);
      if (!c.has_edit()) {
        auto* choice = new wxChoice(parent, wxID_ANY, r.GetPosition(), wxSize(r.width, -1));
        choice->Bind(wxEVT_CHOICE, [h, choice](wxCommandEvent&) {
          if (Window* ours = FromHandle(h)) input::PickItem(*ours, choice->GetSelection());
        });
        BindFocus(choice, h);
        return choice;
      }
      auto* combo = new wxComboBox(parent, wxID_ANY, ToWx(w.text()), r.GetPosition(), wxSize(r.width, -1));
      combo->Bind(wxEVT_COMBOBOX, [h, combo](wxCommandEvent&) {
        if (Window* ours = FromHandle(h)) input::PickItem(*ours, combo->GetSelection());
      });
      combo->Bind(wxEVT_TEXT, [h, combo](wxCommandEvent&) {
        if (auto* ours = As<ComboBox>(FromHandle(h))) ours->UserSetText(FromWx(combo->GetValue()));
      });
      BindFocus(combo, h);
      return combo;
    }
    case ControlKind::kListBox: {
      auto* list = new wxListBox(parent, wxID_ANY, r.GetPosition(), r.GetSize());
      list->Bind(wxEVT_LISTBOX, [h, list](wxCommandEvent&) {
        if (Window* ours = FromHandle(h)) input::PickItem(*ours, list->GetSelection());
      });
      BindFocus(list, h);
      return list;
    }
    case ControlKind::kListView: {
      long s = wxLC_REPORT | wxBORDER_SUNKEN;
      if (w.HasStyle(style::kListSingleSelection)) s |= wxLC_SINGLE_SEL;
      if (w.HasStyle(style::kListNoColumnHeader)) s |= wxLC_NO_HEADER;
      auto* list = new wxListCtrl(parent, wxID_ANY, r.GetPosition(), r.GetSize(), s);
      if (wxWindow* header = HeaderWindowOf(list)) {
        header->Bind(wxEVT_PAINT, [h, list, header](wxPaintEvent& e) { PaintHeader(h, *list, *header, e); });
      }
      list->Bind(wxEVT_LIST_ITEM_SELECTED, [h](wxListEvent& e) {
        auto* ours = As<ListView>(FromHandle(h));
        if (ours && ours->selected_row() != e.GetIndex()) input::PickRow(*ours, static_cast<int>(e.GetIndex()));
      });
      BindFocus(list, h);
      return list;
    }
    case ControlKind::kTrackbar: {
      auto& t = static_cast<Trackbar&>(w);
      long s = t.vertical() ? wxSL_VERTICAL : wxSL_HORIZONTAL;
      if (w.HasStyle(style::kTrackbarAutoTicks)) s |= wxSL_AUTOTICKS;
      auto* slider = new wxSlider(parent, wxID_ANY, t.position(), t.min(), t.max(), r.GetPosition(), r.GetSize(), s);
      auto scrolled = [h, slider](ScrollCode code) {
        return [h, slider, code](wxScrollEvent&) {
          if (auto* ours = As<Trackbar>(FromHandle(h))) ours->UserMoved(code, slider->GetValue());
        };
      };
      slider->Bind(wxEVT_SCROLL_THUMBTRACK, scrolled(ScrollCode::kThumbTrack));
      slider->Bind(wxEVT_SCROLL_THUMBRELEASE, scrolled(ScrollCode::kThumbPosition));
      slider->Bind(wxEVT_SCROLL_LINEUP, scrolled(ScrollCode::kLineUp));
      slider->Bind(wxEVT_SCROLL_LINEDOWN, scrolled(ScrollCode::kLineDown));
      slider->Bind(wxEVT_SCROLL_PAGEUP, scrolled(ScrollCode::kPageUp));
      slider->Bind(wxEVT_SCROLL_PAGEDOWN, scrolled(ScrollCode::kPageDown));
      slider->Bind(wxEVT_SCROLL_TOP, scrolled(ScrollCode::kTop));
      slider->Bind(wxEVT_SCROLL_BOTTOM, scrolled(ScrollCode::kBottom));
      BindFocus(slider, h);
      return slider;
    }
    case ControlKind::kProgressBar:
      drawn = true;
      return new ProgressBarWindow(parent, h, r);
    case ControlKind::kTabControl:
      return new TabStrip(parent, h, r);
    case ControlKind::kHeader:
      return nullptr;  // the list control shows its own header
  }
  return nullptr;
}

void WxBackend::WindowCreated(Window& w) {
  EnsureStarted();
  wxWindow* parent = nullptr;
  if (w.parent()) {
    Mirror* pm = MirrorData(*w.parent());
    if (!pm || !pm->wx) return;  // inside something shown as one piece
    parent = pm->wx;
  }
  auto mirror = std::make_unique<Mirror>();
  if (!w.parent()) {
    auto* d = As<Dialog>(&w);
    if (!d) return;
    mirror->wx = MakeTopLevel(*d);
    mirror->wx->Bind(wxEVT_PAINT, [h = w.handle(), frame = mirror->wx](wxPaintEvent&) {
      wxPaintDC dc(frame);
      if (Window* ours = FromHandle(h)) Replay(dc, ours->PaintNow());
    });
  } else {
    mirror->wx = Make(w, parent, mirror->drawn);
    if (mirror->wx) BindToolTip(mirror->wx, w.handle());
  }
  if (!mirror->wx) return;
  Mirror* m = mirror.release();
  w.backend_data = m;
  m->wx->Enable(w.enabled());
  if (w.parent()) m->wx->Show(w.visible());
  SyncState(w, *m);
  if (w.parent()) Place(w, *m);
}

void WxBackend::WindowDestroyed(Window& w) {
  Mirror* m = MirrorData(w);
  if (!m) return;
  w.backend_data = nullptr;
  if (m->wx) m->wx->Destroy();
  delete m;
}

void WxBackend::SyncText(Window& w, Mirror& m) {
  if (m.drawn) {
    m.wx->Refresh(false);
    return;
  }
  if (auto* text = dynamic_cast<wxTextCtrl*>(m.wx)) {
    if (FromWx(text->GetValue()) != w.text()) text->ChangeValue(ToWx(w.text()));
    return;
  }
  if (auto* combo = dynamic_cast<wxComboBox*>(m.wx)) {
    if (FromWx(combo->GetValue()) != w.text()) {
      combo->ChangeValue(ToWx(w.text()));
      if (w.HasFocus()) combo->SetInsertionPointEnd();
    }
    return;
  }
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(m.wx)) {
    top->SetTitle(ToWx(w.text()));
    return;
  }
  if (dynamic_cast<wxChoice*>(m.wx) || dynamic_cast<wxListBox*>(m.wx) || dynamic_cast<wxListCtrl*>(m.wx)) return;
  const wxString label = LabelOf(w, m.wx);
  if (auto* text = dynamic_cast<wxStaticText*>(m.wx)) {
    // A static text breaks its lines at blanks where they are wider than the
    // control, as the system's do.
    if (text->GetLabel() != label || text->GetFont() != ToWxFont(w.font())) {
      text->SetFont(ToWxFont(w.font()));
      text->SetLabel(label);
      text->Wrap(w.rect().width());
    }
    return;
  }
  if (m.wx->GetLabel() != label) m.wx->SetLabel(label);
}

// True when the list changed.
template <typename List>
bool SyncItems(List* list, const std::vector<std::string>& items, int selection) {
  bool same = static_cast<int>(list->GetCount()) == static_cast<int>(items.size());
  for (size_t i = 0; same && i < items.size(); ++i) same = FromWx(list->GetString(static_cast<unsigned>(i))) == items[i];
  if (!same) {
    wxArrayString strings;
    for (const auto& s : items) strings.Add(ToWx(s));
    list->Set(strings);
  }
  if (list->GetSelection() == selection) return !same;
  list->SetSelection(selection < 0 ? wxNOT_FOUND : selection);
  return true;
}

// Where the toolkit draws a group box's caption, in its parent's
// coordinates: at the box's top left, as tall as the caption's line. Empty
// for other controls and boxes without a caption.
wxRect CaptionRect(Window& w) {
  Mirror* m = MirrorData(w);
  auto* box = m && m->wx ? dynamic_cast<wxStaticBox*>(m->wx) : nullptr;
  if (!box || w.text().empty()) return {};
  GtkWidget* label = gtk_frame_get_label_widget(GTK_FRAME(box->GetHandle()));
  if (!label) return {};
  int min_width = 0;
  int width = 0;
  gtk_widget_get_preferred_width(label, &min_width, &width);
  int min_height = 0;
  int height = 0;
  gtk_widget_get_preferred_height(label, &min_height, &height);
  const Rect r = w.rect();
  return {r.left, r.top, std::min(width + 4, r.width()), height};
}

// Puts a native control at its rectangle, grown where the toolkit needs more
// room than the template gives (drawn smaller, the toolkit would draw it
// over its neighbours anyway, and complain): taller about its middle, wider
// to the right. A drop-down list shows its selection field only, as high as
// the toolkit makes it; the template's height is that of the open list.
void WxBackend::Place(Window& w, Mirror& m) {
  wxRect r = ToWx(w.rect());
  if (m.drawn && w.parent()) {
    // A control laid on a group box's edge begins after the box's caption,
    // which the toolkit draws over the edge, so the caption stays readable.
    for (Window* sibling : w.parent()->children()) {
      const wxRect caption = CaptionRect(*sibling);
      if (sibling != &w && r.Intersects(caption) && caption.GetRight() + 4 < r.GetRight()) {
        const int right = r.GetRight();
        r.SetLeft(caption.GetRight() + 4);
        r.SetRight(right);
      }
    }
  }
  if (m.drawn || !w.parent() || w.kind() == ControlKind::kDialog) {
    m.wx->SetSize(r);
    return;
  }
  auto* widget = static_cast<GtkWidget*>(m.wx->GetHandle());
  if (widget) {
    int min_width = 0;
    int natural_width = 0;
    gtk_widget_get_preferred_width(widget, &min_width, &natural_width);
    if (r.width < min_width) r.width = min_width;
    int min_height = 0;
    int natural_height = 0;
    gtk_widget_get_preferred_height_for_width(widget, r.width, &min_height, &natural_height);
    if (w.kind() == ControlKind::kComboBox) {
      // (the toolkit may not have measured a new font yet: the text's
      // height with a small frame is the least)
      r.height = std::max({min_height, natural_height, m.wx->GetCharHeight() + 8});
    } else if (r.height < min_height) {
      r.y -= (min_height - r.height) / 2;
      r.height = min_height;
    }
  }
  m.wx->SetSize(r);
}

void WxBackend::SyncState(Window& w, Mirror& m) {
  SyncText(w, m);
  if (m.drawn) return;
  if (const wxFont font = ToWxFont(w.font()); m.wx->GetFont() != font) {
    m.wx->SetFont(font);
    if (w.parent()) Place(w, m);
  }
  switch (w.kind()) {
    case ControlKind::kDialog: {
      auto& d = static_cast<Dialog&>(w);
      if (auto* top = dynamic_cast<wxTopLevelWindow*>(m.wx)) {
        if (d.big_icon() && !d.big_icon()->empty()) {
          wxIcon icon;
          icon.CopyFromBitmap(ToWx(*d.big_icon()));
          top->SetIcon(icon);
        }
        if (d.minimized() != top->IsIconized()) top->Iconize(d.minimized());
      }
      m.wx->Refresh(false);
      break;
    }
    case ControlKind::kPicture:
      if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(m.wx)) {
        const auto& image = static_cast<Picture&>(w).image();
        bitmap->SetBitmap(image ? ToWx(*image) : wxNullBitmap);
      }
      break;
    case ControlKind::kButton: {
      auto& b = static_cast<Button&>(w);
      if (auto* cb = dynamic_cast<wxCheckBox*>(m.wx)) cb->SetValue(b.check() != 0);
      if (auto* rb = dynamic_cast<wxRadioButton*>(m.wx)) rb->SetValue(b.check() != 0);
      break;
    }
    case ControlKind::kEdit: {
      auto& e = static_cast<Edit&>(w);
      if (auto* text = dynamic_cast<wxTextCtrl*>(m.wx)) {
        text->SetEditable(!e.read_only());
        if (!e.multi_line() && e.limit() < 0x7FFFFFFE) text->SetMaxLength(static_cast<unsigned long>(e.limit()));
        text->SetInsertionPoint(static_cast<long>(e.selection_end()));
        if (e.multi_line()) text->ShowPosition(static_cast<long>(e.selection_end()));
      }
      break;
    }
    case ControlKind::kComboBox: {
      auto& c = static_cast<ComboBox&>(w);
      std::vector<std::string> items;
      for (int i = 0; i < c.count(); ++i) items.push_back(c.ItemText(i));
      if (auto* choice = dynamic_cast<wxChoice*>(m.wx)) SyncItems(choice, items, c.cur_sel());
      if (auto* combo = dynamic_cast<wxComboBox*>(m.wx)) {
        bool changed = SyncItems(combo, items, c.cur_sel());
        if (FromWx(combo->GetValue()) != c.text()) {
          combo->ChangeValue(ToWx(c.text()));
          changed = true;
        }
        // A line being typed in keeps its caret after its text when the
        // program refills it (the toolkit would put it in front).
        if (changed && c.HasFocus()) combo->SetInsertionPointEnd();
      }
      break;
    }
    case ControlKind::kListBox: {
      auto& l = static_cast<ListBox&>(w);
      std::vector<std::string> items;
      for (int i = 0; i < l.count(); ++i) items.push_back(l.ItemText(i));
      if (auto* list = dynamic_cast<wxListBox*>(m.wx)) SyncItems(list, items, l.cur_sel());
      break;
    }
    case ControlKind::kListView: {
      auto& l = static_cast<ListView&>(w);
      auto* list = dynamic_cast<wxListCtrl*>(m.wx);
      if (!list || !l.redraw()) break;
      list->Freeze();
      list->ClearAll();
      for (size_t c = 0; c < l.columns().size(); ++c) {
        const ListColumn& col = l.columns()[c];
        const int align = col.format == 1 ? wxLIST_FORMAT_RIGHT : col.format == 2 ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT;
        list->InsertColumn(static_cast<long>(c), ToWx(col.heading), align, col.width);
      }
      for (int row = 0; row < l.item_count(); ++row) {
        list->InsertItem(row, ToWx(l.ItemText(row, 0)));
        for (size_t c = 1; c < l.columns().size(); ++c) list->SetItem(row, static_cast<int>(c), ToWx(l.ItemText(row, static_cast<int>(c))));
        const auto [text, background] = l.RowColors(row);
        list->SetItemTextColour(row, ToWx(text));
        list->SetItemBackgroundColour(row, ToWx(background));
      }
      if (l.item_count() > 0) list->EnsureVisible(std::min(l.item_count() - 1, l.top_index() + l.VisibleRowCount() - 1));
      list->Thaw();
      break;
    }
    case ControlKind::kTrackbar: {
      auto& t = static_cast<Trackbar&>(w);
      if (auto* slider = dynamic_cast<wxSlider*>(m.wx)) {
        if (slider->GetMin() != t.min() || slider->GetMax() != t.max()) slider->SetRange(t.min(), t.max());
        if (slider->GetValue() != t.position()) slider->SetValue(t.position());
        if (t.HasStyle(style::kTrackbarAutoTicks)) slider->SetTickFreq(t.tick_frequency());
        slider->SetLineSize(t.line_size());
        slider->SetPageSize(t.page_size());
      }
      break;
    }
    case ControlKind::kTabControl:
      m.wx->Refresh(false);
      break;
    default:
      break;
  }
}

// A modal dialog of ours that opens while a modal window holds the input (a
// common dialog, running the toolkit's modal loop, or a dialog of ours that
// took it so) stands over that window and takes the input from it, as a
// modal dialog over another does: otherwise it could be seen but never
// answered. The other window has the input back when ours goes.
void TakeInputAsModal(Window& w, wxTopLevelWindow& top) {
  auto* dialog = As<Dialog>(&w);
  auto* ours = GTK_WINDOW(top.GetHandle());
  GtkWidget* holder = gtk_grab_get_current();
  if (!dialog || !dialog->is_modal() || !ours || !holder) return;
  GtkWidget* holder_window = gtk_widget_get_toplevel(holder);
  if (holder_window == GTK_WIDGET(ours)) return;
  if (GTK_IS_WINDOW(holder_window)) gtk_window_set_transient_for(ours, GTK_WINDOW(holder_window));
  gtk_window_set_modal(ours, TRUE);
}

void WxBackend::WindowChanged(Window& w, Aspect aspect) {
  Mirror* m = MirrorData(w);
  if (!m || !m->wx) return;
  switch (aspect) {
    case Aspect::kText:
      SyncText(w, *m);
      if (!m->drawn && w.parent()) Place(w, *m);
      break;
    case Aspect::kEnabled:
      m->wx->Enable(w.enabled());
      if (m->drawn) m->wx->Refresh(false);
      break;
    case Aspect::kVisible:
      if (auto* top = dynamic_cast<wxTopLevelWindow*>(m->wx)) {
        if (w.visible()) TakeInputAsModal(w, *top);
        top->Show(w.visible());
        if (w.visible()) top->Raise();
      } else {
        m->wx->Show(w.visible());
        // What the window covered, or now covers, is the parent's to draw
        // again: a hidden page must not stay on the screen under the next.
        if (wxWindow* parent = m->wx->GetParent()) parent->RefreshRect(m->wx->GetRect(), false);
        if (w.visible()) m->wx->Refresh(false);
      }
      break;
    case Aspect::kRect:
      if (auto* top = dynamic_cast<wxTopLevelWindow*>(m->wx)) top->SetClientSize(w.rect().width(), w.rect().height());
      else Place(w, *m);
      break;
    case Aspect::kFilter:
      if (w.kind() != ControlKind::kProgressBar && WantsDrawing(w) != m->drawn && w.parent()) {
        // Painted by the layer from now on (a skin), or native again.
        wxWindow* parent = m->wx->GetParent();
        m->wx->Destroy();
        m->wx = Make(w, parent, m->drawn);
        if (m->wx) {
          BindToolTip(m->wx, w.handle());
          m->wx->Enable(w.enabled());
          m->wx->Show(w.visible());
          SyncState(w, *m);
        }
      }
      break;
    case Aspect::kFocus:
      if (!m->drawn && wxWindow::FindFocus() != m->wx) {
        m->wx->SetFocus();
        // Focus given back to a line puts the caret after its text.
        if (auto* combo = dynamic_cast<wxComboBox*>(m->wx)) combo->SetInsertionPointEnd();
      }
      break;
    case Aspect::kFont:
    case Aspect::kState:
    case Aspect::kStyle:
    case Aspect::kImage: SyncState(w, *m); break;
  }
}

// --- common dialogs -------------------------------------------------------

// While a message box or common dialog runs the toolkit's own modal loop, the
// layer's queue of this thread keeps being served (timers, posted messages,
// calls of worker threads), as the system's modal loops dispatch the owner's
// messages: a tool's polling timer must not stop because a file dialog is open.
class QueueKeepsRunning {
 public:
  QueueKeepsRunning() : queue_(MessageQueue::CurrentIfAny()) {
    if (!queue_) return;
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (queue_ && queue_->OnOwnThread()) queue_->PumpUntilIdle();
    });
    timer_.Start(kPeriodMs);
  }
  ~QueueKeepsRunning() { timer_.Stop(); }
  QueueKeepsRunning(const QueueKeepsRunning&) = delete;
  QueueKeepsRunning& operator=(const QueueKeepsRunning&) = delete;

 private:
  static constexpr int kPeriodMs = 20;
  std::shared_ptr<MessageQueue> queue_;
  wxTimer timer_;
};

// The toolkit matches a filter's patterns minding case; the system does not.
// The toolkit gets the patterns as they are written, since it takes the
// extension of a name it proposes from them (a name must never end in a
// pattern made for matching), and each of its filters gets the case-free form
// of the same patterns besides, which lets every other spelling through.
void MatchFiltersWithoutCase(wxFileDialog& box, const std::vector<FileFilter>& filters) {
  auto* chooser = GTK_FILE_CHOOSER(box.GetHandle());
  if (!chooser) return;
  GSList* shown = gtk_file_chooser_list_filters(chooser);
  size_t index = 0;
  for (GSList* l = shown; l && index < filters.size(); l = l->next, ++index) {
    const wxString patterns = ToWx(CaseFreePattern(filters[index].pattern));
    for (wxString pattern : wxSplit(patterns, ';', '\0')) {
      pattern.Trim(true).Trim(false);
      if (!pattern.empty()) gtk_file_filter_add_pattern(GTK_FILE_FILTER(l->data), pattern.utf8_str());
    }
  }
  g_slist_free(shown);
}

// A line of text at `position` in the folder dialog, above its folders: the
// toolkit's dialog has no place for the system's instruction and status text.
GtkLabel* AddFolderDialogLine(wxDirDialog& box, const std::string& text, int position) {
  auto* dialog = GTK_DIALOG(box.GetHandle());
  if (!dialog) return nullptr;
  GtkWidget* label = gtk_label_new(ToWx(text).utf8_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_widget_set_margin_start(label, 6);
  gtk_widget_set_margin_end(label, 6);
  gtk_widget_set_margin_top(label, 6);
  gtk_widget_set_margin_bottom(label, 6);
  GtkWidget* content = gtk_dialog_get_content_area(dialog);
  gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(content), label, position);
  gtk_widget_show(label);
  return GTK_LABEL(label);
}

// The folder dialog on the display. The instruction stands above the folders
// (the toolkit would make it the caption, which the request names itself),
// the status text under it; the toolkit's chooser tells of each new
// selection, which is what the dialog hands back when it is chosen.
class WxFolderDialogState final : public FolderDialogState {
 public:
  WxFolderDialogState(const FolderDialogRequest& request, wxDirDialog& box) : FolderDialogState(request) {
    int position = 0;
    if (!request.instruction.empty()) AddFolderDialogLine(box, request.instruction, position++);
    if (request.status_text) status_ = AddFolderDialogLine(box, "", position);
    if (auto* chooser = GTK_FILE_CHOOSER(box.GetHandle())) {
      g_signal_connect(chooser, "selection-changed", G_CALLBACK(&WxFolderDialogState::ChooserMoved), this);
      g_signal_connect(chooser, "current-folder-changed", G_CALLBACK(&WxFolderDialogState::ChooserMoved), this);
      chooser_ = chooser;
    }
  }
  ~WxFolderDialogState() override {
    if (chooser_) g_signal_handlers_disconnect_by_data(chooser_, this);
  }

 protected:
  void StatusTextChanged() override {
    if (status_) gtk_label_set_text(status_, ToWx(status_text()).utf8_str());
  }

 private:
  static void ChooserMoved(GtkFileChooser* chooser, gpointer self) {
    // (the chooser selects a folder, or offers the one it shows when none)
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (!name) name = gtk_file_chooser_get_current_folder(chooser);
    if (!name) return;
    const wxString folder(name, *wxConvFileName);
    g_free(name);
    static_cast<WxFolderDialogState*>(self)->Select(FromWx(folder));
  }

  GtkLabel* status_ = nullptr;
  GtkFileChooser* chooser_ = nullptr;
};

int WxBackend::MessageBox(const MessageBoxRequest& request) {
  EnsureStarted();
  long s = 0;
  switch (request.type & mb::kButtonsMask) {
    case mb::kOkCancel: s = wxOK | wxCANCEL; break;
    case mb::kYesNo: s = wxYES_NO; break;
    case mb::kYesNoCancel: s = wxYES_NO | wxCANCEL; break;
    case mb::kRetryCancel: s = wxOK | wxCANCEL; break;
    case mb::kAbortRetryIgnore: s = wxYES_NO | wxCANCEL; break;
    default: s = wxOK; break;
  }
  switch (request.type & mb::kIconMask) {
    case mb::kIconError: s |= wxICON_ERROR; break;
    case mb::kIconQuestion: s |= wxICON_QUESTION; break;
    case mb::kIconWarning: s |= wxICON_WARNING; break;
    case mb::kIconInformation: s |= wxICON_INFORMATION; break;
    default: break;
  }
  wxMessageDialog box(OwnerWx(request.owner), ToWx(request.text), ToWx(request.caption), s);
  const uint32_t buttons = request.type & mb::kButtonsMask;
  if (buttons == mb::kRetryCancel) box.SetOKCancelLabels(wxString("&Retry"), wxString("&Cancel"));
  if (buttons == mb::kAbortRetryIgnore) box.SetYesNoCancelLabels(wxString("&Abort"), wxString("&Retry"), wxString("&Ignore"));
  const QueueKeepsRunning queue;
  const int answer = box.ShowModal();
  if (buttons == mb::kRetryCancel) return answer == wxID_OK ? kIdRetry : kIdCancel;
  if (buttons == mb::kAbortRetryIgnore) return answer == wxID_YES ? kIdAbort : answer == wxID_NO ? kIdRetry : kIdIgnore;
  switch (answer) {
    case wxID_OK: return kIdOk;
    case wxID_YES: return kIdYes;
    case wxID_NO: return kIdNo;
    default: return kIdCancel;
  }
}

std::optional<std::string> WxBackend::FileDialog(const FileDialogRequest& request) {
  EnsureStarted();
  wxString wildcard;
  for (const FileFilter& f : request.filters) {
    if (!wildcard.empty()) wildcard += "|";
    wildcard += ToWx(f.description) + "|" + ToWx(f.pattern);
  }
  long s = request.save ? wxFD_SAVE : wxFD_OPEN;
  if (request.file_must_exist && !request.save) s |= wxFD_FILE_MUST_EXIST;
  // The question before an existing file is taken is asked below, in the
  // system's words, and only when the request says so.
  std::string folder;
  std::string name = request.initial_path;
  if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos) {
    folder = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  wxFileDialog box(OwnerWx(request.owner), ToWx(request.title), ToWx(folder), ToWx(name),
                   wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard, s);
  MatchFiltersWithoutCase(box, request.filters);
  if (!request.filters.empty()) box.SetFilterIndex(request.filter_index);
  const QueueKeepsRunning queue;
  while (true) {
    if (box.ShowModal() != wxID_OK) return std::nullopt;
    const std::string chosen = FromWx(box.GetPath());
    if (!request.save || !request.overwrite_prompt || !wxFileExists(box.GetPath())) return chosen;
    MessageBoxRequest question;
    question.owner = request.owner;
    question.text = OverwriteQuestion(chosen);
    question.caption = request.title;
    question.type = mb::kYesNo | mb::kIconWarning;
    if (MessageBox(question) == kIdYes) return chosen;
  }
}

std::optional<std::string> WxBackend::FolderDialog(const FolderDialogRequest& request) {
  EnsureStarted();
  wxDirDialog box(OwnerWx(request.owner), ToWx(request.instruction.empty() ? request.caption : request.instruction),
                  ToWx(request.initial_folder), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (!request.caption.empty()) box.SetTitle(ToWx(request.caption));
  WxFolderDialogState dialog(request, box);
  dialog.Select(request.initial_folder);
  const QueueKeepsRunning queue;
  if (box.ShowModal() != wxID_OK) return std::nullopt;
  return FromWx(box.GetPath());
}

bool WxBackend::SetClipboardText(std::string_view text) {
  EnsureStarted();
  if (!wxTheClipboard->Open()) return false;
  wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
  wxTheClipboard->Flush();
  wxTheClipboard->Close();
  return true;
}

std::optional<std::string> WxBackend::ClipboardText() {
  EnsureStarted();
  if (!wxTheClipboard->Open()) return std::nullopt;
  std::optional<std::string> result;
  if (wxTheClipboard->IsSupported(wxDF_TEXT)) {
    wxTextDataObject data;
    wxTheClipboard->GetData(data);
    result = FromWx(data.GetText());
  }
  wxTheClipboard->Close();
  return result;
}

// The room a control's text needs, as the toolkit measures it for the
// control's font and chrome.
wxSize NeededSize(wxWindow* wx, int width) {
  auto* widget = static_cast<GtkWidget*>(wx->GetHandle());
  if (!widget) return {0, 0};
  int min_width = 0;
  int natural = 0;
  gtk_widget_get_preferred_width(widget, &min_width, &natural);
  int min_height = 0;
  gtk_widget_get_preferred_height_for_width(widget, std::max(width, min_width), &min_height, &natural);
  return {min_width, min_height};
}

// A control whose text a person reads on its face: static texts, group
// boxes, buttons, check boxes and radio buttons drawn by the toolkit.
bool IsTextControl(Window& w, const Mirror& m) {
  return !m.drawn && !w.text().empty() &&
         (dynamic_cast<wxStaticText*>(m.wx) || dynamic_cast<wxStaticBox*>(m.wx) || As<Button>(&w));
}

void CollectFitProblems(Window& w, std::vector<std::string>& problems) {
  for (Window* child : w.children()) {
    Mirror* m = MirrorData(*child);
    if (!m || !m->wx) continue;
    const Rect r = child->rect();
    const std::string where = "control " + std::to_string(child->id()) + " \"" + child->text() + "\"";
    if (IsTextControl(*child, *m)) {
      // As wide as the template says (growing to the right would cover the
      // neighbour); as tall as it is placed where that is a few pixels more
      // (grown about its middle for the toolkit's last line's descent), as
      // long as it then covers no other text.
      constexpr int kSlack = 3;
      const wxRect placed = m->wx->GetRect();
      const int height = placed.height <= r.height() + kSlack ? std::max(r.height(), placed.height) : r.height();
      const wxSize need = NeededSize(m->wx, r.width());
      if (need.x > r.width() || need.y > height) {
        problems.push_back(where + " needs " + std::to_string(need.x) + "x" + std::to_string(need.y) + ", has " +
                           std::to_string(r.width()) + "x" + std::to_string(height));
      }
      if (placed.height > r.height() && !dynamic_cast<wxStaticBox*>(m->wx)) {
        for (Window* other : w.children()) {
          Mirror* o = other == child ? nullptr : MirrorData(*other);
          if (!o || !o->wx || !IsTextControl(*other, *o) || dynamic_cast<wxStaticBox*>(o->wx)) continue;
          if (placed.Intersects(ToWx(other->rect()))) {
            problems.push_back(where + " grown over control " + std::to_string(other->id()) + " \"" + other->text() +
                               "\"");
          }
        }
      }
    }
    if (const wxRect caption = CaptionRect(*child); !caption.IsEmpty()) {
      for (Window* other : w.children()) {
        Mirror* o = other == child ? nullptr : MirrorData(*other);
        if (!o || !o->wx || !other->visible() || dynamic_cast<wxStaticBox*>(o->wx)) continue;
        if (o->wx->GetRect().Intersects(caption)) {
          problems.push_back(where + ": caption covered by control " + std::to_string(other->id()) + " \"" +
                             other->text() + "\"");
        }
      }
    }
    if (auto* strip = dynamic_cast<TabStrip*>(m->wx)) {
      for (const std::string& p : strip->Problems()) problems.push_back(where + ": " + p);
    }
    CollectFitProblems(*child, problems);
  }
}

}  // namespace

std::vector<std::string> TextsThatDoNotFit(Window& top) {
  std::vector<std::string> problems;
  CollectFitProblems(top, problems);
  return problems;
}

DisplayBackend* CreateBackend() {
  static WxBackend* backend = new WxBackend;
  return backend;
}

wxWindow* MirrorOf(const Window& w) {
  Mirror* m = MirrorData(w);
  return m ? m->wx : nullptr;
}

void SettleDisplay(uint32_t max_ms) {
  auto* backend = static_cast<WxBackend*>(CreateBackend());
  backend->EnsureStarted();
  for (uint32_t waited = 0; waited < max_ms; waited += 10) backend->WaitForEvents(10);
}

bool SaveScreenshot(const Window& w, const std::string& png_path) {
  wxWindow* wx = MirrorOf(w);
  if (!wx) return false;
  wx->Raise();
  wx->Update();
  SettleDisplay(300);
  const wxPoint origin = wx->ClientToScreen(wxPoint(0, 0));
  const wxSize size = wx->GetClientSize();
  if (size.x <= 0 || size.y <= 0) return false;
  wxBitmap shot(size.x, size.y, 24);
  {
    wxScreenDC screen;
    wxMemoryDC memory(shot);
    memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
  }
  return shot.SaveFile(wxString::FromUTF8(png_path.c_str()), wxBITMAP_TYPE_PNG);
}

}  // namespace platform::ui::wx

extern "C" platform::ui::DisplayBackend* TwlUiCreateWxBackend() { return platform::ui::wx::CreateBackend(); }
