/*
 * Builds the dialog templates of the configuration tool from tables and adds them to the program's
 * resources. RegisterTemplates is where it comes together: it lays out the main window and then
 * one template for each entry of the edition's page table. The first page lists printer
 * information, the last holds two settings of the tool, and those between are generated from the
 * fields in LayoutOf. For these, LabelOf finds the caption, IsEdit picks the control and RowPlacer
 * gives the position. The place of a page in its table must therefore equal the page number in the
 * field keys.
 */
#include "common/configuration_tool/configuration_tool_pages.h"

#include <algorithm>
#include <string>

#include "platform/ui/dialog_template.h"
#include "platform/ui/style.h"

namespace twl::configuration {
namespace {

namespace ui = platform::ui;
namespace style = platform::ui::style;
using ui::ControlKind;

// The order matters twice: the index is matched against the page number of the fields, and the
// first and last entries get special content. The template numbers are free of that order.
constexpr ToolPage kQzPages[] = {{"Printer Info", 103},     {"Printer Settings", 104}, {"Print Settings", 107},
                                 {"Control Settings", 105}, {"Paper Settings", 106},   {"Form Settings", 112},
                                 {"Font Settings", 111},    {"Sensor Settings", 108},  {"Tool Settings", 109}};
// Uses template numbers that also occur in the table above, such as 105, so the templates of both
// editions cannot be told apart by number. 110 stands between 105 and 106 because the second
// control page was given that position.
constexpr ToolPage kFirstEditionPages[] = {
    {"Printer Info", 103},         {"Printer Settings", 104}, {"Control Settings (1)", 105},
    {"Control Settings (2)", 110}, {"Paper Settings", 106},   {"Print Settings", 107},
    {"Sensor Settings", 108},      {"Tool Settings", 109}};

// Shared by both editions. The rows appear in this order, not in the order of the control numbers,
// and the number becomes the id of the control that shows the value.
constexpr InfoValue kInfoValues[] = {
    {1025, "Part Number"},          {1027, "Serial Number"},    {1026, "Date of Manufactory"},
    {1028, "Configuration Code"},   {1029, "Sensor Code"},      {1065, "Feature Code"},
    {1030, "Firmware Part Number"}, {1031, "Firmware Version"}, {1032, "Firmware Build Date"},
    {1067, "Firmware Patch Code"}};

// Ties a caption to a field through page and control together, as a control number is used again
// on other pages. The text views point to literals, so they stay valid for the whole run.
struct Label {
  uint8_t page;
  uint16_t control;
  std::string_view text;
};

namespace qp = qz_page;
// The order here has no effect on the page: rows follow the layout's fields, and this table is
// just searched. A field added to the layout without a line here still gets its control, but with
// an empty caption. An ampersand marks the access key of the control beside the caption.
constexpr Label kQzLabels[] = {
    {qp::kPrinterSettings, 1902, "Description"},
    {qp::kPrinterSettings, 1903, "Customer Flags"},
    {qp::kPrinterSettings, 1041, "Add flag to USB serial number"},
    {qp::kPrinterSettings, 1042, "Assign model specific USB device identifier"},
    {qp::kPrinterSettings, 1006, "&Baudrate"},
    {qp::kPrinterSettings, 1008, "&Parity"},
    {qp::kPrinterSettings, 1010, "&Flow Control"},
    {qp::kPrinterSettings, 1007, "&Data Bits"},
    {qp::kPrinterSettings, 1009, "&Stop Bits"},
    {qp::kPrinterSettings, 1011, "&Block Host"},
    {qp::kPrintSettings, 1055, "Default Print Speed (overwritable)"},
    {qp::kPrintSettings, 1056, "Paper Load Speed"},
    {qp::kPrintSettings, 1057, "Paper Advance Speed "},
    {qp::kPrintSettings, 1058, "Paper Reverse Speed"},
    {qp::kPrintSettings, 1020, "Default Print Density (overwritable)"},
    {qp::kPrintSettings, 1015, "Dot-History Level"},
    {qp::kPrintSettings, 1013, "Dot-History Factor"},
    {qp::kPrintSettings, 1014, "Multi-Strobe Factor"},
    {qp::kControlSettings, 1042, "Info-print on paper-load"},
    {qp::kControlSettings, 1043, "Paper cut on paper-load"},
    {qp::kControlSettings, 1045, "Paper feed on paper-load"},
    {qp::kControlSettings, 1019, "Paper feed on paper Load (mm)"},
    {qp::kControlSettings, 1050, "Reject paper on paper load fail"},
    {qp::kControlSettings, 1046, "Retract paper on paper-end"},
    {qp::kControlSettings, 1047, "Continue print on paper-end"},
    {qp::kControlSettings, 1054, "Disable Retract at Print Start"},
    {qp::kControlSettings, 1070, "Print Start Correction"},
    {qp::kControlSettings, 1049, "Print whole objects only"},
    {qp::kControlSettings, 1069, "Paper Presentation Offset"},
    {qp::kControlSettings, 1066, "Duration of Paper Removal Period (paper hold\n   at End of Print; N/A on full cut)"},
    {qp::kControlSettings, 1055, "Pre-pull form before print"},
    {qp::kControlSettings, 1051, "Cutter init on power on"},
    {qp::kControlSettings, 1052, "Inquire top-of-form on init"},
    {qp::kControlSettings, 1056, "Automatic presenter reject feature"},
    {qp::kPaperSettings, 1020, "Paper Offset"},
    {qp::kPaperSettings, 1021, "Paper Width (0 is default)"},
    {qp::kPaperSettings, 1903, "Invalidate Unused Paper"},
    {qp::kPaperSettings, 1904, "Paper Park Position"},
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
    {qp::kSensorSettings, 1021, "Paper Pre-End Sensor"},
    {qp::kSensorSettings, 1023, "... signals paper low if sensor is ..."},
    {qp::kSensorSettings, 1022, "Auxiliary Sensor"},
    {qp::kSensorSettings, 1024, "... signals active if sensor is ..."},
    {qp::kSensorSettings, 1025, "Paper Entry Sensor (4 BIT)"},
    {qp::kSensorSettings, 1026, "Minimum Dynamic Paper Entry Sensor Current Adjustment"},
    {qp::kSensorSettings, 1027, "Maximum Dynamic Paper Entry Sensor Current Adjustment"},
    {qp::kSensorSettings, 1028, "Paper Exit Sensor / Presenter Loop Sensor (2 BIT) (optional)"},
    {qp::kSensorSettings, 1029, "Presenter Exit Sensor (2 BIT) (optional)"},
};

namespace fp = first_page;
// Kept apart from the Qz table because the same control number can mean something else: 1051 on a
// control page is "Inquire top-of-form on init" here and "Cutter init on power on" there. The
// burn-time edits are missing on purpose; LabelOf takes their captions from BurnTimeLabels. The
// line breaks and blanks inside the texts fold long captions by hand.
constexpr Label kFirstEditionLabels[] = {
    {fp::kPrinterSettings, 1902, "Part Numbe&r"},
    {fp::kPrinterSettings, 1901, "Se&rial Number"},
    {fp::kPrinterSettings, 1903, "Customer Flags"},
    {fp::kPrinterSettings, 1041, "Add flag to USB serial number"},
    {fp::kPrinterSettings, 1042, "Assign model specific USB device identifier"},
    {fp::kPrinterSettings, 1006, "&Baudrate"},
    {fp::kPrinterSettings, 1008, "&Parity"},
    {fp::kPrinterSettings, 1010, "&Flow Control"},
    {fp::kPrinterSettings, 1007, "&Data Bits"},
    {fp::kPrinterSettings, 1009, "&Stop Bits"},
    {fp::kPrinterSettings, 1011, "&Block Host"},
    {fp::kPrinterSettings, 1012, "Wide Character Set"},
    {fp::kControlSettings1, 1042, "Info-print on paper-load"},
    {fp::kControlSettings1, 1043, "Paper cut on paper-load"},
    {fp::kControlSettings1, 1044, "Invalidate paper on paper-load"},
    {fp::kControlSettings1, 1045, "Paper feed on paper-load"},
    {fp::kControlSettings1, 1019, "Paper feed on paper Load (mm)"},
    {fp::kControlSettings1, 1050, "Reject paper on paper load fail (available since\n   firmware R4-V2.00c)"},
    {fp::kControlSettings1, 1046, "Retract paper on paper-end"},
    {fp::kControlSettings1, 1047, "Continue print on paper-end"},
    {fp::kControlSettings1, 1048, "Invalidate paper on retract"},
    {fp::kControlSettings1, 1041, "Park Position"},
    {fp::kControlSettings1, 1054, "Disable Retract at Print Start"},
    {fp::kControlSettings1, 1070, "Print Start Correction (mm)"},
    {fp::kControlSettings1, 1049, "Print whole objects only"},
    {fp::kControlSettings1, 1069, "Paper Presentation Offset (mm)"},
    {fp::kControlSettings1, 1066, "Duration of Paper Removal Period (s; paper hold\n   at End of Print; N/A on full cut)"},
    {fp::kControlSettings1, 1055, "Pre-pull form before print (available since\n   firmware R4-V2.00a)"},
    {fp::kControlSettings2, 1050, "Cutter init on power on"},
    {fp::kControlSettings2, 1051, "Inquire top-of-form on init"},
    {fp::kControlSettings2, 1052, "Automatic recovery on init (obsolete since\n    firmware R4-V2.00a)"},
    {fp::kControlSettings2, 1053, "Invalidate paper on init"},
    {fp::kControlSettings2, 1054, "Automatic presenter reject feature (available \n    since firmware R4-V2.00b)"},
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
    {fp::kPrintSettings, 1055, "Default Print Speed (mm/s; overwritable)"},
    {fp::kPrintSettings, 1056, "Paper Load Speed (mm/s; available since\n   firmware R4-V2.00a)"},
    {fp::kPrintSettings, 1057, "Paper Advance Speed (mm/s; available since\n   firmware R4-V2.00a)"},
    {fp::kPrintSettings, 1058, "Paper Reverse Speed (mm/s; available since\n   firmware R4-V2.00a)"},
    {fp::kPrintSettings, 1020, "Default Print Density (overwritable)"},
    {fp::kPrintSettings, 1021, "Use Improved Burn Time Determination\n   (available since firmware R4-V2.00a)"},
    {fp::kPrintSettings, 1013, "Dot-History Factor"},
    {fp::kPrintSettings, 1014, "Multi-Strobe Factor"},
    {fp::kSensorSettings, 1021, "Paper Pre-End Sensor"},
    {fp::kSensorSettings, 1023, "... signals paper low if sensor is ..."},
    {fp::kSensorSettings, 1022, "Auxiliary Sensor"},
    {fp::kSensorSettings, 1024, "... signals active if sensor is ..."},
    {fp::kSensorSettings, 1025, "Paper Entry Sensor (4 BIT)"},
    {fp::kSensorSettings, 1026, "Minimum Dynamic Paper Entry Sensor Current Adjustment"},
    {fp::kSensorSettings, 1027, "Maximum Dynamic Paper Entry Sensor Current Adjustment"},
    {fp::kSensorSettings, 1028, "Paper Exit Sensor / Presenter Loop Sensor (2 BIT) (optional)"},
    {fp::kSensorSettings, 1029, "Presenter Exit Sensor (2 BIT) (optional)"},
};

// The sizes depend on one another. A column takes 150 + 115 + 12 = 277 units, so the second starts
// at 283 and its controls end at 548, inside the 560. A third would start at 560, outside the
// page.
constexpr int kPageWidth = 560;
constexpr int kPageHeight = 250;
constexpr int kRowHeight = 15;
// The last row of a column starts at 8 + 14 * 15 = 218 and fits the height of 250. With two
// columns a page has room for 30 fields; more would be placed out of sight without an error.
constexpr int kRowsPerColumn = 15;
constexpr int kLabelWidth = 150;
constexpr int kControlWidth = 115;

// Returns the caption of a field, or an empty text if there is none. The tables are short and are
// searched from the top, so of two lines with the same page and control the first would win.
std::string_view LabelOf(Edition edition, ControlKey key) {
  // Both arms are made spans explicitly; as bare arrays they would decay to pointers and lose the
  // length of the table.
  const std::span<const Label> labels =
      edition == Edition::kQz ? std::span<const Label>(kQzLabels) : std::span<const Label>(kFirstEditionLabels);
  for (const Label& label : labels) {
    if (label.page == key.page && label.control == key.control) return label.text;
  }
  if (edition == Edition::kFirst && key.page == fp::kPrintSettings) {
    // The burn-time edits carry their temperatures.
    static constexpr uint16_t kBurnEdits[] = {1018, 1042, 1043, 1045, 1044, 1046, 1047, 1048, 1049, 1050, 1051};
    // Pairs by position: the edit at index i gets the label at index i, so both lists need the
    // same length and order. The numbers are not quite ascending: 1045 comes before 1044, which
    // gives 1045 the label for 0 degrees and 1044 the one for +10.
    for (size_t i = 0; i < std::size(kBurnEdits); ++i) {
      if (kBurnEdits[i] == key.control) return BurnTimeLabels()[i];
    }
  }
  return {};
}

// Decides between a text box and a drop-down list. A kind not named here becomes a list, so a new
// kind that is typed in has to be added.
bool IsEdit(FieldKind kind) {
  return kind == FieldKind::kText || kind == FieldKind::kLength || kind == FieldKind::kSpeed ||
         kind == FieldKind::kWholeNumber || kind == FieldKind::kBurnTime;
}

// Places the next row of a page: label and control side by side, columns
// filled top to bottom.
struct RowPlacer {
  // Counts the rows of one page across its columns. A page needs a fresh placer, or it would go on
  // where the last one stopped.
  int row = 0;
  // Takes the control by value because it fills in the rectangle itself; callers leave that empty.
  void Add(ui::DialogTemplate& t, std::string_view label, ui::ControlTemplate control) {
    // Row 17, for example, falls into column 1 at place 2, which gives x = 6 + 277 = 283 and y = 8
    // + 2 * 15 = 38.
    const int column = row / kRowsPerColumn;
    const int x = 6 + column * (kLabelWidth + kControlWidth + 12);
    const int y = 8 + (row % kRowsPerColumn) * kRowHeight;
    // The caption is added before its control, as in Windows dialogs an access key in a static
    // text moves the focus to the control that follows. It sits 2 units lower so that its text
    // lines up with the text in the control. Captions share one id and cannot be addressed singly.
    t.controls.push_back({ControlKind::kStatic, ui::kStaticId, {x, y + 2, kLabelWidth, kRowHeight - 2},
                          std::string(label), style::kVisible});
    // The height of a combo box includes its opened list, as in Windows dialog templates, hence
    // 120 although rows are just 15 apart.
    control.rect = {x + kLabelWidth, y, kControlWidth, control.kind == ControlKind::kComboBox ? 120 : 12};
    t.controls.push_back(control);
    ++row;
  }
};

// A child window without caption or frame, since a page is shown inside the main window and has no
// title bar.
ui::DialogTemplate PageTemplate(int id) {
  ui::DialogTemplate t;
  t.id = id;
  t.width = kPageWidth;
  t.height = kPageHeight;
  t.style = style::kChild;
  return t;
}

constexpr uint32_t kList = style::kVisible | style::kTabStop | style::kVScroll | style::kComboDropDownList;
// Automatic scrolling lets the user type more than the box is wide; the length is not limited here
// but when the form is encoded.
constexpr uint32_t kEditStyle = style::kVisible | style::kTabStop | style::kBorder | style::kEditAutoHScroll;

}  // namespace

// The span points into a constant table, so callers may keep it. Its index is the page number used
// in the field keys.
std::span<const ToolPage> ToolPages(Edition edition) {
  if (edition == Edition::kQz) return kQzPages;
  return kFirstEditionPages;
}

std::span<const InfoValue> PrinterInfoValues() { return kInfoValues; }

std::string_view ToolCaption(Edition edition) {
  return edition == Edition::kQz ? "TREVALO-QZ CONFIGURATION TOOL" : "TREVALO CONFIGURATION TOOL";
}

// Adds the main window and the pages of one edition to the shared resource set. The pages reuse
// the same template numbers in both editions, so a program registers the edition it works with.
void RegisterTemplates(Edition edition) {
  ui::ResourceSet& resources = ui::ProgramResources();
  const std::span<const ToolPage> pages = ToolPages(edition);

  ui::DialogTemplate main;
  main.id = kMainTemplate;
  // The main window is derived from the page size: 560 + 20 wide and 250 + 100 high, which leaves
  // room for the boxes above the tabs and two rows of buttons below.
  main.width = kPageWidth + 20;
  main.height = kPageHeight + 100;
  main.caption = std::string(ToolCaption(edition));
  main.style = style::kCaption | style::kSysMenu | style::kModalFrame | style::kVisible;
  const uint32_t button = style::kVisible | style::kTabStop | style::kPushButton;
  // The positions hang together. The tab control reaches from 40 to 40 + 268 = 308, and the button
  // rows start at 350 - 36 = 314 and 350 - 18 = 332. The status box takes the rest of the width,
  // 580 - 424 = 156, and ends 6 units before the right edge. The printer and firmware lists start
  // out empty.
  main.controls = {
      {ControlKind::kGroupBox, ui::kStaticId, {6, 4, 250, 30}, "Printer &Selection ", style::kVisible},
      {ControlKind::kComboBox, kPrinterList, {12, 15, 238, 120}, "", kList},
      {ControlKind::kGroupBox, ui::kStaticId, {262, 4, 150, 30}, "Firmware", style::kVisible},
      {ControlKind::kComboBox, kFirmwareList, {268, 15, 138, 120}, "", kList},
      {ControlKind::kGroupBox, ui::kStaticId, {418, 4, main.width - 424, 30}, "Status", style::kVisible},
      {ControlKind::kStatic, kStatusText, {424, 17, main.width - 436, 10}, "DISCONNECTED",
       style::kVisible | style::kTextCentre},
      {ControlKind::kTabControl, kTabControl, {6, 40, kPageWidth + 8, kPageHeight + 18}, "",
       style::kVisible | style::kTabStop},
      {ControlKind::kButton, kRequestButton, {6, main.height - 36, 88, 14}, "&Request from Printer", button},
      {ControlKind::kButton, kSendButton, {98, main.height - 36, 88, 14}, "&Send  to Printer", button},
      {ControlKind::kButton, kLoadButton, {190, main.height - 36, 96, 14}, "Load Preferences from File", button},
      {ControlKind::kButton, kSaveButton, {290, main.height - 36, 96, 14}, "Save Preferences to File", button},
      {ControlKind::kButton, kPrintInfoButton, {6, main.height - 18, 88, 14}, "Print Info", button},
      {ControlKind::kButton, kResetButton, {98, main.height - 18, 88, 14}, "Reset Printer", button},
      {ControlKind::kButton, 2, {main.width - 66, main.height - 18, 60, 14}, "E&xit",
       style::kVisible | style::kTabStop | style::kDefaultPushButton},
  };
  resources.AddDialog(main);

  for (size_t page = 0; page < pages.size(); ++page) {
    ui::DialogTemplate t = PageTemplate(pages[page].template_id);
    RowPlacer rows;
    // The first and last pages are chosen by position and not by title, and neither looks at the
    // layout: a field whose key names one of these two pages would get no control.
    if (page == 0) {
      for (const InfoValue& value : kInfoValues) {
        // The placeholder stays visible until a real value is put in under this id.
        rows.Add(t, value.label, {ControlKind::kStatic, value.id, {}, "<INVALID>", style::kVisible});
      }
    } else if (page + 1 == pages.size()) {
      // These two rows are settings of the tool itself and do not come from the block layout, so
      // their captions and ids stand here and not in the label tables.
      rows.Add(t, "Inquire configuration data on connect ", {ControlKind::kComboBox, kInquireOnConnectList, {}, "", kList});
      rows.Add(t, "Automatically reset printer", {ControlKind::kComboBox, kResetAfterUploadList, {}, "", kList});
    } else {
      // The fields of all pages are in one list, which is gone through once per page. The rows
      // keep the order of the layout, so moving a field there moves it on the page too.
      for (const ConfigurationField& field : LayoutOf(edition).fields) {
        if (field.key.page != page) continue;
        const ControlKind kind = IsEdit(field.kind) ? ControlKind::kEdit : ControlKind::kComboBox;
        // The control gets the number from the field's key as its id, which lets page and control
        // together lead back to the field. The list entries are not part of the template.
        rows.Add(t, LabelOf(edition, field.key),
                 {kind, field.key.control, {}, "", kind == ControlKind::kEdit ? kEditStyle : kList});
      }
    }
    // Runs for each page, even one that got no rows, so every entry of the page table has a
    // template.
    resources.AddDialog(t);
  }
}

}  // namespace twl::configuration
