// Property sheets and their pages. A sheet is a dialog with a tab control,
// the pages as child dialogs inside it, and OK, Cancel and Apply. Every page
// is made when the sheet opens, so every page takes part in Apply. A page
// reports a change with SetModified, which enables Apply; Apply and OK ask
// each page to apply (OnApply), Cancel tells each to reset (OnReset); a page
// that refuses to be left (OnKillActive) keeps its tab.
//
// Threads: as every dialog, on its user-interface thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"

namespace platform::ui {

class PropertySheet;

class PropertyPage : public Dialog {
 public:
  // `caption` is the tab's text; empty takes the template's caption.
  explicit PropertyPage(int template_id, const ResourceSet& resources = ProgramResources(), std::string caption = {});
  explicit PropertyPage(DialogTemplate dialog_template, std::string caption = {});

  std::string caption() const;
  PropertySheet* sheet() const { return sheet_; }
  // Tells the sheet this page has changes: Apply becomes available.
  void SetModified(bool changed = true);

 protected:
  // The page becomes the visible one.
  virtual bool OnSetActive() { return true; }
  // The page is about to be left; false keeps it.
  virtual bool OnKillActive() { return true; }
  // Apply or OK; false keeps the sheet open on this page.
  virtual bool OnApply() { return true; }
  // Cancel.
  virtual void OnReset() {}
  bool OnNotify(int id, NotifyHeader& header, int64_t& result) override;

 private:
  friend class PropertySheet;
  std::string caption_;
  PropertySheet* sheet_ = nullptr;
};

class PropertySheet : public Dialog {
 public:
  static constexpr int kTabId = 0x3020;
  static constexpr int kApplyId = 0x3021;

  explicit PropertySheet(std::string caption);
  // Adds a page (the caller keeps it alive while the sheet exists).
  void AddPage(PropertyPage* page);
  int page_count() const { return static_cast<int>(pages_.size()); }
  PropertyPage* page(int index) const;
  int active_index() const { return active_; }
  // Switches to another page as the user would (the current page may refuse).
  bool SetActivePage(int index);
  TabControl* tab_control() const { return ItemAs<TabControl>(kTabId); }
  // Asks every page to apply; false when one refuses (that page becomes active).
  bool ApplyAll();

 protected:
  void BeforeCreate() override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(int id, uint16_t code, WindowHandle control) override;
  bool OnNotify(int id, NotifyHeader& header, int64_t& result) override;
  std::optional<int64_t> OnMessage(const Message& m) override;

 private:
  int64_t TellPage(int index, uint32_t code);
  // A value still being typed on a page counts, with the rule its field
  // applies when it is left: the field loses the focus to OK before the
  // pages are asked, as when OK is clicked (Enter, which also ends in OK,
  // leaves the focus where it was).
  void LeaveFieldBeingTyped();
  void ShowPage(int index);

  std::string caption_;
  std::vector<PropertyPage*> pages_;
  int active_ = -1;
};

}  // namespace platform::ui
