/*
 * Builds the property pages and their pictures in code instead of loading them from a resource
 * script. One function per page starts from the common frame made by Page and appends controls,
 * mostly through Label and Group, while the bitmaps are computed pixel by pixel. Resources runs
 * all of these builders once, on its first call, and hands out the same filled set from then on.
 * Controls the page code has to find carry their own number; fixed texts and frames share
 * kStaticId.
 */
#include "Twl-UserInterface/page_resources.h"

#include <cstdint>
#include <cstdlib>

#include "platform/ui/message.h"

namespace twl::ui_plugin {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::Image;
using platform::ui::kStaticId;
namespace style = platform::ui::style;

// The page size sets the margins used below: groups start at x 6 and are 240 wide, which leaves 6
// units on the right as well.
constexpr int kPageWidth = 252;
constexpr int kPageHeight = 218;
constexpr uint32_t kVisible = style::kVisible;
// Controls that take input build on this style, so the Tab key reaches them; labels, frames and
// pictures use kVisible alone or less.
constexpr uint32_t kTab = style::kVisible | style::kTabStop;
constexpr uint32_t kCheck = kTab | style::kAutoCheckBox;
constexpr uint32_t kPush = kTab | style::kPushButton;
constexpr uint32_t kList = kTab | style::kComboDropDownList | style::kVScroll;
constexpr uint32_t kNumber = kTab | style::kBorder | style::kEditAutoHScroll;
constexpr uint32_t kSlider = kTab | style::kTrackbarAutoTicks | style::kTrackbarBoth;

// Gives each page the same size and the child style, since a property page lives inside the
// sheet's window. The control list starts empty, and the caller fills it in the order the controls
// are to have.
DialogTemplate Page(int id, const char* caption) {
  DialogTemplate t;
  t.id = id;
  t.width = kPageWidth;
  t.height = kPageHeight;
  t.caption = caption;
  t.style = style::kChild;
  return t;
}

// The height is fixed at 9 units, enough for a single line, so longer text needs its own control
// entry. Pass an id only when the text has to change at run time, as for the percentages beside
// the sliders.
void Label(DialogTemplate& t, int x, int y, int w, const char* text, int id = kStaticId, uint32_t align = 0) {
  t.controls.push_back({ControlKind::kStatic, id, {x, y, w, 9}, text, kVisible | align});
}

void Group(DialogTemplate& t, int x, int y, int w, int h, const char* text) {
  t.controls.push_back({ControlKind::kGroupBox, kStaticId, {x, y, w, h}, text, kVisible});
}

// The picture fills the page less a margin of 6 on each side: 252 - 12 = 240 wide and 218 - 12 =
// 206 high.
DialogTemplate Synopsis() {
  DialogTemplate t = Page(kSynopsisTemplate, "Driver Synopsis");
  t.controls.push_back({ControlKind::kPicture, kSynopsisPicture, {6, 6, 240, 206}, "",
                        kVisible | style::kPictureBitmap | style::kCentreImage, kSynopsisBitmap});
  return t;
}

DialogTemplate PrinterSettings() {
  DialogTemplate t = Page(kPrinterSettingsTemplate, "Printer Settings");
  Group(t, 6, 6, 240, 62, "Print Density");
  Label(t, 14, 22, 30, "light");
  t.controls.push_back({ControlKind::kTrackbar, kDensityTrackbar, {44, 18, 160, 20}, "", kSlider});
  Label(t, 208, 22, 30, "dark");
  // Unlike the words at the ends of the slider, this text has its own number, so the value can be
  // rewritten when the slider moves.
  Label(t, 86, 46, 80, "+0%", kDensityLabel, style::kTextCentre);
  Group(t, 6, 76, 240, 62, "Print Speed");
  Label(t, 14, 92, 30, "slow");
  t.controls.push_back({ControlKind::kTrackbar, kSpeedTrackbar, {44, 88, 160, 20}, "", kSlider});
  Label(t, 208, 92, 30, "fast");
  Label(t, 86, 116, 80, "130 mm/sec", kSpeedLabel, style::kTextCentre);
  return t;
}

// The letters after the ampersands are access keys and differ within the page: R, M, F and I. A
// new check box needs a letter not yet taken.
DialogTemplate PaperControl() {
  DialogTemplate t = Page(kPaperControlTemplate, "Paper Control");
  Group(t, 6, 4, 240, 96, "Paper Length");
  t.controls.push_back({ControlKind::kButton, kRemoveTrailingBlanksCheck, {14, 16, 226, 10},
                        "&Remove trailing blanks from document (variable paper size)", kCheck});
  t.controls.push_back({ControlKind::kButton, kMaxLengthCheck, {14, 32, 120, 10}, "&Maximum document length", kCheck});
  // The edit field is 13 high and its check box 10, so it starts 2 units higher to keep both on
  // one visual line.
  t.controls.push_back({ControlKind::kEdit, kMaxLengthEdit, {140, 30, 50, 13}, "", kNumber});
  Label(t, 196, 32, 44, "dot lines");
  t.controls.push_back({ControlKind::kButton, kReducedLengthCheck, {14, 50, 120, 10}, "Reduced &form length", kCheck});
  t.controls.push_back({ControlKind::kEdit, kReducedLengthEdit, {140, 48, 50, 13}, "", kNumber});
  Label(t, 196, 50, 44, "dot lines");
  t.controls.push_back(
      {ControlKind::kButton, kInitiateFormFeedCheck, {14, 68, 226, 10}, "&Initiate form feed at end of print", kCheck});
  Group(t, 6, 104, 240, 58, "Cutter");
  Label(t, 14, 118, 130, "Cutter control at end of page");
  // The height of 60 covers the opened list, not just the closed field: 116 + 60 reaches 176, well
  // past the next combo box at 136.
  t.controls.push_back({ControlKind::kComboBox, kCutEndOfPageCombo, {150, 116, 90, 60}, "", kList});
  Label(t, 14, 138, 130, "Cutter control at end of document");
  t.controls.push_back({ControlKind::kComboBox, kCutEndOfDocumentCombo, {150, 136, 90, 60}, "", kList});
  Group(t, 6, 166, 240, 40, "Presenter");
  Label(t, 14, 182, 130, "Presentation timeout to auto reject");
  t.controls.push_back({ControlKind::kEdit, kPresentationTimeoutEdit, {150, 180, 40, 13}, "", kNumber});
  Label(t, 196, 182, 44, "seconds");
  return t;
}

DialogTemplate EscapeCommands() {
  DialogTemplate t = Page(kEscapeCommandsTemplate, "Escape Commands");
  // Command strings can be long, so these fields wrap over several lines and scroll vertically,
  // where the number fields scroll sideways.
  constexpr uint32_t kText = kTab | style::kBorder | style::kEditMultiLine | style::kEditAutoVScroll;
  Group(t, 6, 4, 240, 46, "Pre-Print Commands");
  t.controls.push_back({ControlKind::kEdit, kPrePrintEdit, {14, 16, 224, 28}, "", kText});
  Group(t, 6, 54, 240, 46, "Post-Print Commands");
  t.controls.push_back({ControlKind::kEdit, kPostPrintEdit, {14, 66, 224, 28}, "", kText});
  Group(t, 6, 104, 240, 108, "Coding");
  // Backslashes are doubled for the compiler only: the first item appears on the page as a single
  // backslash and an n, exactly as the user has to type it.
  Label(t, 14, 116, 226, "\\n  line feed          \\f  form feed          \\\\  backslash");
  Label(t, 14, 128, 226, "\\x  hex mode up to ]      \\a  text mode");
  Label(t, 14, 140, 226, "[1B 40]  bytes in hex between brackets");
  Label(t, 14, 152, 226, "\"ABC\"  text between quotes");
  Label(t, 14, 164, 226, "Blanks between the items are ignored.");
  Label(t, 14, 180, 226, "Samples:");
  Label(t, 14, 190, 226, "[1B F0 06 01 02]  \"TICKET\"\\n");
  Label(t, 14, 200, 226, "\\x 1B F0 05 01 00]  \"DONE\"");
  return t;
}

DialogTemplate RenderSettings() {
  DialogTemplate t = Page(kRenderSettingsTemplate, "Render Settings");
  constexpr uint32_t kRight = style::kTextRight;
  Group(t, 6, 2, 240, 72, "Color to Grayscale Conversion");
  // One entry per slider ties the trackbar to its value label and row position. The loop derives
  // the rest from y, so moving a row means changing one number.
  const struct {
    int trackbar, label, y;
    const char* name;
  } colours[] = {{kRedTrackbar, kRedLabel, 12, "Red"},
                 {kGreenTrackbar, kGreenLabel, 32, "Green"},
                 {kBlueTrackbar, kBlueLabel, 52, "Blue"}};
  for (const auto& c : colours) {
    Label(t, 12, c.y + 5, 46, c.name);
    t.controls.push_back({ControlKind::kTrackbar, c.trackbar, {58, c.y, 144, 18}, "", kSlider});
    Label(t, 204, c.y + 5, 36, "+0%", c.label, kRight);
  }
  Group(t, 6, 76, 240, 136, "Grayscale to Monochrome Conversion");
  t.controls.push_back({ControlKind::kComboBox, kRenderEngineCombo, {58, 88, 144, 60}, "", kList});
  // These rows are 26 units apart instead of 20. The last slider ends at 186 + 18 = 204, inside
  // the group, which ends at 76 + 136 = 212.
  const struct {
    int trackbar, label, y;
    const char* name;
  } levels[] = {{kBlackLevelTrackbar, kBlackLevelLabel, 108, "Black  Level"},
                {kWhiteLevelTrackbar, kWhiteLevelLabel, 134, "White   Level"},
                {kBrightnessTrackbar, kBrightnessLabel, 160, "Brightness"},
                {kContrastTrackbar, kContrastLabel, 186, "Contrast"}};
  for (const auto& l : levels) {
    Label(t, 12, l.y + 5, 46, l.name);
    t.controls.push_back({ControlKind::kTrackbar, l.trackbar, {58, l.y, 144, 18}, "", kSlider});
    Label(t, 204, l.y + 5, 36, "0%", l.label, kRight);
  }
  return t;
}

DialogTemplate DriverOptions() {
  DialogTemplate t = Page(kDriverOptionsTemplate, "Driver Options");
  Group(t, 6, 4, 240, 110, "Print Monitor Data Logging");
  Label(t, 14, 20, 120, "Data logging ");
  t.controls.push_back({ControlKind::kComboBox, kDataLoggingCombo, {136, 18, 102, 60}, "", kList});
  Label(t, 14, 40, 120, "Maximum data &size (0=all)");
  t.controls.push_back({ControlKind::kEdit, kMaxDataSizeEdit, {136, 38, 50, 13}, "", kNumber});
  Label(t, 192, 40, 40, "KB");
  Label(t, 14, 60, 120, "Maximum logging &time (0=endless)");
  t.controls.push_back({ControlKind::kEdit, kMaxLoggingTimeEdit, {136, 58, 50, 13}, "", kNumber});
  Label(t, 192, 60, 40, "DAYS");
  t.controls.push_back(
      {ControlKind::kButton, kLoggingDirectoryButton, {14, 80, 224, 14}, "Select Path to Loggin Directory", kPush});
  // Added directly instead of through Label, because the note needs 30 units of height to wrap
  // over more than one line.
  t.controls.push_back({ControlKind::kStatic, kStaticId, {14, 122, 226, 30},
                        "NOTE: Changes of these settings take effect after a restart of the spooler service.",
                        kVisible});
  return t;
}

// The file names here are display text only; the paths that get examined come from ModuleTable.
// Both lists use the same control numbers, so a module added to one has to be added to the other.
DialogTemplate DriverInformation() {
  DialogTemplate t = Page(kDriverInformationTemplate, "Driver Information");
  Label(t, 6, 6, 240, "Trevalo Printer Driver Package  P730219", kStaticId, style::kTextCentre);
  // The model library differs by printer: the page names it when it opens.
  const struct {
    int id;
    const char* group;
    const char* file;
    int file_id;
  } rows[] = {
      {kUserInterfaceRelease, "User Interface", "Twl_UserInterface_x64.dll", kStaticId},
      {kUniDriverRelease, "Uni Driver", "Twl_UniDrv_x64.dll", kStaticId},
      {kModelLibraryRelease, "Driver Information", kModelLibraryUnknownText, kModelLibraryFile},
      {kPrintMonitorRelease, "Print Monitor", "Twl_PrintMon_x64.dll", kStaticId},
      {kToolBoxRelease, "Tool Box", "Twl_Tb_x64.dll", kStaticId},
      {kApiRelease, "Application Programming Interface", "Twl_Api_x64.dll", kStaticId},
      {kPluginRelease, "Print Monitor Plugin", "Twl_PrintMonPlugin_x64.dll", kStaticId},
  };
  // With a step of 24, the seventh group starts at 18 + 6 * 24 = 162 and ends at 184, just above
  // the pictures at 188. Another row would run into them.
  int y = 18;
  for (const auto& row : rows) {
    Group(t, 6, y, 240, 22, row.group);
    Label(t, 12, y + 10, 120, row.file, row.file_id);
    // The dash stands in until the release text is set under this row's number.
    t.controls.push_back({ControlKind::kStatic, row.id, {134, y + 10, 108, 9}, "-", kVisible | style::kTextRight});
    y += 24;
  }
  // This picture and the next share one rectangle and lack kVisible, so both start hidden and the
  // page reveals the one that applies.
  t.controls.push_back(
      {ControlKind::kPicture, kBetaPicture, {6, 188, 240, 26}, "", style::kPictureBitmap | style::kCentreImage, kBetaBitmap});
  t.controls.push_back({ControlKind::kPicture, kErrorPicture, {6, 188, 240, 26}, "",
                        style::kPictureBitmap | style::kCentreImage, kErrorBitmap});
  return t;
}

DialogTemplate Features() {
  // A single ampersand would mark an access key, so it is doubled to show one.
  DialogTemplate t = Page(kFeaturesTemplate, "Printer && Spooler Feature");
  Group(t, 6, 6, 240, 92, "Printer");
  t.controls.push_back({ControlKind::kButton, kPrintInfoButton, {30, 20, 192, 18}, "Print &Info", kPush});
  t.controls.push_back({ControlKind::kButton, kTestPageButton, {30, 44, 192, 18}, "Print &Test Page", kPush});
  t.controls.push_back({ControlKind::kButton, kResetPrinterButton, {30, 68, 192, 18}, "&Reset Printer", kPush});
  Group(t, 6, 106, 240, 68, "Spooler");
  t.controls.push_back({ControlKind::kButton, kClearSpoolerButton, {30, 120, 192, 18}, "&Clear Spooler", kPush});
  t.controls.push_back({ControlKind::kButton, kResetSpoolerButton, {30, 144, 192, 18}, "Reset &Spooler", kPush});
  return t;
}

// Packs an opaque colour as alpha, red, green, blue from the top byte down: 90, 220, 90 gives
// 0xFF5ADC5A. Components must lie in 0 to 255, as larger values would spill into the neighbouring
// channel.
constexpr uint32_t Pixel(int r, int g, int b) {
  return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// The synopsis: a printer with a ticket coming out of it on a dark field.
Image SynopsisPicture() {
  Image img{360, 340, {}};
  img.pixels.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      // The background brightens downwards, from 28, 48, 78 in the top row to 56, 81, 120 in the
      // bottom row, y 339.
      uint32_t p = Pixel(28 + y / 12, 48 + y / 10, 78 + y / 8);
      const bool body = x >= 70 && x < 290 && y >= 170 && y < 260;
      const bool slot = x >= 100 && x < 260 && y >= 170 && y < 178;
      const bool ticket = x >= 120 && x < 240 && y >= 40 && y < 172;
      // The row number varies the length, which gives the ragged look of print. The longest line
      // stops before x 132 + 89 = 221, inside the ticket's edge at 240.
      const bool line = ticket && (y - 56) % 14 < 5 && x >= 132 && x < 132 + ((y * 13) % 90);
      // Dividing x by 6 and keeping the even results makes dashes 6 pixels long with gaps of 6.
      const bool cut = ticket && y >= 150 && y < 152 && (x / 6) % 2 == 0;
      const bool lamp = x >= 260 && x < 272 && y >= 236 && y < 248;
      // The shapes overlap, so the order of tests decides what lies in front. The lamp and slot
      // come before the body that contains them, and the slot also hides the ticket's last two
      // rows, 170 and 171.
      if (lamp) p = Pixel(90, 220, 90);
      else if (slot) p = Pixel(12, 12, 16);
      else if (body) p = Pixel(196, 200, 208);
      else if (cut) p = Pixel(120, 124, 130);
      else if (line) p = Pixel(30, 30, 30);
      else if (ticket) p = Pixel(250, 250, 244);
      img.pixels[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)] = p;
    }
  }
  return img;
}

// A strip with a mark in front of stripes: amber for a beta, red for a mismatch.
Image Banner(int r, int g, int b) {
  Image img{360, 38, {}};
  img.pixels.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      // Adding x and y makes the stripes diagonal, each 12 pixels wide along a row.
      const bool stripe = ((x + y) / 12) % 2 == 0;
      const int dx = x - 19;
      const int dy = y - 19;
      // A disc around 19, 19, the middle of the 38 rows; comparing squares avoids a root. Its
      // radius below 15 keeps it clear of the top and bottom edges.
      const bool mark = dx * dx + dy * dy < 15 * 15;
      // An exclamation mark 5 pixels wide: the gap at dy 6 to 8 separates the stroke from the dot,
      // and the disc trims both ends.
      const bool bar = mark && std::abs(dx) < 3 && (dy < 6 || dy > 8);
      uint32_t p = stripe ? Pixel(r, g, b) : Pixel(40, 40, 40);
      if (mark) p = bar ? Pixel(255, 255, 255) : Pixel(r, g, b);
      img.pixels[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)] = p;
    }
  }
  return img;
}

}  // namespace

const platform::ui::ResourceSet& Resources() {
  // An object of the module, not of the heap: it goes when the module is unloaded.
  static platform::ui::ResourceSet set;
  // The language runs a static's initialiser once and makes other threads wait for it, so no
  // caller sees a half-filled set. Declaring set first ensures it exists before the lambda adds to
  // it.
  static const bool filled = [] {
    platform::ui::ResourceSet* s = &set;
    s->AddDialog(Synopsis());
    s->AddDialog(PrinterSettings());
    s->AddDialog(PaperControl());
    s->AddDialog(DriverInformation());
    s->AddDialog(EscapeCommands());
    s->AddDialog(Features());
    s->AddDialog(RenderSettings());
    s->AddDialog(DriverOptions());
    // Bitmaps are numbered apart from dialogs: 108 is both the paper control page and the beta
    // banner.
    s->AddBitmap(kSynopsisBitmap, SynopsisPicture());
    s->AddBitmap(kBetaBitmap, Banner(230, 170, 30));
    s->AddBitmap(kErrorBitmap, Banner(210, 40, 40));
    return true;
  }();
  (void)filled;
  return set;
}

}  // namespace twl::ui_plugin
