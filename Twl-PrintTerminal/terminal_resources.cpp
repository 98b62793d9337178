/*
 * Builds the two dialog templates and draws the icon in code, then registers them with the
 * program's resource set. The fixed controls are listed outright, while the group buttons, command
 * buttons and editor rows are computed from their index, so that place and id follow from the same
 * number. Both templates number their group buttons from kFirstGroupButton, as ids need to be
 * unique only within one dialog.
 */
#include "Twl-PrintTerminal/terminal_resources.h"

#include <mutex>

#include "Twl-PrintTerminal/predefined_commands.h"
#include "platform/core/format.h"
#include "platform/ui/message.h"

namespace twl::pt {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
namespace style = platform::ui::style;

constexpr uint32_t kVisible = style::kVisible;
constexpr uint32_t kPush = kVisible | style::kTabStop | style::kPushButton;
// Multi-line, because command captions can hold a line break, as in "Print Speed\n 50 mm/sec".
constexpr uint32_t kCommandButton = kPush | style::kMultiLine;

// Works in fractions of `size` with integer division, so one drawing serves both icons. At 32 the
// screen covers rows 8 to 23 and columns 5 to 25, with the prompt on row 16 from column 5 to 15.
platform::ui::Image TerminalIcon(int size) {
  platform::ui::Image icon = platform::ui::Image::Filled(size, size, platform::ui::Rgb(20, 60, 120));
  // A light screen with a prompt line, so the icon reads as a terminal.
  for (int y = size / 4; y < size * 3 / 4; ++y) {
    for (int x = size / 6; x < size * 5 / 6; ++x) {
      const bool prompt = y == size / 2 && x < size / 2;
      icon.pixels[static_cast<size_t>(y * size + x)] = prompt ? 0xFF000000u : 0xFFE0F0FFu;
    }
  }
  return icon;
}

}  // namespace

DialogTemplate MainWindowTemplate() {
  DialogTemplate t;
  t.id = kMainTemplate;
  t.width = 640;
  t.height = 402;
  t.caption = "TREVALO PRINT TERMINAL";
  // Added to the template's default style bits rather than replacing them.
  t.style |= style::kMinimizeBox | style::kAppWindow;
  t.controls = {
      {ControlKind::kGroupBox, platform::ui::kStaticId, {7, 4, 296, 30}, "Printer Selection", kVisible},
      {ControlKind::kComboBox, kPrinterCombo, {14, 15, 282, 120}, "",
       kVisible | style::kTabStop | style::kComboDropDownList | style::kVScroll},
      {ControlKind::kButton, kLoadPreferencesButton, {310, 6, 105, 14}, "&Load Preferences from File", kPush},
      {ControlKind::kButton, kSavePreferencesButton, {310, 21, 105, 14}, "Sa&ve Preferences to File", kPush},
      {ControlKind::kButton, kEditCommandsButton, {419, 6, 105, 14}, "Edit Predefined &Commands", kPush},
      {ControlKind::kButton, kSendFileButton, {419, 21, 105, 14}, "&Send Print File to Printer", kPush},
      {ControlKind::kButton, kPrintImageButton, {528, 6, 105, 14}, "Print Image on Printer", kPush},
      {ControlKind::kButton, kResetButton, {528, 21, 105, 14}, "Rese&t Printer", kPush},
      {ControlKind::kGroupBox, platform::ui::kStaticId, {7, 38, 626, 222}, "Print Terminal", kVisible},
      {ControlKind::kEdit, kTrafficLog, {14, 49, 612, 184}, "",
       kVisible | style::kBorder | style::kEditMultiLine | style::kEditReadOnly | style::kVScroll | style::kHScroll |
           style::kEditAutoVScroll | style::kEditAutoHScroll},
      {ControlKind::kComboBox, kCommandLine, {14, 239, 478, 120}, "",
       kVisible | style::kTabStop | style::kComboDropDown | style::kVScroll},
      {ControlKind::kButton, kSendButton, {498, 238, 62, 14}, "SEND",
       kVisible | style::kTabStop | style::kDefaultPushButton},
      {ControlKind::kButton, kClearButton, {564, 238, 62, 14}, "CLEAR", kPush},
      {ControlKind::kGroupBox, platform::ui::kStaticId, {7, 263, 626, 116}, "Predefined Commands", kVisible},
  };
  for (int group = 0; group < kGroupCount; ++group) {
    // Twelve buttons at a pitch of 51 end at 14 + 11 * 51 + 48 = 623, inside the frame that ends
    // at 633.
    t.controls.push_back({ControlKind::kButton, kFirstGroupButton + group, {14 + group * 51, 274, 48, 12},
                          platform::Format("%d", group + 1), kPush});
  }
  for (int position = 0; position < kButtonsPerGroup; ++position) {
    // Eight buttons to a row: position 10 lands in column 2 of row 1, both counted from zero, at x
    // = 168 and y = 319. The caption stays empty here because it depends on the group being shown.
    t.controls.push_back({ControlKind::kButton, CommandButtonId(position),
                          {14 + (position % 8) * 77, 290 + (position / 8) * 29, 74, 26}, "", kCommandButton});
  }
  t.controls.push_back({ControlKind::kButton, kExitButton, {571, 383, 62, 14}, "E&xit", kPush});
  return t;
}

// Edits pair up by position: the caption of position p has the id kFirstCaptionEdit + p and its
// escape sequence kFirstEscapeEdit + p. The two ranges start 30 apart, so 24 positions fit without
// overlap, but more than 30 would collide.
DialogTemplate CommandsEditorTemplate() {
  DialogTemplate t;
  t.id = kCommandsTemplate;
  t.width = 520;
  t.height = 392;
  t.caption = "TREVALO PRINT TERMINAL - PREDEFINED COMMANDS";
  t.controls = {
      {ControlKind::kGroupBox, platform::ui::kStaticId, {60, 4, 160, 326}, "Button Text", kVisible},
      {ControlKind::kGroupBox, platform::ui::kStaticId, {224, 4, 289, 326}, "Escape Sequence", kVisible},
      {ControlKind::kGroupBox, platform::ui::kStaticId, {7, 333, 506, 28}, "Group Selection", kVisible},
      {ControlKind::kButton, platform::ui::kIdOk, {383, 369, 62, 16}, "OK",
       kVisible | style::kTabStop | style::kDefaultPushButton},
      {ControlKind::kButton, platform::ui::kIdCancel, {451, 369, 62, 16}, "Cancel", kPush},
  };
  for (int p = 0; p < kButtonsPerGroup; ++p) {
    // Rows are 13 apart for edits 12 high; the last, p = 23, starts at 314 and ends at 326, just
    // inside the frames that end at 330.
    const int y = 15 + p * 13;
    // The label gives the button's place on the main window, counted from one: p = 10 is "Row 2 /
    // Col 3".
    t.controls.push_back({ControlKind::kStatic, platform::ui::kStaticId, {7, y + 2, 50, 10},
                          platform::Format("Row %d / Col %d", p / 8 + 1, p % 8 + 1), kVisible});
    t.controls.push_back({ControlKind::kEdit, kFirstCaptionEdit + p, {66, y, 148, 12}, "",
                          kVisible | style::kTabStop | style::kBorder | style::kEditAutoHScroll});
    t.controls.push_back({ControlKind::kEdit, kFirstEscapeEdit + p, {230, y, 277, 12}, "",
                          kVisible | style::kTabStop | style::kBorder | style::kEditAutoHScroll});
  }
  for (int group = 0; group < kGroupCount; ++group) {
    t.controls.push_back({ControlKind::kButton, kFirstGroupButton + group, {14 + group * 41, 344, 38, 12},
                          platform::Format("%d", group + 1), kPush});
  }
  return t;
}

void AddTerminalResources() {
  static std::once_flag once;
  // A repeated call does nothing, and a concurrent one waits until the first has finished adding.
  std::call_once(once, [] {
    platform::ui::ResourceSet& resources = platform::ui::ProgramResources();
    resources.AddDialog(MainWindowTemplate());
    resources.AddDialog(CommandsEditorTemplate());
    resources.AddIcon(kLargeIcon, TerminalIcon(32));
    resources.AddIcon(kSmallIcon, TerminalIcon(16));
  });
}

}  // namespace twl::pt
