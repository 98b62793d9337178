/*
 * Lays out the tool's window and fills it with the selected printer's records. The constructor
 * hands template, frame values and refresh period to WatchDialog; at each refresh ShowRecords
 * reads the three records, has them turned into texts and writes each text to its control. Layout
 * and texts meet in the FieldId numbers, so a new field needs a row in MainTemplate as well as an
 * entry in its text map.
 */
#include "Twl-PrintMonPluginTest/pmpt_dialog.h"

#include "Twl-PrintMonPluginTest/plugin_record_texts.h"
#include "common/pmp_records.h"
#include "toolkit/record_watch/field_layout.h"
#include "toolkit/record_watch/record_reading.h"
#include "toolkit/record_watch/tool_pictures.h"
#include "platform/core/tick.h"

namespace twl::pmpt {

namespace ui = platform::ui;
using watch::AddFieldGroup;

platform::ui::DialogTemplate MainTemplate() {
  ui::DialogTemplate t;
  t.id = kMainTemplate;
  t.width = 474;
  t.height = 403;
  t.caption = "TREVALO PRINT MONITOR PLUGIN TEST TOOL - R8-V2.04 / 2018JUL02";
  t.style = ui::style::kCaption | ui::style::kSysMenu | ui::style::kModalFrame | ui::style::kMinimizeBox |
            ui::style::kAppWindow;
  auto& c = t.controls;
  // The groups leave a margin of 7 on both sides: 7 + 460 + 7 = 474, the window's width. The
  // picture beside the upper two groups starts at 7 + 380 + 7 = 394 and is 460 - 380 - 7 = 73
  // wide, so it ends at 467 with the groups below.
  constexpr int kLeft = 7;
  constexpr int kWidth = 460;
  constexpr int kTopWidth = 380;
  constexpr int kLabels = 190;

  c.push_back({ui::ControlKind::kGroupBox, ui::kStaticId, {kLeft, 7, kTopWidth, 30}, "Information "});
  c.push_back({ui::ControlKind::kStatic, ui::kStaticId, {kLeft + 7, 17, kTopWidth - 14, 18},
               "This tool demonstrates how the printing information which the print monitor plugin supplies and "
               "manages can be read from the registry."});
  c.push_back({ui::ControlKind::kGroupBox, ui::kStaticId, {kLeft, 40, kTopWidth, 28}, "Driver Selection"});
  c.push_back({ui::ControlKind::kComboBox, watch::kPrinterList, {kLeft + 7, 51, kTopWidth - 14, 120}, "",
               ui::style::kVisible | ui::style::kTabStop | ui::style::kVScroll | ui::style::kComboDropDownList});
  c.push_back({ui::ControlKind::kPicture, ui::kStaticId, {kLeft + kTopWidth + 7, 11, kWidth - kTopWidth - 7, 57}, "",
               ui::style::kVisible | ui::style::kPictureBitmap | ui::style::kCentreImage, watch::kToolPicture});

  constexpr const char* kAge = "Time since last update by port monitor plugin";
  // The returned position, plus a gap of 3, is the top of the next group, so a row added here
  // moves the later groups down. The Exit button and the window's height are fixed numbers and do
  // not follow.
  int y = AddFieldGroup(c, "Job Info Structure", kLeft, 71, kWidth, kLabels,
                        {{"Registry entry", kJobRegistryEntry},
                         {"Job identifier", kJobIdentifier},
                         {"Job status", kJobStatus},
                         {"Page count", kPageCount},
                         {kAge, kJobAge}});
  y = AddFieldGroup(c, "Printer Info Structure", kLeft, y + 3, kWidth, kLabels,
                    {{"Registry entry", kInfoRegistryEntry},
                     {"Communication protocol revision", kProtocolRevision},
                     {"Part number", kPartNumber},
                     {"Serial number", kSerialNumber},
                     {"Date of manufacturing", kManufacturingDate},
                     {"Configuration Code", kConfigurationCode},
                     {"Sensor Code", kSensorCode},
                     {"Feature Code", kFeatureCode},
                     {"Firmware part number", kFirmwarePartNumber},
                     {"Firmware version", kFirmwareVersion},
                     {"Firmware build date", kFirmwareBuildDate},
                     {kAge, kInfoAge}});
  AddFieldGroup(c, "Status Info Structure", kLeft, y + 3, kWidth, kLabels,
                {{"Registry entry", kStatusRegistryEntry},
                 {"Printer status  bits", kStatusBits},
                 {"Job identifier", kStatusJobIdentifier},
                 {"Print head temperature", kHeadTemperature},
                 {"Board voltage", kBoardVoltage},
                 {"Printer state", kPrinterState},
                 {"Printer error", kPrinterError},
                 {kAge, kStatusAge}});
  // Ends at 417 + 50 = 467 and 382 + 14 = 396, which keeps the margin of 7 to the right and lower
  // edges.
  c.push_back({ui::ControlKind::kButton, ui::kIdCancel, {417, 382, 50, 14}, "E&xit",
               ui::style::kVisible | ui::style::kTabStop | ui::style::kDefaultPushButton});
  return t;
}

frame::FrameValues MainFrameValues() {
  frame::FrameValues values;
  // No "Info on" entry, and no command that opens the about box: every
  // system command goes its default way.
  values.info_entry_text.clear();
  values.info_command_id = 0xFFFFFFFF;
  values.large_icon_id = watch::kBigIcon;
  values.small_icon_id = watch::kSmallIcon;
  return values;
}

void AddProgramPictures() { watch::AddToolPictures(ui::ProgramResources(), ui::Rgb(26, 110, 80), 110, 86); }

CTwl_Pmpt_DlgMain::CTwl_Pmpt_DlgMain() : WatchDialog(MainTemplate(), MainFrameValues(), kRefreshPeriodMs) {}

bool CTwl_Pmpt_DlgMain::OnInitDialog() {
  // Runs first, because the caption it leaves is the one replaced below.
  WatchDialog::OnInitDialog();
  // The caption carries its release already; the frame's version suffix goes.
  SetText(MainTemplate().caption);
  return true;
}

// With no printer selected the three records stay empty and go through the same path, so the
// fields of the printer shown before are overwritten with <INVALID> instead of staying on show.
void CTwl_Pmpt_DlgMain::ShowRecords(const std::optional<std::string>& printer) {
  std::optional<PmpJobInfo> job;
  std::optional<PmpPrinterInfo> info;
  std::optional<PmpPrinterStatus> status;
  if (printer) {
    // Each record is read and judged on its own: one that is absent or of another version comes
    // back as nothing and leaves the other two groups unaffected.
    job = watch::ReadDriverRecordAs<PmpJobInfo>(*printer, kPmpJobInfoValueName, kPmpJobInfoVersion);
    info = watch::ReadDriverRecordAs<PmpPrinterInfo>(*printer, kPmpPrinterInfoValueName, kPmpPrinterInfoVersion);
    status =
        watch::ReadDriverRecordAs<PmpPrinterStatus>(*printer, kPmpPrinterStatusValueName, kPmpPrinterStatusVersion);
  }
  // One tick serves all three ages, and it is taken after the reads. Ages are unsigned
  // differences: against an earlier tick, a record stamped 1 ms later would seem 4294967295 / 1000
  // = 4294967 seconds old, far past kOldestCurrentAge, and its data would vanish from the window.
  const uint32_t now = platform::TickCount();
  for (const auto& texts : {JobInfoTexts(job, now), PrinterInfoTexts(info, now), PrinterStatusTexts(status, now)}) {
    for (const auto& [id, text] : texts) SetItemText(id, text);
  }
}

}  // namespace twl::pmpt
