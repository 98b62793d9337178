/*
 * Builds the main dialog's template in code, as two columns of labelled fields, and fills those
 * fields from the selected printer's record. The ids given to AddFieldGroup are the ones
 * PrintMonInfoTexts uses as map keys, so ShowRecords copies texts to controls without naming a
 * single field. The template and the frame values go to the WatchDialog base at construction and
 * refer to the icons and picture by id.
 */
#include "Twl-PrintMonInfo/pmi_dialog.h"

#include <map>

#include "Twl-PrintMonInfo/print_mon_info_texts.h"
#include "common/print_mon_info.h"
#include "toolkit/record_watch/field_layout.h"
#include "toolkit/record_watch/record_reading.h"
#include "toolkit/record_watch/tool_pictures.h"

namespace twl::pmi {

namespace ui = platform::ui;
using watch::AddFieldGroup;

// Both columns keep a margin of 7: the left one spans 7 to 347, the right one 354 to 700 of the
// width of 707. AddFieldGroup returns the y from which the next group is placed 3 further down, so
// a group that grows pushes down those below it.
platform::ui::DialogTemplate MainTemplate() {
  ui::DialogTemplate t;
  t.id = kMainTemplate;
  t.width = 707;
  t.height = 349;
  t.caption = "TREVALO - PRINT MONITOR INFO TOOL";
  t.style = ui::style::kCaption | ui::style::kSysMenu | ui::style::kModalFrame | ui::style::kMinimizeBox |
            ui::style::kAppWindow;
  auto& c = t.controls;
  constexpr int kLeft = 7;
  constexpr int kLeftWidth = 340;
  constexpr int kRight = 354;
  constexpr int kRightWidth = 346;
  constexpr int kLabels = 130;

  c.push_back({ui::ControlKind::kGroupBox, ui::kStaticId, {kLeft, 7, kLeftWidth, 36}, "Application Information"});
  c.push_back({ui::ControlKind::kStatic, ui::kStaticId, {kLeft + 7, 18, kLeftWidth - 14, 20},
               "This tool shows the information which the print monitor supplies in the printer-data value "
               "TREVALO-PM-PRINT-MON-INFO of the selected printer."});
  c.push_back({ui::ControlKind::kGroupBox, ui::kStaticId, {kLeft, 46, kLeftWidth, 30}, "Driver Selection"});
  c.push_back({ui::ControlKind::kComboBox, watch::kPrinterList, {kLeft + 7, 57, kLeftWidth - 14, 120}, "",
               ui::style::kVisible | ui::style::kTabStop | ui::style::kVScroll | ui::style::kComboDropDownList});
  int y = AddFieldGroup(c, "Print Monitor Information ", kLeft, 79, kLeftWidth, kLabels,
                        {{"Registry Entry", kRegistryEntry}, {"Time since last update", kLastUpdate}});
  // The third value of a Flags entry equals the number of flags in that manager's table in
  // print_mon_info_texts.cpp (3 for kIoFlagTexts), as each set flag adds a line; change the two
  // together.
  y = AddFieldGroup(c, "I/O Manager Information", kLeft, y + 3, kLeftWidth, kLabels,
                    {{"Callee (thread)", kLockOwnerField},
                     {"Duration of call", kLockDuration},
                     {"Flags", kIoFlags, 3},
                     {"Event", kIoEventField},
                     {"Duration of event ", kIoEventDuration}});
  // The height is what the groups above leave, so the picture ends at 322, above the Exit button
  // at 328: with y at 200 it starts at 206 and is 116 high.
  c.push_back({ui::ControlKind::kPicture, ui::kStaticId, {kLeft, y + 6, kLeftWidth, 322 - y - 6}, "",
               ui::style::kVisible | ui::style::kPictureBitmap | ui::style::kCentreImage, watch::kToolPicture});

  y = AddFieldGroup(c, "Print Manager Information", kRight, 7, kRightWidth, kLabels,
                    {{"Flags", kPrintFlags, 5},
                     {"Event", kPrintEventField},
                     {"Duration of Event", kPrintEventDuration},
                     {"Number of printed documents", kPrintedDocuments},
                     {"Number of write failures", kWriteFailures},
                     {"Number of cancelled documents", kCancelledDocuments}});
  y = AddFieldGroup(c, " SDK Manager Information ", kRight, y + 3, kRightWidth, kLabels, {{"Flags", kSdkFlags, 4}});
  y = AddFieldGroup(c, " Data Inquiry Manager", kRight, y + 3, kRightWidth, kLabels, {{"Flags", kInquiryFlags, 2}});
  AddFieldGroup(c, "Print Monitor Plugin Manager Information", kRight, y + 3, kRightWidth, kLabels,
                {{"Flags", kPluginFlags, 3},
                 {"Plugin call", kPluginCall},
                 {"Duration of plugin call", kPluginCallDuration}});
  c.push_back({ui::ControlKind::kButton, ui::kIdCancel, {650, 328, 50, 14}, "E&xit",
               ui::style::kVisible | ui::style::kTabStop | ui::style::kDefaultPushButton});
  return t;
}

frame::FrameValues MainFrameValues() {
  frame::FrameValues values;
  values.info_entry_text = "Info on TREVALO PRINT MONITOR INFO TOOL ...";
  values.info_command_id = 16;
  values.build_text = "Jul 02 2018";
  values.large_icon_id = watch::kBigIcon;
  values.small_icon_id = watch::kSmallIcon;
  return values;
}

void AddProgramPictures() { watch::AddToolPictures(ui::ProgramResources(), ui::Rgb(24, 74, 124), 510, 175); }

CTwl_Pmi_DlgMain::CTwl_Pmi_DlgMain() : WatchDialog(MainTemplate(), MainFrameValues(), kRefreshPeriodMs) {}

// With no printer selected, or nothing read, the record stays empty; PrintMonInfoTexts still
// returns a text for every field, which replaces the values of the printer shown before.
void CTwl_Pmi_DlgMain::ShowRecords(const std::optional<std::string>& printer) {
  std::optional<PrintMonInfo> record;
  if (printer) record = watch::ReadDriverRecordAs<PrintMonInfo>(*printer, kPrintMonInfoValueName, kPrintMonInfoVersion);
  for (const auto& [id, text] : PrintMonInfoTexts(record)) {
    // Compares with the control's own text, so no copy of the last texts is kept.
    if (ItemText(id) != text) SetItemText(id, text);
  }
}

}  // namespace twl::pmi
