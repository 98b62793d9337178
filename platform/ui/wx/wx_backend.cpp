#include "platform/ui/wx/wx_backend.h"

#include <wx/wx.h>
#include <wx/apptrait.h>
#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>
#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/statline.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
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

wxFont ToWxFont(const Font& f) {
  wxFontInfo info = f.point_size > 0 ? wxFontInfo(f.point_size)
                                     : wxFontInfo(wxSize(std::max(0, f.width), f.height == 0 ? 13 : std::abs(f.height)));
  info.Family(f.fixed_pitch() ? wxFONTFAMILY_TELETYPE : wxFONTFAMILY_SWISS);
  info.Weight(f.weight > 0 ? f.weight : 400);
  if (f.italic) info.Italic();
  if (f.underline) info.Underlined();
  // The system's dialog face does not exist here; the family stands in.
  if (!f.face.empty() && f.face != "MS Shell Dlg" && f.face != "MS Sans Serif") info.FaceName(ToWx(f.face));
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
  // What lies beneath the control: the parent's colour, and over it the part
  // of each picture among the earlier siblings (the ones drawn before it)
  // that the control covers, so an owner-drawn control with margins or
  // rounded corners sits on the picture rather than in a box of its own.
  virtual void PaintBackground(wxDC& dc) {
    dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : *wxWHITE));
    dc.Clear();
    Window* w = FromHandle(handle_);
    if (!w || !w->parent()) return;
    const wxPoint origin = GetPosition();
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
// child windows inside it. Tabs that do not fit in the row are reached
// through two arrow buttons at its right end, as on the system's
// single-row tab controls; the selected tab is always scrolled into view.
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
    dc.SetFont(GetFont());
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
      dc.DrawText(TabText(*tab, i), r.x + 8, r.y + (r.height - dc.GetCharHeight()) / 2);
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
  static int TabWidth(wxDC& dc, TabControl& tab, int index) {
    return dc.GetTextExtent(TabText(tab, index)).x + 16;
  }
  // A tab shows its text as a label does: "&&" is one '&', a single '&'
  // marks the mnemonic and is not drawn.
  static wxString TabText(TabControl& tab, int index) {
    return wxControl::RemoveMnemonics(ToWx(tab.Item(index)->text));
  }
  bool NeedsArrows(wxDC& dc, TabControl& tab) const {
    if (first_ > 0) return true;
    int x = 2;
    for (int i = 0; i < tab.count(); ++i) x += TabWidth(dc, tab, i);
    return x > RowWidth(false);
  }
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
    dc.SetFont(GetFont());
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
};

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

  void WindowCreated(Window& w) override;
  void WindowDestroyed(Window& w) override;
  void WindowChanged(Window& w, Aspect aspect) override;
  void Invalidated(Window& w) override {
    if (Mirror* m = MirrorData(w); m && m->wx && (m->drawn || w.kind() == ControlKind::kDialog)) m->wx->Refresh(false);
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
  static bool WantsDrawing(const Window& w) {
    return (w.kind() == ControlKind::kButton || w.kind() == ControlKind::kStatic) &&
           (w.message_filter() != nullptr || w.HasStyle(style::kOwnerDraw));
  }
  wxWindow* OwnerWx(WindowHandle owner) {
    Window* o = FromHandle(owner);
    Mirror* m = o ? MirrorData(*o) : nullptr;
    return m ? m->wx : nullptr;
  }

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
  loop_ = wxTheApp->GetTraits()->CreateEventLoop();
  wxEventLoopBase::SetActive(loop_);
}

void WxBackend::WaitForEvents(uint32_t max_ms) {
  EnsureStarted();
  loop_->DispatchTimeout(max_ms);
  while (loop_->Pending()) loop_->Dispatch();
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
      return new wxGauge(parent, wxID_ANY, 100, r.GetPosition(), r.GetSize(), wxGA_HORIZONTAL | wxGA_SMOOTH);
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
    if (FromWx(combo->GetValue()) != w.text()) combo->ChangeValue(ToWx(w.text()));
    return;
  }
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(m.wx)) {
    top->SetTitle(ToWx(w.text()));
    return;
  }
  if (dynamic_cast<wxChoice*>(m.wx) || dynamic_cast<wxListBox*>(m.wx) || dynamic_cast<wxListCtrl*>(m.wx)) return;
  const wxString label = LabelOf(w, m.wx);
  if (m.wx->GetLabel() != label) m.wx->SetLabel(label);
}

template <typename List>
void SyncItems(List* list, const std::vector<std::string>& items, int selection) {
  bool same = static_cast<int>(list->GetCount()) == static_cast<int>(items.size());
  for (size_t i = 0; same && i < items.size(); ++i) same = FromWx(list->GetString(static_cast<unsigned>(i))) == items[i];
  if (!same) {
    wxArrayString strings;
    for (const auto& s : items) strings.Add(ToWx(s));
    list->Set(strings);
  }
  if (list->GetSelection() != selection) list->SetSelection(selection < 0 ? wxNOT_FOUND : selection);
}

void WxBackend::SyncState(Window& w, Mirror& m) {
  SyncText(w, m);
  if (m.drawn) return;
  m.wx->SetFont(ToWxFont(w.font()));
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
        SyncItems(combo, items, c.cur_sel());
        if (FromWx(combo->GetValue()) != c.text()) combo->ChangeValue(ToWx(c.text()));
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
    case ControlKind::kProgressBar: {
      auto& p = static_cast<ProgressBar&>(w);
      if (auto* gauge = dynamic_cast<wxGauge*>(m.wx)) {
        gauge->SetRange(std::max(1, p.high() - p.low()));
        gauge->SetValue(p.position() - p.low());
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

void WxBackend::WindowChanged(Window& w, Aspect aspect) {
  Mirror* m = MirrorData(w);
  if (!m || !m->wx) return;
  switch (aspect) {
    case Aspect::kText: SyncText(w, *m); break;
    case Aspect::kEnabled:
      m->wx->Enable(w.enabled());
      if (m->drawn) m->wx->Refresh(false);
      break;
    case Aspect::kVisible:
      if (auto* top = dynamic_cast<wxTopLevelWindow*>(m->wx)) {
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
      else m->wx->SetSize(ToWx(w.rect()));
      break;
    case Aspect::kFilter:
      if (WantsDrawing(w) != m->drawn && w.parent()) {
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
    case Aspect::kFont:
    case Aspect::kState:
    case Aspect::kStyle:
    case Aspect::kImage: SyncState(w, *m); break;
  }
}

// --- common dialogs -------------------------------------------------------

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
    wxString pattern = ToWx(f.pattern);
    wildcard += ToWx(f.description) + "|" + pattern;
  }
  long s = request.save ? wxFD_SAVE : wxFD_OPEN;
  if (request.file_must_exist && !request.save) s |= wxFD_FILE_MUST_EXIST;
  if (request.overwrite_prompt) s |= wxFD_OVERWRITE_PROMPT;
  std::string folder;
  std::string name = request.initial_path;
  if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos) {
    folder = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  wxFileDialog box(OwnerWx(request.owner), ToWx(request.title), ToWx(folder), ToWx(name),
                   wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard, s);
  if (!request.filters.empty()) box.SetFilterIndex(request.filter_index);
  if (box.ShowModal() != wxID_OK) return std::nullopt;
  return FromWx(box.GetPath());
}

std::optional<std::string> WxBackend::FolderDialog(const FolderDialogRequest& request) {
  EnsureStarted();
  wxDirDialog box(OwnerWx(request.owner), ToWx(request.instruction.empty() ? request.caption : request.instruction),
                  ToWx(request.initial_folder), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (!request.caption.empty()) box.SetTitle(ToWx(request.caption));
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

}  // namespace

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
