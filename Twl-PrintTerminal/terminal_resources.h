// The print terminal's dialog templates (main window 102, predefined command
// editor 105) and icons, and the ids of their controls.
//
// Threads: AddTerminalResources fills the program's resource set once, before
// the first dialog is made.
#pragma once

#include "platform/ui/dialog_template.h"

namespace twl::pt {

inline constexpr int kMainTemplate = 102;
inline constexpr int kCommandsTemplate = 105;

// Main window.
inline constexpr int kPrinterCombo = 1015;
inline constexpr int kTrafficLog = 1085;
inline constexpr int kCommandLine = 1054;
inline constexpr int kSendButton = 1055;
inline constexpr int kClearButton = 1056;
inline constexpr int kLoadPreferencesButton = 3;
inline constexpr int kSavePreferencesButton = 4;
inline constexpr int kResetButton = 5;
inline constexpr int kExitButton = 6;
inline constexpr int kEditCommandsButton = 7;
inline constexpr int kSendFileButton = 8;
inline constexpr int kPrintImageButton = 9;

// Predefined command editor: a caption edit and an escape edit per position.
inline constexpr int kFirstCaptionEdit = 1200;
inline constexpr int kFirstEscapeEdit = 1230;

inline constexpr int kLargeIcon = 128;
inline constexpr int kSmallIcon = 129;

platform::ui::DialogTemplate MainWindowTemplate();
platform::ui::DialogTemplate CommandsEditorTemplate();

// Adds both templates and the icons to the program's resources (once).
void AddTerminalResources();

}  // namespace twl::pt
