/*
 * Builds the tool's dialogs, bitmap and icons in memory and adds them to the program's resource
 * set. A page function fills a Page through chained calls and takes the finished DialogTemplate
 * out with Done; RegisterResources gathers the thirteen in tab order, adds as many as the edition
 * has, then adds the pictures. Control ids come from the header's tables and are paired with
 * captions by index, so a table and its captions must keep the same order. An id has meaning only
 * together with its page: 1102 is a status label on one page and a sensor type field on another.
 */
#include "toolkit/diagnostic_tool/dit_resources.h"

#include <algorithm>
#include <string>

#include "platform/ui/dialog_template.h"

namespace twl::dit {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::Image;
namespace style = platform::ui::style;

constexpr uint32_t kVisible = style::kVisible;
constexpr uint32_t kPushButton = kVisible | style::kTabStop | style::kPushButton;
// The pitch of the lit label grids. It must stay above kValueHeight, or stacked labels would
// overlap; 13 against 11 leaves a gap of two units.
constexpr int kRowHeight = 13;
constexpr int kValueHeight = 11;

// Lays out one page in dialog units: labels, value fields (sunken, so an
// empty one still shows its place), lit labels, groups, trackbars, buttons.
class Page {
 public:
  // The size has to fit inside the main dialog's tab control, which is 571 by 372; 565 by 350
  // leaves 22 units of height for the row of tabs. A page that grows must grow the tab control
  // too.
  explicit Page(int id) {
    t_.id = id;
    t_.width = 565;
    t_.height = 350;
    t_.style = style::kChild | style::kControlParent;
  }
  // Captions share kStaticId, so they cannot be addressed one by one later; text that changes
  // needs Value, Lit or Text. The caption sits one unit below the given y, so callers pass the
  // same y for a caption and its value.
  Page& Label(int x, int y, int w, std::string text) {
    t_.controls.push_back({ControlKind::kStatic, platform::ui::kStaticId, {x, y + 1, w, kValueHeight}, std::move(text),
                           kVisible});
    return *this;
  }
  // Starts empty and is filled later by id. A greater height than the default makes room for more
  // than one line.
  Page& Value(int id, int x, int y, int w, int h = kValueHeight) {
    t_.controls.push_back({ControlKind::kStatic, id, {x, y, w, h}, "", kVisible | style::kSunken | style::kBorder});
    return *this;
  }
  // A label that the tool lights (enables) or greys.
  Page& Lit(int id, int x, int y, int w, std::string_view text) {
    // Starts disabled, so a label shows grey until it is enabled.
    t_.controls.push_back({ControlKind::kStatic, id, {x, y, w, kValueHeight}, std::string(text),
                           kVisible | style::kTextCentre | style::kBorder | style::kDisabled});
    return *this;
  }
  Page& Group(int x, int y, int w, int h, std::string text) {
    t_.controls.push_back({ControlKind::kGroupBox, platform::ui::kStaticId, {x, y, w, h}, std::move(text), kVisible});
    return *this;
  }
  // Adds three controls from one origin: caption, trackbar and the text for its current setting.
  // With x = 16 the trackbar covers 128 to 378 and the text 384 to 474. Label adds one unit
  // itself, so y + 3 here puts the caption on y + 4, level with the text.
  Page& Trackbar(int id, int text_id, int x, int y, const char* label) {
    Label(x, y + 3, 110, label);
    t_.controls.push_back({ControlKind::kTrackbar, id, {x + 112, y, 250, 18}, "",
                           kVisible | style::kTabStop | style::kTrackbarAutoTicks});
    t_.controls.push_back({ControlKind::kStatic, text_id, {x + 368, y + 4, 90, kValueHeight}, "", kVisible});
    return *this;
  }
  // A trackbar with no label of its own, and the text it drives.
  Page& Slider(int id, int x, int y, int w) {
    t_.controls.push_back({ControlKind::kTrackbar, id, {x, y, w, 18}, "",
                           kVisible | style::kTabStop | style::kTrackbarAutoTicks});
    return *this;
  }
  Page& Text(int id, int x, int y, int w) {
    t_.controls.push_back({ControlKind::kStatic, id, {x, y, w, kValueHeight}, "", kVisible});
    return *this;
  }
  Page& Button(int id, int x, int y, int w, const char* text) {
    t_.controls.push_back({ControlKind::kButton, id, {x, y, w, 16}, text, kPushButton});
    return *this;
  }
  // Moves the template out, so this must be the last call on a Page; what remains in t_ is not to
  // be used.
  DialogTemplate Done() { return std::move(t_); }

 private:
  DialogTemplate t_;
};

// The edition supplies the caption and the file button's id and text; the rest of the dialog is
// the same for all editions. The string views are copied into strings, so the template does not
// depend on the edition's lifetime.
DialogTemplate MainTemplate(const ResourceEdition& edition) {
  DialogTemplate t;
  t.id = kMainTemplate;
  t.width = 585;
  t.height = 439;
  t.caption = std::string(edition.caption);
  t.style = style::kCaption | style::kSysMenu | style::kMinimizeBox | style::kModalFrame | style::kAppWindow;
  // The dialog opens in its disconnected state: the connection text is greyed, and the file and
  // print info buttons are disabled until code elsewhere enables them. Exit works from the start.
  t.controls = {
      {ControlKind::kGroupBox, platform::ui::kStaticId, {7, 3, 300, 32}, " Printer &Selection  ", kVisible},
      {ControlKind::kComboBox, kPrinterList, {14, 15, 286, 120}, "",
       kVisible | style::kTabStop | style::kComboDropDownList | style::kComboSort | style::kVScroll},
      {ControlKind::kGroupBox, platform::ui::kStaticId, {313, 3, 130, 32}, "Status", kVisible},
      {ControlKind::kStatic, kConnectionText, {320, 16, 116, 12}, "DISCONNECTED",
       kVisible | style::kTextCentre | style::kDisabled},
      {ControlKind::kPicture, kLogoPicture, {449, 3, 129, 32}, "",
       kVisible | style::kPictureBitmap | style::kCentreImage, kLogoBitmap},
      {ControlKind::kTabControl, kTabControl, {7, 40, 571, 372}, "", kVisible | style::kTabStop},
      {ControlKind::kButton, edition.file_button, {7, 417, 130, 16}, std::string(edition.file_button_text),
       kPushButton | style::kDisabled},
      {ControlKind::kButton, kPrintInfoButton, {143, 417, 130, 16}, "Print &Info", kPushButton | style::kDisabled},
      {ControlKind::kButton, kExitButton, {448, 417, 130, 16}, "E&xit", kPushButton},
  };
  return t;
}

// Ten rows, one for each id in kInfoValues. A new id there needs a caption at the same place in
// kLabels, as the loop runs to the size of the id table and reads both.
DialogTemplate InfoPage() {
  static const char* const kLabels[] = {"Part number",          "Serial number",    "Date of manufacturing",
                                        "Configuration code",   "Sensor code",      "Feature code",
                                        "Firmware part number", "Firmware version", "Firmware build date",
                                        "Firmware patch code"};
  Page p(kPages[kTabInfo].template_id);
  for (size_t i = 0; i < kInfoValues.size(); ++i) {
    const int y = 12 + static_cast<int>(i) * 18;
    p.Label(20, y, 130, kLabels[i]).Value(kInfoValues[i], 160, y, 240);
  }
  return p.Done();
}

DialogTemplate StatusPage() {
  Page p(kPages[kTabStatus].template_id);
  p.Label(12, 8, 90, "Status bits").Value(kStatusBits, 104, 8, 110);
  // Fills three columns row by row. The last of the 23 labels, i = 22, gets column 1 and row 7, so
  // x = 196 and y = 117. The text comes from the decoder's table by the same index, so ids follow
  // its order.
  for (size_t i = 0; i < kStatusLabelIds.size(); ++i) {
    const int column = static_cast<int>(i % 3), row = static_cast<int>(i / 3);
    p.Lit(kStatusLabelIds[i], 12 + column * 184, 26 + row * kRowHeight, 178, answers::kStatusLabels[i].text);
  }
  // Starts below the label grid: 23 labels in three columns take 8 rows, so y = 26 + 104 + 8 =
  // 138. The 8 is fixed, so a 25th label would open a ninth row and run into the printer state.
  const int y = 26 + 8 * kRowHeight + 8;
  p.Label(12, y, 90, "Printer state").Value(kStateNumber, 104, y, 40).Value(kStateText, 150, y, 230);
  p.Label(12, y + 18, 90, "Printer error").Value(kErrorValue, 104, y + 18, 60);
  for (size_t i = 0; i < kErrorKindIds.size(); ++i) {
    p.Lit(kErrorKindIds[i], 170 + static_cast<int>(i) * 130, y + 18, 124, answers::kErrorKindLabels[i]);
  }
  // The same three-column fill, starting at 138 + 38 = 176, below the error line at 156. Thirteen
  // labels take five rows.
  for (size_t i = 0; i < kErrorPhaseIds.size(); ++i) {
    const int column = static_cast<int>(i % 3), row = static_cast<int>(i / 3);
    p.Lit(kErrorPhaseIds[i], 12 + column * 184, y + 38 + row * kRowHeight, 178, answers::kErrorPhaseLabels[i]);
  }
  return p.Done();
}

DialogTemplate SensorsPage() {
  Page p(kPages[kTabSensors].template_id);
  p.Label(12, 6, 110, "ADC#00-#07").Value(kAnalogInputs, 130, 6, 300);
  p.Label(130, 24, 150, "Value / Status").Label(284, 24, 80, "Type").Label(368, 24, 80, "Measure");
  p.Label(452, 24, 80, "Voltage");
  static const char* const kRows[] = {"Print head temperature", "Board voltage",      "Paper pre end sensor",
                                      "Paper entry sensor #1",  "Paper entry sensor #2", "Head up sensor",
                                      "Cutter sensor #1",       "Cutter sensor #2",   "Paper exit sensor",
                                      "Auxiliary sensor",       "Presenter Sensor #1", "Presenter Sensor #2"};
  // One row for each sensor, with the four ids of kSensorRowIds[r] under the headings value, type,
  // measure and voltage. The x positions repeat those of the headings above, so move both
  // together.
  for (size_t r = 0; r < kSensorRowIds.size(); ++r) {
    const int y = 38 + static_cast<int>(r) * 16;
    p.Label(12, y, 116, kRows[r]);
    p.Value(kSensorRowIds[r][0], 130, y, 150).Value(kSensorRowIds[r][1], 284, y, 80);
    p.Value(kSensorRowIds[r][2], 368, y, 80).Value(kSensorRowIds[r][3], 452, y, 80);
  }
  return p.Done();
}

// The one page that depends on the edition, which gives the area names and control ids of its
// rows. The ids in a row are in the order information, checksum, status, matching the headings.
DialogTemplate FlashPage(const ResourceEdition& edition) {
  Page p(kPages[kTabFlash].template_id);
  p.Label(120, 10, 200, "Information").Label(330, 10, 100, "Checksum").Label(440, 10, 100, "Status");
  for (size_t r = 0; r < edition.flash_rows.size(); ++r) {
    const int y = 26 + static_cast<int>(r) * 20;
    const FlashRow& row = edition.flash_rows[r];
    p.Label(12, y, 104, std::string(row.name));
    p.Value(row.ids[0], 120, y, 200).Value(row.ids[1], 330, y, 100);
    p.Value(row.ids[2], 440, y, 110);
  }
  return p.Done();
}

DialogTemplate PresenterPage() {
  Page p(kPages[kTabPresenter].template_id);
  p.Label(12, 10, 110, "Presenter Type").Value(kPresenterType, 130, 10, 200);
  p.Label(12, 28, 110, "Presenter Status").Value(kPresenterStatus, 130, 28, 80);
  // Two columns here, filled row by row: i = 9 gives column 1 and row 4, so x = 340 and y = 98.
  for (size_t i = 0; i < kPresenterLabelIds.size(); ++i) {
    const int column = static_cast<int>(i % 2), row = static_cast<int>(i / 2);
    p.Lit(kPresenterLabelIds[i], 130 + column * 210, 46 + row * kRowHeight, 204, answers::kPresenterLabels[i]);
  }
  // Ten labels in two columns take the 5 rows counted here, which gives y = 46 + 65 + 10 = 121;
  // the page counts follow from 145. More than ten labels would need a larger count.
  const int y = 46 + 5 * kRowHeight + 10;
  p.Label(12, y, 110, "Presenter State").Value(kPresenterStateNumber, 130, y, 40);
  p.Value(kPresenterStateText, 176, y, 250);
  static const char* const kCounts[] = {"Pages loaded", "Pages processed", "Pages ejected", "Pages rejected"};
  for (size_t i = 0; i < kPresenterCountIds.size(); ++i) {
    const int row_y = y + 24 + static_cast<int>(i) * 18;
    p.Label(12, row_y, 110, kCounts[i]).Value(kPresenterCountIds[i], 130, row_y, 120);
  }
  return p.Done();
}

// In the order of kLifeCycleIds. Both the life cycle page and the recorded data page read this
// list, so a change shows on both.
constexpr const char* kLifeCycleLabels[] = {
    "Time powered",     "Distance stepped total", "Distance burned total", "Paper transported",
    "Number of system starts", "Number of hard-resets", "Number of paper cuts", "Number of paper loads"};

DialogTemplate LifeCyclePage() {
  Page p(kPages[kTabLifeCycle].template_id);
  for (size_t i = 0; i < kLifeCycleIds.size(); ++i) {
    const int y = 12 + static_cast<int>(i) * 18;
    p.Label(20, y, 150, kLifeCycleLabels[i]).Value(kLifeCycleIds[i], 176, y, 280);
  }
  return p.Done();
}

// Repeats the eight life cycle rows under the same ids and adds eight more. The pitch is 16 rather
// than 18 so that sixteen rows fit: the last starts at 8 + 15 * 16 = 248.
DialogTemplate RecordedDataPage() {
  // The literals are split after \xB0 because a hex escape takes in every hex digit that follows,
  // and C is one; joined, it would no longer be a degree sign and a letter.
  static const char* const kExtra[] = {"Distance burned < 0\xB0" "C", "Distance burned > 50\xB0" "C",
                                       "Distance burned > 70\xB0" "C", "Number of presenter jams",
                                       "Number of paper jams", "Number of cutter jams", "Number of flash writes",
                                       "Number of eeprom writes"};
  Page p(kPages[kTabRecordedData].template_id);
  for (size_t i = 0; i < kLifeCycleIds.size(); ++i) {
    const int y = 8 + static_cast<int>(i) * 16;
    p.Label(12, y, 150, kLifeCycleLabels[i]).Value(kLifeCycleIds[i], 166, y, 250);
  }
  for (size_t i = 0; i < kRecordedExtraIds.size(); ++i) {
    // The 8 is the number of life cycle rows above, so the first extra row lands at 8 + 8 * 16 =
    // 136. It must follow the size of kLifeCycleIds.
    const int y = 8 + static_cast<int>(i + 8) * 16;
    p.Label(12, y, 150, kExtra[i]).Value(kRecordedExtraIds[i], 166, y, 250);
  }
  return p.Done();
}

// Speed and density use the same control ids as on the mark test page, so their trackbars must be
// told apart by the page that holds them.
DialogTemplate PrintTestPage() {
  Page p(kPages[kTabPrintTest].template_id);
  p.Group(8, 6, 548, 128, "Print Settings");
  p.Trackbar(kSpeedTrackbar, kSpeedText, 16, 20, "Print speed");
  p.Trackbar(kDensityTrackbar, kDensityText, 16, 48, "Print density");
  p.Trackbar(kTimeoutTrackbar, kTimeoutText, 16, 76, "Presentation time-out");
  p.Trackbar(kDelayTrackbar, kDelayText, 16, 104, "Delay between printouts");
  p.Button(kSelectFileButton, 8, 146, 548, "SELECT PRINT FILE");
  p.Button(kPeriodicButton, 8, 170, 270, "START PERIODICAL PRINTING");
  p.Button(kSingleButton, 286, 170, 270, "INITIATE SINGLE PRINTOUT");
  return p.Done();
}

// Id 1192 is the form count trackbar here but the single printout button on the print test page,
// and 1191 is likewise its text here and the periodical button there. Handlers must therefore know
// which page a message came from.
DialogTemplate MarkTestPage() {
  static const char* const kLabels[] = {"Print Counter", "Print Status", "Print Length", "Page Counter",
                                        "Page Length", "Paper Mark Detected", "Paper Mark Offset",
                                        "Paper Mark Length", "Lowest Sensor Reading", "Sensor Threshold",
                                        "Highest Sensor Reading"};
  Page p(kPages[kTabMarkTest].template_id);
  p.Group(8, 4, 548, 98, "Mark Test Settings");
  p.Trackbar(kSpeedTrackbar, kSpeedText, 16, 16, "Print speed");
  p.Trackbar(kDensityTrackbar, kDensityText, 16, 42, "Print density");
  p.Trackbar(kFormCountTrackbar, kFormCountText, 16, 68, "Number of forms");
  p.Button(kMarkTestButton, 8, 106, 548, "INITIATE PAPER MARK TEST");
  p.Group(8, 126, 548, 218, "Mark Test Result");
  // Eleven rows from 138 on; the last starts at 318 and ends at 329, inside the group, which ends
  // at 344.
  for (size_t i = 0; i < kMarkResultIds.size(); ++i) {
    const int y = 138 + static_cast<int>(i) * 18;
    p.Label(16, y, 150, kLabels[i]).Value(kMarkResultIds[i], 170, y, 200);
  }
  return p.Done();
}

DialogTemplate SensorInfoPage() {
  Page p(kPages[kTabSensorInfo].template_id);
  p.Group(8, 2, 548, 66, "Sensor Current Adjustment");
  static const char* const kSensors[] = {"Paper Entry Sensor", "Paper Exit Sensor", "Presenter Exit Sensor"};
  for (size_t r = 0; r < kSensorCurrentIds.size(); ++r) {
    const int y = 14 + static_cast<int>(r) * 17;
    p.Label(16, y, 110, kSensors[r]);
    p.Value(kSensorCurrentIds[r][0], 130, y, 130).Value(kSensorCurrentIds[r][1], 266, y, 90);
    p.Value(kSensorCurrentIds[r][2], 362, y, 80);
  }
  p.Group(8, 72, 548, 158, "Paper Entry Sensor Sampling");
  // Fills down first, then across, unlike the status grid: i = 9 gives column 1 and row 1, so x =
  // 286 and y = 102.
  for (size_t i = 0; i < kEntrySampleIds.size(); ++i) {
    const int column = static_cast<int>(i / 8), row = static_cast<int>(i % 8);
    const int x = 16 + column * 270, y = 84 + row * 18;
    p.Label(x, y, 60, std::string(answers::kEntryCurrentLabels[i])).Value(kEntrySampleIds[i], x + 64, y, 70);
  }
  p.Group(8, 234, 270, 108, "Paper Exit Sensor Sampling");
  p.Group(286, 234, 270, 108, "Presenter Exit Sensor Sampling");
  // One loop fills both groups, so kPresenterSampleIds needs as many entries as kExitSampleIds,
  // and the two sensors share the same captions.
  for (size_t i = 0; i < kExitSampleIds.size(); ++i) {
    const int y = 246 + static_cast<int>(i) * 22;
    const std::string label(answers::kExitCurrentLabels[i]);
    p.Label(16, y, 60, label).Value(kExitSampleIds[i], 80, y, 70);
    p.Label(294, y, 60, label).Value(kPresenterSampleIds[i], 358, y, 70);
  }
  return p.Done();
}

DialogTemplate MemoryPage() {
  static const char* const kLabels[] = {"Heap #1-#4", "Heap #1", "Heap #2", "Heap #3", "Heap #4", "Stack"};
  Page p(kPages[kTabMemory].template_id);
  for (size_t i = 0; i < kMemoryIds.size(); ++i) {
    const int y = 14 + static_cast<int>(i) * 22;
    p.Label(16, y, 70, kLabels[i]).Value(kMemoryIds[i], 90, y, 300);
  }
  return p.Done();
}

DialogTemplate RecordingPage() {
  Page p(kPages[kTabRecording].template_id);
  p.Label(16, 12, 110, "RecordingCapacity").Value(kRecordingCapacity, 130, 12, 160);
  p.Label(16, 30, 110, "Write Cylce Limit").Value(kWriteCycleLimit, 130, 30, 160);
  // Areas are numbered from 1 on screen but from 0 in the table. Each field is 36 units tall at a
  // pitch of 44, leaving 8 between them.
  for (size_t i = 0; i < kRecordingAreaIds.size(); ++i) {
    const int y = 54 + static_cast<int>(i) * 44;
    p.Label(16, y, 110, "Recording Area #" + std::to_string(i + 1)).Value(kRecordingAreaIds[i], 130, y, 260, 36);
  }
  return p.Done();
}

// The trackbar picks a ticket, with the newest at the left end, and the sixteen fields below show
// that ticket. Several ids in kTicketIds are out of numeric order, so rely on position in the
// table, not on the number.
DialogTemplate TicketsPage() {
  static const char* const kLabels[] = {
      "Ticket Number",       "Print Speed",          "Burn Time",
      "Print Density",       "Print Head Temperature", "Board Voltage ",
      "Dimension of Ticket", "Number of Dot Lines",  "Number of Black Dots",
      "Print Head Settings", "Print Head Powering Time", "Duration of Print",
      "Paper Entry Sensor",  "Paper Mark Sensor Reading", "Paper Exit Sensor Reading",
      "Ticket Status at End of Print"};
  Page p(kPages[kTabTickets].template_id);
  p.Label(16, 10, 36, " Newest").Slider(kTicketTrackbar, 54, 6, 300).Label(358, 10, 36, "Oldest");
  p.Text(kTicketText, 400, 10, 80);
  for (size_t i = 0; i < kTicketIds.size(); ++i) {
    const int y = 30 + static_cast<int>(i) * 18;
    // Only the last row, the ticket status, gets double height. With 22 units against a pitch of
    // 18 it would overlap any row placed after it.
    const bool two_lines = i + 1 == kTicketIds.size();
    p.Label(12, y, 130, kLabels[i]).Value(kTicketIds[i], 146, y, 410, two_lines ? 22 : kValueHeight);
  }
  return p.Done();
}

// The picture beside the status: the maker's word in white on the product
// line's dark blue, with a red rule, drawn in code.
Image LogoPicture() {
  constexpr int kWidth = 193, kHeight = 52;
  // Five-by-seven letters of the product line's name.
  static const char* const kGlyphs[7] = {
      "##### ####  ##### #   #   #   #      ### ",
      "  #   #   # #     #   #  # #  #     #   #",
      "  #   #   # #     #   # #   # #     #   #",
      "  #   ####  ####  #   # ##### #     #   #",
      "  #   # #   #      # #  #   # #     #   #",
      "  #   #  #  #      # #  #   # #     #   #",
      "  #   #   # #####   #   #   # ##### ### "};
  Image img = Image::Filled(kWidth, kHeight, platform::ui::Color{40, 52, 76});
  const int glyph_width = static_cast<int>(std::string_view(kGlyphs[0]).size());
  // Centres the word: 41 columns at scale 3 are 123 pixels, so left = (193 - 123) / 2 = 35. Its
  // seven rows cover pixel rows 8 to 28, clear of the rule, which starts at 42.
  const int scale = 3, left = (kWidth - glyph_width * scale) / 2, top = 8;
  for (int row = 0; row < 7; ++row) {
    // The width is taken from the first row, so the test for the terminator ends a shorter row in
    // time; the last row has 40 characters, not 41.
    for (int column = 0; column < glyph_width && kGlyphs[row][column]; ++column) {
      if (kGlyphs[row][column] != '#') continue;
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          img.pixels[static_cast<size_t>((top + row * scale + dy) * kWidth + left + column * scale + dx)] =
              0xFFFFFFFFu;
        }
      }
    }
  }
  for (int y = kHeight - 10; y < kHeight - 6; ++y) {
    for (int x = 8; x < kWidth - 8; ++x) img.pixels[static_cast<size_t>(y * kWidth + x)] = 0xFFE70018u;
  }
  return img;
}

// The program's icon: a ticket with a magnifying ring over a printer's body.
Image ProgramIcon(int size) {
  Image img{size, size, {}};
  img.pixels.reserve(static_cast<size_t>(size) * static_cast<size_t>(size));
  // All shapes scale with the size. At 32 the ring has its centre at (21, 10) and radius 8; at 16
  // it is at (10, 5) with radius 4.
  const int cx = size * 2 / 3, cy = size / 3, r = size / 4;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const bool body = y >= size / 2 && y < size - size / 8 && x >= size / 16 && x < size - size / 16;
      const bool ticket = x >= size / 5 && x < size / 2 && y < size / 2 + 2;
      const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      // Compares squared distances, which avoids a root. At 32 the ring is 2 pixels thick, so d2
      // runs from 36 to 64. The max keeps one pixel of thickness when size / 12 rounds to 0.
      const bool ring = d2 <= r * r && d2 >= (r - std::max(1, size / 12)) * (r - std::max(1, size / 12));
      // Starts transparent, and later shapes overwrite earlier ones, so the ring lies over the
      // ticket and the ticket over the body. The order of these tests is the drawing order.
      uint32_t p = 0x00000000u;
      if (body) p = 0xFF28344Cu;
      if (ticket) p = 0xFFFAFAF6u;
      if (ring) p = 0xFFE70018u;
      img.pixels.push_back(p);
    }
  }
  return img;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference may be held. The flash
// rows pair the decoder's area names with kFlashRowIds by index.
const ResourceEdition& QzResources() {
  static const ResourceEdition edition = [] {
    ResourceEdition qz{" TREVALO-QZ DIAGNOSTIC TOOL", kReportButton, "Create XML Report", kPageCount, {}};
    for (size_t r = 0; r < qz.flash_rows.size(); ++r) qz.flash_rows[r] = {answers::kFlashAreaNames[r], kFlashRowIds[r]};
    return qz;
  }();
  return edition;
}

// Each call adds the whole set again, since nothing here guards against a repeat; the overload
// without arguments does that for the QZ edition.
void RegisterResources(const ResourceEdition& edition) {
  platform::ui::ResourceSet& set = platform::ui::ProgramResources();
  set.AddDialog(MainTemplate(edition));
  // The pages in tab order; an edition with fewer has the first ones.
  const DialogTemplate pages[] = {InfoPage(),        StatusPage(),     SensorsPage(),    FlashPage(edition),
                                  PresenterPage(),   LifeCyclePage(),  PrintTestPage(),  MarkTestPage(),
                                  SensorInfoPage(),  RecordedDataPage(), MemoryPage(),   RecordingPage(),
                                  TicketsPage()};
  // Catches a page added to the table without a builder here, or the reverse. It checks the count,
  // not the order, which must still follow the tab numbers.
  static_assert(std::size(pages) == kPageCount);
  // All thirteen are built, but only the first page_count are added; the min keeps a larger count
  // from reading past the array.
  for (size_t i = 0; i < std::min(edition.page_count, kPageCount); ++i) set.AddDialog(pages[i]);
  set.AddBitmap(kLogoBitmap, LogoPicture());
  set.AddIcon(kLargeIcon, ProgramIcon(32));
  set.AddIcon(kSmallIcon, ProgramIcon(16));
}

void RegisterResources() {
  // The initialiser of a local static runs once, even with several threads calling, so later calls
  // do nothing. The argument selects the other overload, so this does not recurse.
  static const bool registered = [] {
    RegisterResources(QzResources());
    return true;
  }();
  (void)registered;
}

}  // namespace twl::dit
