/*
 * Builds a tabbed dialog from a list of pages and steers it by sending them notifications.
 * BeforeCreate computes the template from the pages, OnInitDialog creates them inside the tab
 * control, and from then on active_ names the page on show. Requests travel through TellPage to
 * PropertyPage::OnNotify, which turns the virtual handlers' answers into numbers; for leaving and
 * applying, nonzero means refusal. Pages must be added before the sheet is created, because sizing
 * and creation each walk the list once.
 */
#include "platform/ui/property_sheet.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/ui/backend.h"

namespace platform::ui {
namespace {

// A tab's text as shown: "&&" is one '&', a single '&' marks the mnemonic.
std::string TabTextOf(std::string_view caption) {
  std::string shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    // A final '&' has nothing after it to mark, so it is kept. "&Apply" gives "Apply" and "A&&B"
    // gives "A&B".
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

}  // namespace

PropertyPage::PropertyPage(int template_id, const ResourceSet& resources, std::string caption)
    : Dialog(template_id, resources), caption_(std::move(caption)) {}

PropertyPage::PropertyPage(DialogTemplate dialog_template, std::string caption)
    : Dialog(std::move(dialog_template)), caption_(std::move(caption)) {}

std::string PropertyPage::caption() const {
  if (!caption_.empty()) return caption_;
  const DialogTemplate* t = dialog_template();
  return t ? t->caption : std::string();
}

void PropertyPage::SetModified(bool changed) {
  // Does nothing while the page has no sheet or the sheet's window is not alive. The flag travels
  // in lparam, which PropertySheet::OnMessage uses to enable or disable Apply.
  if (sheet_ && sheet_->alive()) sheet_->Send(msg::kPageChanged, static_cast<uint64_t>(handle()), changed ? 1 : 0);
}

bool PropertyPage::OnNotify(int id, NotifyHeader& header, int64_t& result) {
  switch (header.code) {
    case nm::kPageSetActive: result = OnSetActive() ? 0 : -1; return true;
    case nm::kPageKillActive: result = OnKillActive() ? 0 : 1; return true;
    case nm::kPageApply: result = OnApply() ? 0 : 1; return true;
    case nm::kPageReset: OnReset(); result = 0; return true;
    default: return Dialog::OnNotify(id, header, result);
  }
}

PropertySheet::PropertySheet(std::string caption) : Dialog(DialogTemplate{}), caption_(std::move(caption)) {}

void PropertySheet::AddPage(PropertyPage* page) {
  page->sheet_ = this;
  pages_.push_back(page);
}

PropertyPage* PropertySheet::page(int index) const {
  // An index of -1 gives null, which ShowPage and TellPage rely on before a first page is active.
  return index >= 0 && index < page_count() ? pages_[index] : nullptr;
}

void PropertySheet::BeforeCreate() {
  // The sheet is sized to its largest page.
  int width = 100;
  int height = 60;
  for (PropertyPage* p : pages_) {
    if (const DialogTemplate* t = p->dialog_template()) {
      width = std::max(width, t->width);
      height = std::max(height, t->height);
    }
  }
  // And wide enough that every page's tab shows in the one row, in the font
  // the tabs are drawn in (a tab is its text and a margin of 8 pixels on
  // each side).
  const Font font = Font::DialogDefault();
  const DialogUnits units = Backend().DialogBaseUnits(font);
  int tabs_width = 2 + 4;
  for (PropertyPage* p : pages_) tabs_width += Backend().metrics().Extent(font, TabTextOf(p->caption())).width + 16;
  // Tabs are measured in pixels but the template is in dialog units, four to base_x pixels across.
  // The division rounds up so the last tab is not cut: 301 pixels at base_x 6 give (1204 + 5) / 6
  // = 201 units.
  width = std::max(width, (tabs_width * 4 + units.base_x - 1) / units.base_x);
  DialogTemplate t;
  t.caption = caption_;
  t.width = width + 16;
  // For a page area of 200 by 100 the sheet is 216 by 150, the tab control 208 by 124, and the
  // buttons start at y 134. They are 50 wide at a pitch of 54, so OK, Cancel and Apply stand at x
  // 50, 104 and 158.
  t.height = height + 20 + 4 + 6 + 14 + 6;
  t.style = style::kCaption | style::kSysMenu | style::kModalFrame;
  t.controls.push_back({ControlKind::kTabControl, kTabId, {4, 4, width + 8, height + 24}, "",
                        style::kVisible | style::kTabStop});
  const int buttons_y = 4 + height + 24 + 6;
  const int right = width + 16 - 4;
  t.controls.push_back({ControlKind::kButton, kIdOk, {right - 3 * 54, buttons_y, 50, 14}, "OK",
                        style::kVisible | style::kTabStop | style::kDefaultPushButton});
  t.controls.push_back({ControlKind::kButton, kIdCancel, {right - 2 * 54, buttons_y, 50, 14}, "Cancel",
                        style::kVisible | style::kTabStop});
  t.controls.push_back({ControlKind::kButton, kApplyId, {right - 54, buttons_y, 50, 14}, "&Apply",
                        style::kVisible | style::kTabStop | style::kDisabled});
  // The constructor handed Dialog an empty template, so the real one has to be set here, before
  // the window is made.
  SetTemplate(std::move(t));
}

bool PropertySheet::OnInitDialog() {
  TabControl* tab = tab_control();
  for (int i = 0; i < page_count(); ++i) {
    PropertyPage* p = pages_[i];
    tab->InsertItem(i, p->caption(), static_cast<uint64_t>(i));
    // The tab is inserted whether or not the page can be created, which keeps tab indexes equal to
    // page indexes.
    if (p->Create(tab)) {
      p->Move(tab->DisplayRect());
      p->Show(false);
    }
  }
  if (page_count() > 0) {
    tab->SetCurSel(0);
    ShowPage(0);
  }
  return true;
}

int64_t PropertySheet::TellPage(int index, uint32_t code) {
  PropertyPage* p = page(index);
  // A page that is absent or not alive answers 0, which callers take as consent, so it cannot
  // block a switch or an Apply.
  if (!p || !p->alive()) return 0;
  NotifyHeader h;
  h.from = handle();
  h.code = code;
  // The header lives on this stack frame and its address travels in lparam, so a page must not
  // keep the pointer after handling the message.
  return p->Send(msg::kNotify, 0, reinterpret_cast<int64_t>(&h));
}

void PropertySheet::ShowPage(int index) {
  if (PropertyPage* old = page(active_)) old->Show(false);
  // active_ changes before the page is notified, so OnSetActive already sees the new
  // active_index(), and it can fill its controls before they show. The old page is not asked here;
  // callers that need its consent send kPageKillActive first.
  active_ = index;
  if (PropertyPage* p = page(index)) {
    TellPage(index, nm::kPageSetActive);
    p->Show(true);
  }
}

bool PropertySheet::SetActivePage(int index) {
  if (!page(index) || index == active_) return false;
  if (TellPage(active_, nm::kPageKillActive) != 0) return false;
  if (TabControl* tab = tab_control()) tab->SetCurSel(index);
  ShowPage(index);
  return true;
}

bool PropertySheet::ApplyAll() {
  for (int i = 0; i < page_count(); ++i) {
    // Pages are asked in order and the first refusal stops the round. If page 1 of three refuses,
    // page 0 has already applied, page 2 is not asked, and Apply keeps its state; a later attempt
    // asks page 0 again.
    if (TellPage(i, nm::kPageApply) != 0) {
      if (i != active_) {
        if (TabControl* tab = tab_control()) tab->SetCurSel(i);
        ShowPage(i);
      }
      return false;
    }
  }
  EnableItem(kApplyId, false);
  return true;
}

void PropertySheet::LeaveFieldBeingTyped() {
  Window* focus = Window::Focus();
  if (!focus || focus->TopLevel() != this) return;
  // The walk starts at the parent and looks for a page among the ancestors. Focus on the tab
  // control or a sheet button meets none and stays put.
  for (Window* w = focus->parent(); w && w != this; w = w->parent()) {
    if (std::find(pages_.begin(), pages_.end(), w) == pages_.end()) continue;
    if (Window* ok = Item(kIdOk)) ok->SetFocus();
    return;
  }
}

void PropertySheet::OnOK() {
  LeaveFieldBeingTyped();
  if (TellPage(active_, nm::kPageKillActive) != 0) return;
  if (ApplyAll()) EndDialog(kIdOk);
}

void PropertySheet::OnCancel() {
  for (int i = 0; i < page_count(); ++i) TellPage(i, nm::kPageReset);
  EndDialog(kIdCancel);
}

bool PropertySheet::OnCommand(int id, uint16_t code, WindowHandle control) {
  if (id == kApplyId && code == notify::kButtonClicked) {
    if (TellPage(active_, nm::kPageKillActive) == 0) ApplyAll();
    return true;
  }
  return Dialog::OnCommand(id, code, control);
}

bool PropertySheet::OnNotify(int id, NotifyHeader& header, int64_t& result) {
  if (id == kTabId && header.code == nm::kTabSelChanging) {
    result = TellPage(active_, nm::kPageKillActive) != 0 ? 1 : 0;
    return true;
  }
  if (id == kTabId && header.code == nm::kTabSelChange) {
    // The tab control has already moved its selection, while active_ still names the old page,
    // which lets ShowPage hide the right one.
    if (TabControl* tab = tab_control()) ShowPage(tab->cur_sel());
    result = 0;
    return true;
  }
  return Dialog::OnNotify(id, header, result);
}

std::optional<int64_t> PropertySheet::OnMessage(const Message& m) {
  if (m.code == msg::kPageChanged) {
    EnableItem(kApplyId, m.lparam != 0);
    return 0;
  }
  return Dialog::OnMessage(m);
}

}  // namespace platform::ui
