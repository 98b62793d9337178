/*
 * Computes the dialog templates of the main window and its tab pages from tables instead of
 * keeping them as fixed resources. For each page PlanOf joins the label table with the edition's
 * field table into groups of rows, and Place turns these into controls with positions and an
 * extent. RegisterTemplates does this for all pages first, because the largest extent sets the
 * size of each page, of the tab and of the main dialog. The tables are tied together by position:
 * a page's index in ToolPages is the page number in labels and field keys.
 */
#include "toolkit/configuration_tool/configuration_tool_pages.h"

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/configuration_tool/configuration_tool_pictures.h"
#include "toolkit/tool_dialogs/tool_dialog_helpers.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/style.h"

namespace twl::configuration {
namespace {

namespace ui = platform::ui;
namespace style = platform::ui::style;
using ui::ControlKind;

// The order is that of the tabs, and the index, not the template id, is the page number: "Print
// Settings" is page 2 with template 107. "Printer Info" must stay first and "Tool Settings" last,
// since PlanOf and the dialog find both by position.
constexpr ToolPage kQzPages[] = {{"Printer Info", 103},     {"Printer Settings", 104}, {"Print Settings", 107},
                                 {"Control Settings", 105}, {"Paper Settings", 106},   {"Form Settings", 112},
                                 {"Font Settings", 111},    {"Sensor Settings", 108},  {"Tool Settings", 109}};
// Eight pages with their own numbering: index 3 is the second control page here but "Control
// Settings" in the QZ table. A page number therefore means something only together with its
// edition.
constexpr ToolPage kFirstEditionPages[] = {
    {"Printer Info", 103},         {"Printer Settings", 104}, {"Control Settings (1)", 105},
    {"Control Settings (2)", 110}, {"Paper Settings", 106},   {"Print Settings", 107},
    {"Sensor Settings", 108},      {"Tool Settings", 109}};

// The order is shared with kInfoGroups, which cuts it into ranges, and with the texts in
// RefreshInformation, which are matched by index. The ids do not rise with the position, so
// sorting by id would mix up the values.
constexpr InfoValue kInfoValues[] = {
    {1025, "Part Number"},          {1027, "Serial Number"},    {1026, "Date of Manufactory"},
    {1028, "Configuration Code"},   {1029, "Sensor Code"},      {1065, "Feature Code"},
    {1030, "Firmware Part Number"}, {1031, "Firmware Version"}, {1032, "Firmware Build Date"},
    {1067, "Firmware Patch Code"}};

// One line of a page, in the order the page shows them: a control with its
// label, or one of the markers below with its text.
struct Label {
  // Index into ToolPages of the same edition.
  uint8_t page;
  // Control id or marker; the markers take 0 to 2, so a real control in these tables needs an id
  // above 2.
  uint16_t control;
  // Empty for the picture, and for the burn-time edits, whose label LabelOf finds elsewhere.
  std::string_view text;
};
// Starts a group box; the text is its caption.
constexpr uint16_t kGroup = 0;
// The explanatory picture, beside the page's groups.
constexpr uint16_t kPicture = 1;
// A note below the page's groups.
constexpr uint16_t kNote = 2;

namespace qp = qz_page;
// Rows belong to the group marker last seen for their page, so moving a line can move a control to
// another box. Ids repeat between pages, 1042 for instance on the printer and the control page,
// and are unique only together with the page. A line whose field is not in the edition's layout
// produces no row.
constexpr Label kQzLabels[] = {
    {qp::kPrinterSettings, kGroup, "Customer Parameters"},
{qp::kPrinterSettings, 1902, "Description"},
    {qp::kPrinterSettings, 1903, "Customer Flags"},
    {qp::kPrinterSettings, 1041, "Add flag to USB serial number"},
    {qp::kPrinterSettings, 1042, "Assign model specific USB device identifier"},
    {qp::kPrinterSettings, kGroup, "Serial Communication Settings (RS232)"},
{qp::kPrinterSettings, 1006, "&Baudrate"},
    {qp::kPrinterSettings, 1008, "&Parity"},
    {qp::kPrinterSettings, 1010, "&Flow Control"},
    {qp::kPrinterSettings, 1007, "&Data Bits"},
    {qp::kPrinterSettings, 1009, "&Stop Bits"},
    {qp::kPrinterSettings, 1011, "&Block Host"},
    {qp::kPrintSettings, kGroup, " Speed Settings"},
{qp::kPrintSettings, 1055, "Default Print Speed (overwritable)"},
    {qp::kPrintSettings, 1056, "Paper Load Speed"},
    {qp::kPrintSettings, 1057, "Paper Advance Speed "},
    {qp::kPrintSettings, 1058, "Paper Reverse Speed"},
    {qp::kPrintSettings, kGroup, "Print Settings"},
{qp::kPrintSettings, 1020, "Default Print Density (overwritable)"},
    {qp::kPrintSettings, 1015, "Dot-History Level"},
    {qp::kPrintSettings, 1013, "Dot-History Factor"},
    {qp::kPrintSettings, 1014, "Multi-Strobe Factor"},
    {qp::kControlSettings, kGroup, " Paper Load Control Settings"},
{qp::kControlSettings, 1042, "Info-print on paper-load"},
    {qp::kControlSettings, 1043, "Paper cut on paper-load"},
    {qp::kControlSettings, 1045, "Paper feed on paper-load"},
    {qp::kControlSettings, 1019, "Paper feed on paper Load (mm)"},
    {qp::kControlSettings, 1050, "Reject paper on paper load fail"},
    {qp::kControlSettings, kGroup, " Paper End Control  Settings"},
{qp::kControlSettings, 1046, "Retract paper on paper-end"},
    {qp::kControlSettings, 1047, "Continue print on paper-end"},
    {qp::kControlSettings, kGroup, " Print Control Settings "},
{qp::kControlSettings, 1054, "Disable Retract at Print Start"},
    {qp::kControlSettings, 1070, "Print Start Correction"},
    {qp::kControlSettings, 1049, "Print whole objects only"},
    {qp::kControlSettings, 1069, "Paper Presentation Offset"},
    {qp::kControlSettings, 1066, "Duration of Paper Removal Period (paper hold\n   at End of Print; N/A on full cut)"},
    {qp::kControlSettings, 1055, "Pre-pull form before print"},
    {qp::kControlSettings, kGroup, " Init Control Settings "},
{qp::kControlSettings, 1051, "Cutter init on power on"},
    {qp::kControlSettings, 1052, "Inquire top-of-form on init"},
    {qp::kControlSettings, kGroup, "Presenter Control Settings"},
{qp::kControlSettings, 1056, "Automatic presenter reject feature"},
    {qp::kPaperSettings, kGroup, "Paper Settings"},
{qp::kPaperSettings, 1020, "Paper Offset"},
    {qp::kPaperSettings, 1021, "Paper Width (0 is default)"},
    {qp::kPaperSettings, 1903, "Invalidate Unused Paper"},
    {qp::kPaperSettings, 1904, "Paper Park Position"},
    {qp::kFormSettings, kGroup, " Form Settings "},
{qp::kFormSettings, 1015, "Form Length"},
    {qp::kFormSettings, 1017, "Mark Length"},
    {qp::kFormSettings, 1016, "Mark-Cut Offset"},
    {qp::kFormSettings, 1035, "Paper-End Detect Distance"},
    {qp::kFormSettings, 1071, "Mark Cut Correction"},
    {qp::kFormSettings, 1900, "Paper Mark Control (on form feed)"},
    {qp::kFormSettings, 1901, "Mark Threshold Correction"},
    {qp::kFormSettings, 1902, "Scan Outside Mark Area "},
    {qp::kFormSettings, 1018, "Pre-Mark Validation Distance"},
    {qp::kFormSettings, 1019, "Post-Mark Validation Distance"},
    {qp::kFormSettings, kPicture, {}},
    {qp::kFontSettings, kGroup, " Default Font Settings "},
{qp::kFontSettings, 1905, "Font Set"},
    {qp::kFontSettings, 1906, "Character Set"},
    {qp::kFontSettings, 1907, "Character Dimension"},
    {qp::kFontSettings, 1909, "Code Page"},
    {qp::kFontSettings, 1908, "&Character Encoding Mode"},
    {qp::kFontSettings, 1910, "Horizontal Magnification"},
    {qp::kFontSettings, 1911, "Vertical Magnification"},
    {qp::kFontSettings, 1912, "Underlining"},
    {qp::kFontSettings, 1913, "Bold"},
    {qp::kFontSettings, 1914, "Inverse"},
    {qp::kFontSettings, 1915, "Double Width"},
    {qp::kFontSettings, 1916, "Double Height"},
    {qp::kFontSettings, 1918, "Line Spacing"},
    {qp::kFontSettings, 1917, "Character Spacing"},
    {qp::kFontSettings, 1919, "Left Margin"},
    {qp::kSensorSettings, kGroup, " Paper Sensors "},
{qp::kSensorSettings, 1021, "Paper Pre-End Sensor"},
    {qp::kSensorSettings, 1023, "... signals paper low if sensor is ..."},
    {qp::kSensorSettings, kGroup, " Auxiliary Sensors "},
{qp::kSensorSettings, 1022, "Auxiliary Sensor"},
    {qp::kSensorSettings, 1024, "... signals active if sensor is ..."},
    {qp::kSensorSettings, kGroup, " Sensor Current Adjustment"},
{qp::kSensorSettings, 1025, "Paper Entry Sensor (4 BIT)"},
    {qp::kSensorSettings, 1026, "Minimum Dynamic Paper Entry Sensor Current Adjustment"},
    {qp::kSensorSettings, 1027, "Maximum Dynamic Paper Entry Sensor Current Adjustment"},
    {qp::kSensorSettings, 1028, "Paper Exit Sensor / Presenter Loop Sensor (2 BIT) (optional)"},
    {qp::kSensorSettings, 1029, "Presenter Exit Sensor (2 BIT) (optional)"},
};

namespace fp = first_page;
// Works as the QZ table does, with the labels of the first edition. A line break in a label splits
// it over two lines, and its width is then that of the longer line.
constexpr Label kFirstEditionLabels[] = {
    {fp::kPrinterSettings, kGroup, "Customer Parameters"},
{fp::kPrinterSettings, 1902, "Part Numbe&r"},
    {fp::kPrinterSettings, 1901, "Se&rial Number"},
    {fp::kPrinterSettings, 1903, "Customer Flags"},
    {fp::kPrinterSettings, 1041, "Add flag to USB serial number"},
    {fp::kPrinterSettings, 1042, "Assign model specific USB device identifier"},
    {fp::kPrinterSettings, kGroup, "Serial Communication Settings (RS232)"},
{fp::kPrinterSettings, 1006, "&Baudrate"},
    {fp::kPrinterSettings, 1008, "&Parity"},
    {fp::kPrinterSettings, 1010, "&Flow Control"},
    {fp::kPrinterSettings, 1007, "&Data Bits"},
    {fp::kPrinterSettings, 1009, "&Stop Bits"},
    {fp::kPrinterSettings, 1011, "&Block Host"},
    {fp::kPrinterSettings, kGroup, "Font Settings"},
{fp::kPrinterSettings, 1012, "Wide Character Set"},
    {fp::kControlSettings1, kGroup, " Paper Load Control Settings"},
{fp::kControlSettings1, 1042, "Info-print on paper-load"},
    {fp::kControlSettings1, 1043, "Paper cut on paper-load"},
    {fp::kControlSettings1, 1044, "Invalidate paper on paper-load"},
    {fp::kControlSettings1, 1045, "Paper feed on paper-load"},
    {fp::kControlSettings1, 1019, "Paper feed on paper Load (mm)"},
    {fp::kControlSettings1, 1050, "Reject paper on paper load fail (available since\n   firmware R4-V2.00c)"},
    {fp::kControlSettings1, kGroup, " Paper End Control  Settings"},
{fp::kControlSettings1, 1046, "Retract paper on paper-end"},
    {fp::kControlSettings1, 1047, "Continue print on paper-end"},
    {fp::kControlSettings1, 1048, "Invalidate paper on retract"},
    {fp::kControlSettings1, kGroup, " Print Control Settings "},
{fp::kControlSettings1, 1041, "Park Position"},
    {fp::kControlSettings1, 1054, "Disable Retract at Print Start"},
    {fp::kControlSettings1, 1070, "Print Start Correction (mm)"},
    {fp::kControlSettings1, 1049, "Print whole objects only"},
    {fp::kControlSettings1, 1069, "Paper Presentation Offset (mm)"},
    {fp::kControlSettings1, 1066, "Duration of Paper Removal Period (s; paper hold\n   at End of Print; N/A on full cut)"},
    {fp::kControlSettings1, 1055, "Pre-pull form before print (available since\n   firmware R4-V2.00a)"},
    {fp::kControlSettings2, kGroup, " Init Control Settings "},
{fp::kControlSettings2, 1050, "Cutter init on power on"},
    {fp::kControlSettings2, 1051, "Inquire top-of-form on init"},
    {fp::kControlSettings2, 1052, "Automatic recovery on init (obsolete since\n    firmware R4-V2.00a)"},
    {fp::kControlSettings2, 1053, "Invalidate paper on init"},
    {fp::kControlSettings2, kGroup, "Presenter Control Settings"},
{fp::kControlSettings2, 1054, "Automatic presenter reject feature (available \n    since firmware R4-V2.00b)"},
    {fp::kPaperSettings, kGroup, " Form Settings "},
{fp::kPaperSettings, 1015, "Form Length  (mm)"},
    {fp::kPaperSettings, 1017, "Mark Length (mm)"},
    {fp::kPaperSettings, 1016, "Mark-Cut Offset (mm)"},
    {fp::kPaperSettings, 1035, "Paper-End Detect Distance (mm)"},
    {fp::kPaperSettings, 1071, "Mark Cut Correction (mm)"},
    {fp::kPaperSettings, 1900, "Feed Mark (on form feed)"},
    {fp::kPaperSettings, 1901, "Mark Threshold Correction (since firmware R4-V1.03j)"},
    {fp::kPaperSettings, 1902, "Scan Outside Mark Area  (since firmware R5 V2.01b)"},
    {fp::kPaperSettings, 1018, "Pre-Mark Validation Distance (mm) (since fw R5-V2.01i)"},
    {fp::kPaperSettings, 1019, "Post-Mark Validation Distance (mm) (since fw R5-V2.01i)"},
    {fp::kPaperSettings, kPicture, {}},
    {fp::kPrintSettings, kGroup, " Speed Settings"},
{fp::kPrintSettings, 1055, "Default Print Speed (mm/s; overwritable)"},
    {fp::kPrintSettings, 1056, "Paper Load Speed (mm/s; available since\n   firmware R4-V2.00a)"},
    {fp::kPrintSettings, 1057, "Paper Advance Speed (mm/s; available since\n   firmware R4-V2.00a)"},
    {fp::kPrintSettings, 1058, "Paper Reverse Speed (mm/s; available since\n   firmware R4-V2.00a)"},
    {fp::kPrintSettings, kGroup, " Quality Settings "},
{fp::kPrintSettings, 1020, "Default Print Density (overwritable)"},
    {fp::kPrintSettings, 1021, "Use Improved Burn Time Determination\n   (available since firmware R4-V2.00a)"},
    {fp::kPrintSettings, 1013, "Dot-History Factor"},
    {fp::kPrintSettings, 1014, "Multi-Strobe Factor"},
    // The burn-time edits carry their temperatures (BurnTimeLabels).
    {fp::kPrintSettings, kGroup, "Burn Time Corrections (us)"},
    {fp::kPrintSettings, 1018, {}},
    {fp::kPrintSettings, 1042, {}},
    {fp::kPrintSettings, 1043, {}},
    {fp::kPrintSettings, 1045, {}},
    {fp::kPrintSettings, 1044, {}},
    {fp::kPrintSettings, 1046, {}},
    {fp::kPrintSettings, 1047, {}},
    {fp::kPrintSettings, 1048, {}},
    {fp::kPrintSettings, 1049, {}},
    {fp::kPrintSettings, 1050, {}},
    {fp::kPrintSettings, 1051, {}},
    {fp::kSensorSettings, kGroup, " Paper Sensors "},
{fp::kSensorSettings, 1021, "Paper Pre-End Sensor"},
    {fp::kSensorSettings, 1023, "... signals paper low if sensor is ..."},
    {fp::kSensorSettings, kGroup, " Auxiliary Sensors "},
{fp::kSensorSettings, 1022, "Auxiliary Sensor"},
    {fp::kSensorSettings, 1024, "... signals active if sensor is ..."},
    {fp::kSensorSettings, kGroup, " Sensor Current Adjustment"},
{fp::kSensorSettings, 1025, "Paper Entry Sensor (4 BIT)"},
    {fp::kSensorSettings, 1026, "Minimum Dynamic Paper Entry Sensor Current Adjustment"},
    {fp::kSensorSettings, 1027, "Maximum Dynamic Paper Entry Sensor Current Adjustment"},
    {fp::kSensorSettings, 1028, "Paper Exit Sensor / Presenter Loop Sensor (2 BIT) (optional)"},
    {fp::kSensorSettings, 1029, "Presenter Exit Sensor (2 BIT) (optional)"},
    {fp::kSensorSettings, kNote,
     "Note that sensor adjustment is only functional on printers with firmware V2.01i or higher, which are\n"
     "build in february 2015 or later and which contain this sensor current adjustemt feature!"},
};

// The first entry with a text wins. Entries with an empty text are passed over, so that burn-time
// edits reach the second search; a key found in neither gives an empty label.
std::string_view LabelOf(Edition edition, ControlKey key) {
  const std::span<const Label> labels =
      edition == Edition::kQz ? std::span<const Label>(kQzLabels) : std::span<const Label>(kFirstEditionLabels);
  for (const Label& label : labels) {
    if (label.page == key.page && label.control == key.control && !label.text.empty()) return label.text;
  }
  if (edition == Edition::kFirst && key.page == fp::kPrintSettings) {
    // The position in this array is the index into BurnTimeLabels, so the order counts: 1045 is
    // fourth and takes label 3, 1044 is fifth and takes label 4. The label table above lists the
    // edits in the same order, which is the order on the page.
    static constexpr uint16_t kBurnEdits[] = {1018, 1042, 1043, 1045, 1044, 1046, 1047, 1048, 1049, 1050, 1051};
    for (size_t i = 0; i < std::size(kBurnEdits); ++i) {
      if (kBurnEdits[i] == key.control) return BurnTimeLabels()[i];
    }
  }
  return {};
}

// A kind not named here becomes a combo box, and FieldRow then calls the field's list function. A
// new kind without a list must be added here.
bool IsEdit(FieldKind kind) {
  return kind == FieldKind::kText || kind == FieldKind::kLength || kind == FieldKind::kSpeed ||
         kind == FieldKind::kWholeNumber || kind == FieldKind::kBurnTime;
}

// A drop-down list takes no typed text, so the selection index is the whole value of such a
// control.
constexpr uint32_t kList = style::kVisible | style::kTabStop | style::kVScroll | style::kComboDropDownList;
// Scrolling sideways lets an edit take more characters than its width shows.
constexpr uint32_t kEditStyle = style::kVisible | style::kTabStop | style::kBorder | style::kEditAutoHScroll;

// The groups of the page "Printer Info": caption and the values it holds, as
// a range of PrinterInfoValues.
struct InfoGroup {
  std::string_view caption;
  // The end is exclusive: 0 to 3 holds values 0, 1 and 2.
  size_t first, end;
};
// The ranges join without gap or overlap and cover the ten values; a value added to kInfoValues
// shows up only if a range includes it.
constexpr InfoGroup kInfoGroups[] = {
    {" Manufacturing Parameters ", 0, 3}, {" System Settings ", 3, 6}, {" Firmware Information ", 6, 10}};

// ---- Layout, in dialog units ------------------------------------------------
// The pages place their groups in columns, each column as wide as its widest
// label and control; a page is as big as the biggest page of its tool, since
// every page fills the same tab. Text widths are estimated from character
// counts: 4 units a character of the dialog font, 8 pixels a character of the
// page font.
constexpr int kMargin = 6;
constexpr int kColumnGap = 8;
constexpr int kGroupGap = 6;
constexpr int kGroupPadding = 6;
// Room for the caption above the first row; with the footer below the last row it makes 16 units a
// group has on top of its rows.
constexpr int kGroupHeader = 12;
constexpr int kGroupFooter = 4;
constexpr int kRowHeight = 22;
constexpr int kLabelLineHeight = 9;
// Limit at which Place opens a new column; the picture and the note are not counted against it.
constexpr int kColumnHeight = 330;
// Labels are measured in dialog units and controls in pixels, because the two are shown in
// different fonts.
constexpr int kDialogUnitsPerCharacter = 4;
constexpr int kPageFontCharacterPixels = 8;
constexpr int kListButtonPixels = 40;
constexpr int kEditFramePixels = 16;
// The height of a combo box in a template includes its opened list, so this is far more than the
// row it sits in.
constexpr int kListDropHeight = 120;
constexpr int kEditHeight = 14;
constexpr int kValueHeight = 12;

// Takes 6 pixels for 4 horizontal units and rounds up, so a control does not come out narrower
// than asked: 112 pixels give 453 / 6 = 75 units.
int PixelsToHorizontalUnits(int pixels) { return (pixels * 4 + 5) / 6; }
// The same for heights, with 13 pixels for 8 units: 100 pixels give 812 / 13 = 62.
int PixelsToVerticalUnits(int pixels) { return (pixels * 8 + 12) / 13; }

// An empty text counts as one line, so a row without a label still gets a height.
int LineCount(std::string_view text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Counts bytes between line breaks, ampersands and leading spaces included. For "ab\ncde" the
// first pass measures 2 and moves the start to 3, the second measures 3 and moves it to 7, past
// the size of 6, which ends the loop.
int LongestLine(std::string_view text) {
  size_t longest = 0;
  for (size_t start = 0; start <= text.size();) {
    // Without a further line break find returns npos, which the minimum turns into the end of the
    // text.
    const size_t end = std::min(text.find('\n', start), text.size());
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  return static_cast<int>(longest);
}

// A label and its control before they have a place: the rectangle of the control stays empty until
// Place, and the widths and the height are in dialog units.
struct RowPlan {
  std::string label;
  ui::ControlTemplate control;
  int label_width = 0;
  int control_width = 0;
  int height = 0;
};

struct GroupPlan {
  std::string caption;
  std::vector<RowPlan> rows;
  // Three rows of 22 give 12 + 4 + 66 = 82. Place uses this both to fill the columns and to size
  // the box, so the two cannot disagree.
  int height() const {
    int sum = kGroupHeader + kGroupFooter;
    for (const RowPlan& row : rows) sum += row.height;
    return sum;
  }
};

struct PagePlan {
  std::vector<GroupPlan> groups;
  bool picture = false;
  // Refers to the text in the label table and holds no copy.
  std::string_view note;
};

// Gives each row its measures, whatever the control. The control's width comes in pixels of the
// page font and is converted here.
RowPlan Row(std::string_view label, ui::ControlTemplate control, int control_pixels) {
  RowPlan row;
  row.label = std::string(label);
  row.control = std::move(control);
  // The 10 units are slack on the estimate: "Code Page" takes 9 * 4 + 10 = 46.
  row.label_width = LongestLine(label) * kDialogUnitsPerCharacter + 10;
  row.control_width = PixelsToHorizontalUnits(control_pixels);
  // One or two lines of label fit the standard row, as 2 * 9 + 4 is just 22; three would need 31.
  row.height = std::max(kRowHeight, LineCount(label) * kLabelLineHeight + 4);
  return row;
}

// The longest entry sets the width, so a selected entry can be read in full: 10 characters give 10
// * 8 + 40 = 120 pixels, or 80 units. An empty list still leaves the 40 pixels.
RowPlan ListRow(std::string_view label, int id, const ConfigurationList& entries) {
  size_t longest = 0;
  for (const ListEntry& entry : entries) longest = std::max(longest, entry.text.size());
  return Row(label, {ControlKind::kComboBox, id, {}, "", kList},
             static_cast<int>(longest) * kPageFontCharacterPixels + kListButtonPixels);
}

RowPlan FieldRow(std::string_view label, const ConfigurationField& field) {
  if (!IsEdit(field.kind)) return ListRow(label, field.key.control, field.list());
  // A text shows all its characters; a number its longest form ("+012.5 mm").
  const int characters = field.kind == FieldKind::kText ? static_cast<int>(field.limit) : 12;
  // A number edit comes to 12 * 8 + 16 = 112 pixels, or 75 units, while a text edit grows with the
  // limit of its field.
  return Row(label, {ControlKind::kEdit, field.key.control, {}, "", kEditStyle},
             characters * kPageFontCharacterPixels + kEditFramePixels);
}

// Null for a key the edition's layout does not have; PlanOf then leaves that line out.
const ConfigurationField* FieldOf(Edition edition, ControlKey key) {
  for (const ConfigurationField& field : LayoutOf(edition).fields) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

// Decides what a page shows, with no positions yet. The first and the last page have fixed
// contents; the pages between follow the label table. The page count is passed in because it is
// how the last page is recognised.
PagePlan PlanOf(Edition edition, size_t page, size_t page_count) {
  PagePlan plan;
  if (page == 0) {
    for (const InfoGroup& group : kInfoGroups) {
      GroupPlan& g = plan.groups.emplace_back(GroupPlan{std::string(group.caption), {}});
      for (size_t i = group.first; i < group.end; ++i) {
        // A value starts with the text RefreshInformation shows without a connection. Its width is
        // a fixed 26 characters, as the texts are known only once a printer answers.
        g.rows.push_back(Row(kInfoValues[i].label,
                             {ControlKind::kStatic, kInfoValues[i].id, {}, "<INVALID>", style::kVisible},
                             26 * kPageFontCharacterPixels));
      }
    }
    return plan;
  }
  // The two lists here are settings of the tool and have no field in the block, so their rows are
  // built by hand.
  if (page + 1 == page_count) {
    plan.groups.push_back({"Data Inquiry ", {ListRow("Inquire configuration data on connect ", kInquireOnConnectList,
                                                     EnabledDefaultList())}});
    plan.groups.push_back(
        {"Printer Options", {ListRow("Automatically reset printer", kResetAfterUploadList, EnabledDefaultList())}});
    return plan;
  }
  const std::span<const Label> labels =
      edition == Edition::kQz ? std::span<const Label>(kQzLabels) : std::span<const Label>(kFirstEditionLabels);
  // One pass in table order. A group marker opens a new group, and the fields after it join the
  // last one opened; a field ahead of the first group is dropped, as it would have no box.
  for (const Label& label : labels) {
    if (label.page != page) continue;
    if (label.control == kGroup) {
      plan.groups.push_back({std::string(label.text), {}});
    } else if (label.control == kPicture) {
      // The picture's place in the table has no effect: Place puts it to the right of the columns.
      plan.picture = true;
    } else if (label.control == kNote) {
      // A page has room for one note; a later one would replace it.
      plan.note = label.text;
    } else if (const ConfigurationField* field = FieldOf(edition, {label.page, label.control});
               field && !plan.groups.empty()) {
      // The label is looked up again instead of taken from the line, because the burn-time lines
      // have no text of their own.
      plan.groups.back().rows.push_back(FieldRow(LabelOf(edition, field->key), *field));
    }
  }
  return plan;
}

// The page's controls in place, and the extent they take.
struct PlacedPage {
  std::vector<ui::ControlTemplate> controls;
  // In dialog units, with the margins on both sides included; the same holds for the height.
  int width = 0;
  int height = 0;
};

// Works in two passes: the groups are first dealt out to columns, then each column is measured and
// its controls are placed. Positions count from the page's own top left corner.
PlacedPage Place(const PagePlan& plan) {
  // Groups fill a column top to bottom until the next one would not fit.
  std::vector<std::vector<const GroupPlan*>> columns;
  int column_height = kColumnHeight;
  // Groups of 126, 60 and 148 units fill a column to 126, then to 192 with the gap; the third
  // would reach 192 + 154 = 346, over 330, and opens a second column. A group taller than the
  // limit gets a column to itself and is not split.
  for (const GroupPlan& group : plan.groups) {
    const int needed = group.height() + (columns.empty() || columns.back().empty() ? 0 : kGroupGap);
    if (columns.empty() || column_height + needed > kColumnHeight) {
      columns.emplace_back();
      column_height = 0;
    }
    // Points into the plan, which stays unchanged for the whole call.
    columns.back().push_back(&group);
    // The group is already in the column here, so a size above 1 means that another stands over it
    // and the gap counts.
    column_height += group.height() + (columns.back().size() > 1 ? kGroupGap : 0);
  }

  PlacedPage page;
  int x = kMargin;
  int bottom = kMargin;
  for (const auto& column : columns) {
    // Taken over the whole column and not for each group, so that controls line up from one box to
    // the next.
    int label_width = 0, control_width = 0;
    for (const GroupPlan* group : column) {
      for (const RowPlan& row : group->rows) {
        label_width = std::max(label_width, row.label_width);
        control_width = std::max(control_width, row.control_width);
      }
    }
    // Padding at the left edge, between label and control, and at the right edge: 100 for labels
    // and 80 for controls give 198.
    const int width = 3 * kGroupPadding + label_width + control_width;
    int y = kMargin;
    for (const GroupPlan* group : column) {
      // The box comes ahead of its contents in the template.
      page.controls.push_back({ControlKind::kGroupBox, ui::kStaticId, {x, y, width, group->height()}, group->caption,
                               style::kVisible});
      int row_y = y + kGroupHeader;
      for (const RowPlan& row : group->rows) {
        // A single line of label sits on the middle of a closed list.
        const int label_top = row.height > kRowHeight ? 3 : 6;
        // The label goes directly before its control, because a mnemonic in a static text moves
        // the focus to the control that follows. Its static id also keeps it out of the dialog's
        // font change.
        page.controls.push_back({ControlKind::kStatic, ui::kStaticId,
                                 {x + kGroupPadding, row_y + label_top, label_width, row.height - label_top - 1},
                                 row.label, style::kVisible});
        // A copy, since the plan is read-only and its control has no rectangle yet.
        ui::ControlTemplate control = row.control;
        const int height = control.kind == ControlKind::kComboBox ? kListDropHeight
                           : control.kind == ControlKind::kEdit   ? kEditHeight
                                                                  : kValueHeight;
        // A combo box cannot be centred by its height, which covers the opened list, so it starts
        // 1 unit down. The others are centred: in a row of 22 an edit starts at 4 and a value at
        // 5.
        const int top = control.kind == ControlKind::kComboBox ? 1 : (row.height - height) / 2;
        control.rect = {x + 2 * kGroupPadding + label_width, row_y + top, control_width, height};
        page.controls.push_back(std::move(control));
        row_y += row.height;
      }
      y += group->height() + kGroupGap;
    }
    // After the last group y has moved on by one gap too many, which is taken off again.
    bottom = std::max(bottom, y - kGroupGap);
    x += width + kColumnGap;
  }
  // At this point x stands where a further column would start. The picture begins half a header
  // down, to line up roughly with the frames of the boxes.
  if (plan.picture) {
    const int width = PixelsToHorizontalUnits(kFormPictureWidth);
    const int height = PixelsToVerticalUnits(kFormPictureHeight);
    page.controls.push_back({ControlKind::kPicture, ui::kStaticId, {x, kMargin + kGroupHeader / 2, width, height}, "",
                             style::kVisible | style::kPictureBitmap | style::kCentreImage, kFormPicture});
    bottom = std::max(bottom, kMargin + kGroupHeader / 2 + height);
    x += width + kColumnGap;
  }
  // Replaces the gap after the last column by the margin: one column of 198 leaves x at 212, and
  // 212 - 8 + 6 gives 210, which is 198 with a margin on both sides.
  page.width = x - kColumnGap + kMargin;
  // Placed after the columns and the picture, since it goes below the lowest of them and needs
  // their width. A line of the note longer than that widens the page.
  if (!plan.note.empty()) {
    const int width = std::max(page.width - 2 * kMargin, LongestLine(plan.note) * kDialogUnitsPerCharacter);
    const int height = LineCount(plan.note) * kLabelLineHeight + 4;
    page.controls.push_back(
        {ControlKind::kStatic, ui::kStaticId, {kMargin, bottom + 6, width, height}, std::string(plan.note),
         style::kVisible});
    bottom += 6 + height;
    page.width = std::max(page.width, width + 2 * kMargin);
  }
  page.height = bottom + kMargin;
  return page;
}

}  // namespace

// The spans refer to constant tables and stay valid for the whole run. The dialog creates its
// pages by walking the same span, which keeps templates and page numbers together.
std::span<const ToolPage> ToolPages(Edition edition) {
  if (edition == Edition::kQz) return kQzPages;
  return kFirstEditionPages;
}

// The index of a value is its meaning for the dialog, so callers must keep the order.
std::span<const InfoValue> PrinterInfoValues() { return kInfoValues; }

// Also the caption of the dialog's message boxes.
std::string_view ToolCaption(Edition edition) {
  return edition == Edition::kQz ? "TREVALO-QZ CONFIGURATION TOOL" : "TREVALO CONFIGURATION TOOL";
}

// ListRow and FieldRow count on 8 pixels a character, so a change of font here calls for the same
// change in kPageFontCharacterPixels.
platform::ui::Font PageFont() { return tools::FixedPitchFont(16, 8); }

// Must run before a dialog of the edition is created. Both editions use the same ids for different
// contents, 105 for instance, so the edition given here has to be the one the dialog gets.
void RegisterTemplates(Edition edition) {
  ui::ResourceSet& resources = ui::ProgramResources();
  AddConfigurationPictures(resources);
  const std::span<const ToolPage> pages = ToolPages(edition);

  // The placed pages are kept until the end, because no template can be finished before the
  // largest width and height are known.
  std::vector<PlacedPage> placed;
  int page_width = 0, page_height = 0;
  for (size_t page = 0; page < pages.size(); ++page) {
    placed.push_back(Place(PlanOf(edition, page, pages.size())));
    page_width = std::max(page_width, placed.back().width);
    page_height = std::max(page_height, placed.back().height);
  }

  // The tab's frame and its row of tabs take about 3 units at each side and
  // 16 at the top around the page.
  const int tab_height = page_height + 19;
  ui::DialogTemplate main;
  main.id = kMainTemplate;
  // At least as wide as the row of the nine tabs.
  main.width = std::max(page_width + 18, 580);
  // 40 units above the tab hold the three group boxes. The 44 below hold two rows of buttons: 6 of
  // space, 18 to the second row, 14 for its height and 6 to the edge.
  main.height = 40 + tab_height + 44;
  // Leaves 6 units at each side: the least width of 580 gives a tab of 568.
  const int tab_width = main.width - 12;
  main.caption = std::string(ToolCaption(edition));
  main.style = style::kCaption | style::kSysMenu | style::kModalFrame | style::kVisible;
  const uint32_t button = style::kVisible | style::kTabStop | style::kPushButton;
  // Top of the first row of buttons; the second lies 18 lower.
  const int buttons = 40 + tab_height + 6;
  // The order is also that of the Tab key. The status box takes the width left over, ending 6
  // units from the right edge. Button 2 has no case in ConfigurationToolDialog::OnCommand and is
  // left to the base class.
  main.controls = {
      {ControlKind::kGroupBox, ui::kStaticId, {6, 4, 250, 30}, "Printer &Selection ", style::kVisible},
      {ControlKind::kComboBox, kPrinterList, {12, 15, 238, 120}, "", kList},
      {ControlKind::kGroupBox, ui::kStaticId, {262, 4, 150, 30}, "Firmware", style::kVisible},
      {ControlKind::kComboBox, kFirmwareList, {268, 15, 138, 120}, "", kList},
      {ControlKind::kGroupBox, ui::kStaticId, {418, 4, main.width - 424, 30}, "Status", style::kVisible},
      {ControlKind::kStatic, kStatusText, {424, 17, main.width - 436, 10}, "DISCONNECTED",
       style::kVisible | style::kTextCentre},
      {ControlKind::kTabControl, kTabControl, {6, 40, tab_width, tab_height}, "", style::kVisible | style::kTabStop},
      {ControlKind::kButton, kRequestButton, {6, buttons, 88, 14}, "&Request from Printer", button},
      {ControlKind::kButton, kSendButton, {98, buttons, 88, 14}, "&Send  to Printer", button},
      {ControlKind::kButton, kLoadButton, {190, buttons, 96, 14}, "Load Preferences from File", button},
      {ControlKind::kButton, kSaveButton, {290, buttons, 96, 14}, "Save Preferences to File", button},
      {ControlKind::kButton, kPrintInfoButton, {6, buttons + 18, 88, 14}, "Print Info", button},
      {ControlKind::kButton, kResetButton, {98, buttons + 18, 88, 14}, "Reset Printer", button},
      {ControlKind::kButton, 2, {main.width - 66, buttons + 18, 60, 14}, "E&xit",
       style::kVisible | style::kTabStop | style::kDefaultPushButton},
  };
  resources.AddDialog(main);

  for (size_t page = 0; page < pages.size(); ++page) {
    ui::DialogTemplate t;
    t.id = pages[page].template_id;
    // The common size and not the page's own, so that each page fills the tab; a smaller page has
    // free space at its right and bottom.
    t.width = page_width;
    t.height = page_height;
    // Not marked visible: the dialog shows the first page itself and the others when their tab is
    // chosen.
    t.style = style::kChild;
    // Moved out, as the placed pages are not read again after this loop.
    t.controls = std::move(placed[page].controls);
    resources.AddDialog(std::move(t));
  }
}

}  // namespace twl::configuration
