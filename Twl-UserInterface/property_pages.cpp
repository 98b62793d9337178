/*
 * Ties dialog controls to one shared settings record through a base class that the page classes
 * derive from. On the pages that edit settings, opening first sets ranges and list items, then
 * registers handlers, then calls Fill to show the record. A handler converts the control's value,
 * stores it in the record and reports the change; most handlers also run Fill again, so the user
 * sees the value as it was clamped. Apply writes the whole record, whichever page it comes from.
 * MakePropertyPage picks the class from the template id, and the base class takes the caption from
 * kPageOrder by the same id.
 */
#include "Twl-UserInterface/property_pages.h"

#include <cstdio>
#include <string>

#include "Twl-ToolBox/twl_tb_lfs.h"
#include "Twl-UserInterface/driver_information.h"
#include "Twl-UserInterface/page_resources.h"
#include "Twl-UserInterface/printer_features.h"
#include "Twl-UserInterface/property_page_context.h"
#include "Twl-UserInterface/settings_conversions.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message.h"

namespace twl::ui_plugin {

// A new page needs an entry here, a larger array size and a case in MakePropertyPage. The doubled
// ampersand is the Windows way to show one in a caption; a single one would mark an access key.
const std::array<PageEntry, 8> kPageOrder = {{
    {kSynopsisTemplate, "Driver Synopsis"},
    {kDriverInformationTemplate, "Driver Information"},
    {kPaperControlTemplate, "Paper Control"},
    {kPrinterSettingsTemplate, "Printer Settings"},
    {kRenderSettingsTemplate, "Render Settings"},
    {kEscapeCommandsTemplate, "Escape Commands"},
    {kFeaturesTemplate, "Printer && Spooler Feature"},
    {kDriverOptionsTemplate, "Driver Options"},
}};

namespace {

using platform::ui::ComboBox;
using platform::ui::Edit;
using platform::ui::ScrollCode;
using platform::ui::Trackbar;
using platform::ui::Window;
namespace notify = platform::ui::notify;

std::string Decimal(long long value) { return std::to_string(value); }

// What every page shares: the context, the apply rule and the change report.
class DriverPage : public platform::ui::PropertyPage {
 public:
  // CaptionOf runs before context_ is set, which works because it is static and reads only
  // kPageOrder. The context is borrowed, so it must outlive the page and its handlers.
  DriverPage(int template_id, PropertyPageContext* context)
      : PropertyPage(template_id, Resources(), CaptionOf(template_id)), context_(context) {}

 protected:
  twl::DriverSettings& settings() { return context_->settings; }
  PropertyPageContext& context() { return *context_; }
  // A field of the copy changed.
  void Changed() { SetModified(true); }
  // Writes every field, so changes made on the other pages go out with this one. WriteSettings
  // returns nothing, hence the apply counts as done even when the user may not change the printer.
  bool OnApply() override {
    WriteSettings(*context_);
    return true;
  }
  // The result can be null, and the helpers below test it: setters then do nothing, Selection
  // gives -1 and Checked gives false.
  Trackbar* Slider(int id) const { return ItemAs<Trackbar>(id); }
  ComboBox* Combo(int id) const { return ItemAs<ComboBox>(id); }
  void SetUpSlider(int id, int low, int high, int ticks) {
    if (Trackbar* t = Slider(id)) {
      t->SetRange(low, high);
      t->SetTickFrequency(ticks);
    }
  }
  void SetSlider(int id, int position) {
    if (Trackbar* t = Slider(id)) t->SetPosition(position);
  }
  // The position of each text is the item number that handlers store or convert, so reordering the
  // texts changes what a choice means. Clearing first keeps a second call from doubling the list.
  void FillCombo(int id, std::initializer_list<const char*> items) {
    if (ComboBox* c = Combo(id)) {
      c->ResetContent();
      for (const char* item : items) c->AddString(item);
    }
  }
  int Selection(int id) const {
    ComboBox* c = Combo(id);
    return c ? c->cur_sel() : -1;
  }
  void Select(int id, int item) {
    if (ComboBox* c = Combo(id)) c->SetCurSel(item);
  }
  bool Checked(int id) const {
    auto* b = ItemAs<platform::ui::Button>(id);
    // Any nonzero state counts as checked.
    return b && b->check() != 0;
  }
  void SetChecked(int id, bool checked) {
    if (auto* b = ItemAs<platform::ui::Button>(id)) b->SetCheck(checked ? 1 : 0);
  }

 private:
  // A template id without an entry in kPageOrder gets an empty caption.
  static std::string CaptionOf(int template_id) {
    for (const PageEntry& entry : kPageOrder) {
      if (entry.template_id == template_id) return entry.caption;
    }
    return {};
  }
  // Not freed here. All pages made for a sheet point to the same record, so a page that fills
  // later shows what another has changed.
  PropertyPageContext* context_;
};

// 104: a picture; it takes part in the apply rule only.
class SynopsisPage final : public DriverPage {
 public:
  explicit SynopsisPage(PropertyPageContext* context) : DriverPage(kSynopsisTemplate, context) {}
};

// 106: density and speed.
class PrinterSettingsPage final : public DriverPage {
 public:
  explicit PrinterSettingsPage(PropertyPageContext* context) : DriverPage(kPrinterSettingsTemplate, context) {}

 protected:
  // Ranges are set before Fill so that the stored positions meet the right limits. The density
  // slider runs 0 to 200 for stored values of -100 to 100, while the speed slider holds the stored
  // speed itself.
  bool OnInitDialog() override {
    SetUpSlider(kDensityTrackbar, 0, 200, 10);
    SetUpSlider(kSpeedTrackbar, 50, 350, 10);
    Fill();
    return true;
  }
  // Both sliders report here. The position is read from the control and not from the message
  // arguments, because Windows supplies a position there only for thumb movements. Density
  // position 80, for example, is stored as -20 and labelled "-20%".
  void OnHScroll(ScrollCode, int, Window* control) override {
    auto* slider = platform::ui::As<Trackbar>(control);
    if (!slider) return;
    if (slider->id() == kDensityTrackbar) {
      settings().PrintDensity = DensityOfPosition(slider->position());
    } else if (slider->id() == kSpeedTrackbar) {
      settings().PrintSpeed = SpeedOfPosition(slider->position());
    } else {
      // An unknown slider must not mark the page as modified.
      return;
    }
    Fill();
    Changed();
  }

 private:
  void Fill() {
    SetSlider(kDensityTrackbar, PositionOfDensity(settings().PrintDensity));
    SetSlider(kSpeedTrackbar, settings().PrintSpeed);
    SetItemText(kDensityLabel, SignedPercentText(settings().PrintDensity));
    SetItemText(kSpeedLabel, SpeedText(settings().PrintSpeed));
  }
};

// 108: paper length, form feed, cutter and presenter.
class PaperControlPage final : public DriverPage {
 public:
  explicit PaperControlPage(PropertyPageContext* context) : DriverPage(kPaperControlTemplate, context) {}

 protected:
  bool OnInitDialog() override {
    FillCombo(kCutEndOfPageCombo, {"NO CUT", "PARTIAL CUT", "FULL CUT"});
    // Item 0 stands for the end-of-page choice here, not for "no cut": the test page test sets
    // page 1 and document 0 and expects cut 1.
    FillCombo(kCutEndOfDocumentCombo, {"AS PAGE", "PARTIAL CUT", "FULL CUT"});
    // The helper lambdas are locals of OnInitDialog, but the handlers run long after it returns.
    // They therefore copy id and store, and hold only the page itself by pointer.
    auto check = [this](int id, auto store) {
      OnCommandOf(id, notify::kButtonClicked, [this, id, store] {
        store(Checked(id));
        Fill();
        Changed();
      });
    };
    check(kRemoveTrailingBlanksCheck, [this](bool on) { settings().RemoveTrailingBlanks = on ? 1 : 0; });
    check(kMaxLengthCheck, [this](bool on) { settings().MaxPaperLengthEnabled = on ? 1 : 0; });
    check(kReducedLengthCheck, [this](bool on) { settings().ReducedFormLengthEnabled = on ? 1 : 0; });
    check(kInitiateFormFeedCheck, [this](bool on) { settings().InitiateFormFeed = on ? 1 : 0; });
    auto combo = [this](int id, auto store) {
      OnCommandOf(id, notify::kComboSelChange, [this, id, store] {
        const int item = Selection(id);
        // Without a selection the item is -1, which the cast below would turn into 255.
        if (item < 0) return;
        store(static_cast<uint8_t>(item));
        Fill();
        Changed();
      });
    };
    combo(kCutEndOfPageCombo, [this](uint8_t item) { settings().CutterControlEndOfPage = item; });
    combo(kCutEndOfDocumentCombo, [this](uint8_t item) { settings().CutterControlEndOfDocument = item; });
    // These edits are stored when they lose the focus, not at each keystroke, because Fill
    // rewrites their text. An emptied presentation timeout reads as 0, is raised to 1 and comes
    // back as "1"; doing that during typing would get in the user's way.
    auto edit = [this](int id, auto store) {
      OnCommandOf(id, notify::kEditKillFocus, [this, id, store] {
        store(ItemText(id));
        Fill();
        Changed();
      });
    };
    edit(kMaxLengthEdit, [this](const std::string& text) { settings().MaxPaperLength = MaxPaperLengthOfText(text); });
    edit(kReducedLengthEdit,
         [this](const std::string& text) { settings().ReducedFormLength = ReducedFormLengthOfText(text); });
    edit(kPresentationTimeoutEdit,
         [this](const std::string& text) { settings().PresentationTimeout = PresentationTimeoutOfText(text); });
    Fill();
    return true;
  }

 private:
  // Refreshes every control of the page from the record, whichever one changed. CutItem turns a
  // stored cut value outside 0 to 2 into the first item, so the combos always get a valid index.
  void Fill() {
    const twl::DriverSettings& s = settings();
    SetChecked(kRemoveTrailingBlanksCheck, s.RemoveTrailingBlanks != 0);
    SetChecked(kMaxLengthCheck, s.MaxPaperLengthEnabled != 0);
    SetChecked(kReducedLengthCheck, s.ReducedFormLengthEnabled != 0);
    SetChecked(kInitiateFormFeedCheck, s.InitiateFormFeed != 0);
    SetItemText(kMaxLengthEdit, Decimal(s.MaxPaperLength));
    SetItemText(kReducedLengthEdit, Decimal(s.ReducedFormLength));
    SetItemText(kPresentationTimeoutEdit, Decimal(s.PresentationTimeout));
    Select(kCutEndOfPageCombo, CutItem(s.CutterControlEndOfPage));
    Select(kCutEndOfDocumentCombo, CutItem(s.CutterControlEndOfDocument));
  }
};

// 110: the pre- and post-print command texts.
class EscapeCommandsPage final : public DriverPage {
 public:
  explicit EscapeCommandsPage(PropertyPageContext* context) : DriverPage(kEscapeCommandsTemplate, context) {}

 protected:
  bool OnInitDialog() override {
    // Each handler captures id by value, since the loop variable is gone when it runs. Typing only
    // reports a change; the text enters the record when the edit loses the focus.
    for (int id : {kPrePrintEdit, kPostPrintEdit}) {
      if (Edit* e = ItemAs<Edit>(id)) e->SetLimitText(kCommandEditLimit);
      OnCommandOf(id, notify::kEditChange, [this] { Changed(); });
      OnCommandOf(id, notify::kEditKillFocus, [this, id] {
        // Both fields have the same array type, so the conditional yields the array itself and
        // StoreCommandText still knows its size.
        StoreCommandText(id == kPrePrintEdit ? settings().PrePrintEscapeCmd : settings().PostPrintEscapeCmd,
                         ItemText(id));
        Fill();
        Changed();
      });
    }
    Fill();
    return true;
  }

 private:
  void Fill() {
    SetItemText(kPrePrintEdit, settings().PrePrintEscapeCmd);
    SetItemText(kPostPrintEdit, settings().PostPrintEscapeCmd);
  }
};

// 114: colour to grey and the levels of the selected render engine.
class RenderSettingsPage final : public DriverPage {
 public:
  explicit RenderSettingsPage(PropertyPageContext* context) : DriverPage(kRenderSettingsTemplate, context) {}

 protected:
  bool OnInitDialog() override {
    for (int id : {kRedTrackbar, kGreenTrackbar, kBlueTrackbar, kBrightnessTrackbar, kContrastTrackbar}) {
      // With a range of 200 and a tick every 100, the marks fall at -100, 0 and 100.
      SetUpSlider(id, -100, 100, 100);
    }
    SetUpSlider(kBlackLevelTrackbar, 0, 100, 10);
    SetUpSlider(kWhiteLevelTrackbar, 0, 100, 10);
    FillCombo(kRenderEngineCombo, {"CORRECTION RENDERING", "RANDOMIZED RENDERING", "FORM RENDERING"});
    OnCommandOf(kRenderEngineCombo, notify::kComboSelChange, [this] {
      const int item = Selection(kRenderEngineCombo);
      if (item < 0) return;
      // The four level sliders belong to the chosen engine, so Fill must follow to load that
      // engine's values. The red, green and blue adjustments are single fields shared by all
      // engines.
      settings().Gsc2MonRenderEngine = item;
      Fill();
      Changed();
    });
    Fill();
    return true;
  }
  void OnHScroll(ScrollCode, int, Window* control) override {
    auto* slider = platform::ui::As<Trackbar>(control);
    if (!slider) return;
    twl::DriverSettings& s = settings();
    const int position = slider->position();
    // The engine comes from the record, as in Fill, so a slider always changes the same array
    // element it was filled from. A stored engine of 5 becomes index 2 in both places.
    const int engine = EngineItem(s.Gsc2MonRenderEngine);
    switch (slider->id()) {
      case kRedTrackbar: s.Rgb2GscRedAdjustment = ClampAdjustment(position); break;
      case kGreenTrackbar: s.Rgb2GscGreenAdjustment = ClampAdjustment(position); break;
      case kBlueTrackbar: s.Rgb2GscBlueAdjustment = ClampAdjustment(position); break;
      case kBlackLevelTrackbar: SetLevel(s, engine, EngineLevel::kBlack, position); break;
      case kWhiteLevelTrackbar: SetLevel(s, engine, EngineLevel::kWhite, position); break;
      case kBrightnessTrackbar: SetLevel(s, engine, EngineLevel::kBrightness, position); break;
      case kContrastTrackbar: SetLevel(s, engine, EngineLevel::kContrast, position); break;
      default: return;
    }
    Fill();
    Changed();
  }

 private:
  void Fill() {
    const twl::DriverSettings& s = settings();
    const int engine = EngineItem(s.Gsc2MonRenderEngine);
    Select(kRenderEngineCombo, engine);
    const struct {
      int slider, label;
      int32_t value;
      // True for values that run from -100 to 100 and are shown with a sign, false for the black
      // and white levels of 0 to 100.
      bool signed_text;
    } rows[] = {
        {kRedTrackbar, kRedLabel, s.Rgb2GscRedAdjustment, true},
        {kGreenTrackbar, kGreenLabel, s.Rgb2GscGreenAdjustment, true},
        {kBlueTrackbar, kBlueLabel, s.Rgb2GscBlueAdjustment, true},
        {kBlackLevelTrackbar, kBlackLevelLabel, LevelOf(s, engine, EngineLevel::kBlack), false},
        {kWhiteLevelTrackbar, kWhiteLevelLabel, LevelOf(s, engine, EngineLevel::kWhite), false},
        {kBrightnessTrackbar, kBrightnessLabel, LevelOf(s, engine, EngineLevel::kBrightness), true},
        {kContrastTrackbar, kContrastLabel, LevelOf(s, engine, EngineLevel::kContrast), true},
    };
    for (const auto& row : rows) {
      SetSlider(row.slider, row.value);
      SetItemText(row.label, row.signed_text ? SignedPercentText(row.value) : PercentText(row.value));
    }
  }
};

// 1125: the print monitor's logging.
class DriverOptionsPage final : public DriverPage {
 public:
  explicit DriverOptionsPage(PropertyPageContext* context) : DriverPage(kDriverOptionsTemplate, context) {}

 protected:
  bool OnInitDialog() override {
    FillCombo(kDataLoggingCombo, {"DISABLED", "ENABLED", "ENABLED (I/O ONLY)"});
    OnCommandOf(kDataLoggingCombo, notify::kComboSelChange, [this] {
      const int item = Selection(kDataLoggingCombo);
      if (item < 0) return;
      // One combo item sets two fields: "ENABLED (I/O ONLY)" turns on both logging and its
      // I/O-only flag.
      SetLoggingItem(settings(), item);
      Fill();
      Changed();
    });
    // Filling the edits reports their new text as a change too: only what
    // the user types counts.
    OnCommandOf(kMaxDataSizeEdit, notify::kEditChange, [this] {
      if (filling_) return;
      // The clamped number is stored at each keystroke, but Fill is not called, so the typed text
      // stays as it is. Typing 99 as the logging time stores 7 while the edit still shows 99.
      settings().MaxDataSize = MaxDataSizeOfText(ItemText(kMaxDataSizeEdit));
      Changed();
    });
    OnCommandOf(kMaxLoggingTimeEdit, notify::kEditChange, [this] {
      if (filling_) return;
      settings().MaxLoggingTime = MaxLoggingTimeOfText(ItemText(kMaxLoggingTimeEdit));
      Changed();
    });
    // Replaces the typed text by the stored number when the edit is left, 99 by 7 for instance. No
    // change is reported, because the change handler has already done so.
    OnCommandOf(kMaxDataSizeEdit, notify::kEditKillFocus, [this] { Fill(); });
    OnCommandOf(kMaxLoggingTimeEdit, notify::kEditKillFocus, [this] { Fill(); });
    OnCommandOf(kLoggingDirectoryButton, notify::kButtonClicked, [this] {
      // The dialog gets the record's own path buffer and its capacity. Only a true result
      // refreshes the page and reports a change.
      if (Twl_Tb_Lfs_BrowseForFolder(this, settings().DataLoggingDirectory, twl::kLoggingDirectoryCapacity,
                                     "SELECT DATA LOGGING DIRECTORY")) {
        Fill();
        Changed();
      }
    });
    Fill();
    return true;
  }

 private:
  // The flag must be cleared on every way out, or later typing would be ignored. A plain bool is
  // enough, since Windows sends an edit's change notification while its text is being set, on the
  // same thread.
  void Fill() {
    filling_ = true;
    const twl::DriverSettings& s = settings();
    Select(kDataLoggingCombo, LoggingItem(s));
    SetItemText(kMaxDataSizeEdit, Decimal(s.MaxDataSize));
    SetItemText(kMaxLoggingTimeEdit, Decimal(s.MaxLoggingTime));
    // The button's own text shows the chosen path, or a prompt while the path is empty.
    SetItemText(kLoggingDirectoryButton,
                s.DataLoggingDirectory[0] ? std::string(s.DataLoggingDirectory) : kNoLoggingDirectoryText);
    filling_ = false;
  }
  bool filling_ = false;
};

// 109: the releases of the installed modules.
class DriverInformationPage final : public DriverPage {
 public:
  explicit DriverInformationPage(PropertyPageContext* context) : DriverPage(kDriverInformationTemplate, context) {}

 protected:
  bool OnInitDialog() override {
    // Worked out once when the page opens, for this printer's name; nothing here is written to the
    // record.
    const std::vector<ModuleRow> table = ModuleTable(context().printer_name);
    const ReleaseTable releases = DescribeModules(table);
    SetItemText(kModelLibraryFile, ModelLibraryLabel(table));
    for (size_t i = 0; i < table.size(); ++i) {
      // Rows are matched by index, so DescribeModules must return one row for each table entry, in
      // the same order. A module whose file is missing has its control disabled.
      SetItemText(table[i].control, releases.rows[i].text);
      EnableItem(table[i].control, releases.rows[i].available);
    }
    // At most one picture is expected: in the release table test a mismatch hides the beta
    // picture.
    ShowItem(kErrorPicture, releases.show_error_picture);
    ShowItem(kBetaPicture, releases.show_beta_picture);
    return true;
  }
};

// 113: commands to the printer and the spooler.
class FeaturesPage final : public DriverPage {
 public:
  explicit FeaturesPage(PropertyPageContext* context) : DriverPage(kFeaturesTemplate, context) {}

 protected:
  bool OnInitDialog() override {
    // The handlers keep this pointer, not a copy of the name, so they may run only while the
    // context exists. Settings are read at the click instead, so the test page and the information
    // print use changes not yet applied.
    const char* printer = context().printer_name;
    OnCommandOf(kPrintInfoButton, notify::kButtonClicked, [this, printer] { PrintInformation(printer, settings()); });
    OnCommandOf(kResetPrinterButton, notify::kButtonClicked, [printer] { ResetPrinter(printer); });
    OnCommandOf(kTestPageButton, notify::kButtonClicked, [this, printer] { PrintTestPage(printer, settings()); });
    OnCommandOf(kClearSpoolerButton, notify::kButtonClicked, [this, printer] {
      // Administrator rights are asked for at each click. Only a refusal for lack of them brings
      // up the message box.
      if (ClearSpooler(printer, IsAdministrator()) == SpoolerOutcome::kNotAdministrator) Refuse(kClearRefusedText);
    });
    OnCommandOf(kResetSpoolerButton, notify::kButtonClicked, [this, printer] {
      if (ResetSpooler(printer, IsAdministrator()) == SpoolerOutcome::kNotAdministrator) Refuse(kResetRefusedText);
    });
    return true;
  }

 private:
  void Refuse(const char* text) { platform::ui::MessageBox(this, text, kDriverCaption, platform::ui::mb::kOk); }
};

}  // namespace

platform::ui::PropertyPage* MakePropertyPage(const platform::drvhost::PropertySheetPageDescription* description) {
  if (!description || !description->parameter) return nullptr;
  // The cast cannot check the type, so the parameter must really be a PropertyPageContext. The
  // page is made with new and handed over; no pointer to it is kept here.
  auto* context = static_cast<PropertyPageContext*>(description->parameter);
  switch (description->template_id) {
    case kSynopsisTemplate: return new SynopsisPage(context);
    case kDriverInformationTemplate: return new DriverInformationPage(context);
    case kPaperControlTemplate: return new PaperControlPage(context);
    case kPrinterSettingsTemplate: return new PrinterSettingsPage(context);
    case kRenderSettingsTemplate: return new RenderSettingsPage(context);
    case kEscapeCommandsTemplate: return new EscapeCommandsPage(context);
    case kFeaturesTemplate: return new FeaturesPage(context);
    case kDriverOptionsTemplate: return new DriverOptionsPage(context);
    default: return nullptr;
  }
}

}  // namespace twl::ui_plugin
