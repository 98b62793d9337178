// The setup program's dialog resources: the main dialog's template 102, the
// progress dialogs' templates 133, 134 and 138, the welcome picture (bitmap
// 136) and the program's large and small icons (128, 129). The pictures are
// drawn in code when the set is first asked for.
//
// Threads: SetupResources() builds the set once (thread-safe); reading it is
// safe from any thread afterwards.
#pragma once

#include "platform/ui/dialog_template.h"

namespace twl::setup {

// Templates.
inline constexpr int kMainDialogTemplate = 102;
inline constexpr int kInstallDialogTemplate = 133;
inline constexpr int kUninstallDialogTemplate = 134;
inline constexpr int kReinstallDialogTemplate = 138;

// Pictures.
inline constexpr int kLargeIcon = 128;
inline constexpr int kSmallIcon = 129;
inline constexpr int kWelcomeBitmap = 136;
inline constexpr int kWelcomeBitmapWidth = 654;
inline constexpr int kWelcomeBitmapHeight = 569;

// Controls of the main dialog.
inline constexpr int kWelcomePicture = 132;
inline constexpr int kVersionLabel = 1024;
inline constexpr int kInstallM24Button = 1009;
inline constexpr int kInstallM37Button = 1015;
inline constexpr int kUpdateButton = 1013;
inline constexpr int kRemoveButton = 1006;
inline constexpr int kExitButton = 1010;

// Controls of the progress dialogs.
inline constexpr int kPurposeText = 1021;
inline constexpr int kEventList = 1023;
inline constexpr int kCopyButton = 1019;
inline constexpr int kCloseButton = 1;  // the dialog's OK

// The set with the templates and pictures above.
const platform::ui::ResourceSet& SetupResources();

}  // namespace twl::setup
