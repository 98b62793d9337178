// Kinds of windows and their style bits. The high bits are shared by every
// window; the low 16 bits mean something per kind. Values only.
#pragma once

#include <cstdint>

namespace platform::ui {

enum class ControlKind {
  kDialog,
  kStatic,       // text
  kPicture,      // bitmap or icon
  kGroupBox,
  kButton,       // push, check or radio button (by style)
  kEdit,
  kComboBox,
  kListBox,
  kListView,
  kHeader,       // the column header of a list view
  kTrackbar,
  kProgressBar,
  kTabControl,
};

const char* ControlKindName(ControlKind kind);

namespace style {
// Shared by every window.
inline constexpr uint32_t kVisible = 1u << 28;
inline constexpr uint32_t kDisabled = 1u << 27;
inline constexpr uint32_t kTabStop = 1u << 16;
inline constexpr uint32_t kGroup = 1u << 17;
inline constexpr uint32_t kBorder = 1u << 23;
inline constexpr uint32_t kVScroll = 1u << 21;
inline constexpr uint32_t kHScroll = 1u << 20;

// Dialogs.
inline constexpr uint32_t kChild = 1u << 30;        // a child dialog inside its parent (tab pages)
inline constexpr uint32_t kCaption = 1u << 0;       // title bar
inline constexpr uint32_t kSysMenu = 1u << 1;       // system menu and close box
inline constexpr uint32_t kMinimizeBox = 1u << 2;
inline constexpr uint32_t kModalFrame = 1u << 3;
inline constexpr uint32_t kThinBorder = 1u << 4;
inline constexpr uint32_t kAppWindow = 1u << 5;     // shown in the task bar
inline constexpr uint32_t kControlParent = 1u << 6;

// Static texts (the alignment is two bits).
inline constexpr uint32_t kTextLeft = 0;
inline constexpr uint32_t kTextCentre = 1;
inline constexpr uint32_t kTextRight = 2;
inline constexpr uint32_t kTextAlignMask = 3;
inline constexpr uint32_t kTextNotify = 1u << 8;    // clicks become commands
inline constexpr uint32_t kOwnerDraw = 1u << 9;     // the parent or a filter paints it (statics, buttons)
inline constexpr uint32_t kSunken = 1u << 10;

// Pictures.
inline constexpr uint32_t kPictureBitmap = 0;
inline constexpr uint32_t kPictureIcon = 1;
inline constexpr uint32_t kCentreImage = 1u << 2;

// Buttons.
inline constexpr uint32_t kPushButton = 0;
inline constexpr uint32_t kDefaultPushButton = 1;
inline constexpr uint32_t kCheckBox = 2;
inline constexpr uint32_t kAutoCheckBox = 3;
inline constexpr uint32_t kRadioButton = 4;
inline constexpr uint32_t kAutoRadioButton = 9;
inline constexpr uint32_t kButtonTypeMask = 0x0F;
inline constexpr uint32_t kMultiLine = 1u << 13;

// Edits.
inline constexpr uint32_t kEditMultiLine = 1u << 2;
inline constexpr uint32_t kEditReadOnly = 1u << 11;
inline constexpr uint32_t kEditWantReturn = 1u << 12;
inline constexpr uint32_t kEditAutoHScroll = 1u << 7;
inline constexpr uint32_t kEditAutoVScroll = 1u << 6;
inline constexpr uint32_t kEditNumber = 1u << 13;
inline constexpr uint32_t kEditCentre = 1u << 0;

// Combo boxes (the kind is two bits).
inline constexpr uint32_t kComboSimple = 1;
inline constexpr uint32_t kComboDropDown = 2;       // with an edit
inline constexpr uint32_t kComboDropDownList = 3;   // pick only
inline constexpr uint32_t kComboKindMask = 3;
inline constexpr uint32_t kComboSort = 1u << 8;

// List boxes.
inline constexpr uint32_t kListBoxNotify = 1u << 0;
inline constexpr uint32_t kListBoxSort = 1u << 1;

// List views.
inline constexpr uint32_t kListReport = 1u << 0;
inline constexpr uint32_t kListSingleSelection = 1u << 2;
inline constexpr uint32_t kListShowSelectionAlways = 1u << 3;
inline constexpr uint32_t kListNoColumnHeader = 1u << 14;

// Trackbars.
inline constexpr uint32_t kTrackbarAutoTicks = 1u << 0;
inline constexpr uint32_t kTrackbarVertical = 1u << 1;
inline constexpr uint32_t kTrackbarBoth = 1u << 3;
inline constexpr uint32_t kTrackbarNoTicks = 1u << 4;

// Progress bars.
inline constexpr uint32_t kProgressSmooth = 1u << 0;
}  // namespace style

}  // namespace platform::ui
