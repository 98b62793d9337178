// Messages of the dialog layer: what windows tell each other and what input
// turns into. A message is a code and two parameters, packed the way dialog
// code has always read them (command: id and notification in the first
// parameter, the control in the second; scroll: code and position in the
// first, the scroll bar or trackbar in the second). Notification records
// travel by pointer and are valid only during the send that carries them.
// Values only; safe to copy between threads.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/types.h"

namespace platform::ui {

using MessageCode = uint32_t;

namespace msg {
inline constexpr MessageCode kNull = 0x0000;
inline constexpr MessageCode kDestroy = 0x0002;
inline constexpr MessageCode kSetFocus = 0x0007;
inline constexpr MessageCode kKillFocus = 0x0008;   // wparam: the window that gains the focus
inline constexpr MessageCode kEnable = 0x000A;      // wparam: 1 enabled, 0 disabled
inline constexpr MessageCode kSetText = 0x000C;     // lparam: const std::string*
inline constexpr MessageCode kPaint = 0x000F;       // lparam: DrawingSurface*
inline constexpr MessageCode kClose = 0x0010;
inline constexpr MessageCode kQuit = 0x0012;        // thread message; wparam: exit code
// A printer's device mode changed (broadcast to every top-level window of the
// machine, BroadcastTextMessage); lparam: const std::string*, the printer's name.
inline constexpr MessageCode kDevModeChange = 0x001B;
inline constexpr MessageCode kEraseIconBackground = 0x0027;  // lparam: DrawingSurface*
inline constexpr MessageCode kNotify = 0x004E;      // wparam: control id, lparam: NotifyHeader*
inline constexpr MessageCode kInitDialog = 0x0110;
inline constexpr MessageCode kCommand = 0x0111;     // wparam: id | code << 16, lparam: control handle
inline constexpr MessageCode kSysCommand = 0x0112;  // wparam: command, lparam: parameter
inline constexpr MessageCode kTimer = 0x0113;       // wparam: timer id
inline constexpr MessageCode kHScroll = 0x0114;     // wparam: code | position << 16, lparam: control handle
inline constexpr MessageCode kVScroll = 0x0115;
inline constexpr MessageCode kMouseMove = 0x0200;   // lparam: PackPoint
inline constexpr MessageCode kLButtonDown = 0x0201;
inline constexpr MessageCode kLButtonUp = 0x0202;
inline constexpr MessageCode kLButtonDoubleClick = 0x0203;
inline constexpr MessageCode kCaptureChanged = 0x0215;  // lparam: window that takes the capture
// A notification offered to the control that sent it before its parent sees
// it, so a control's own message filter (a skin) can answer it. lparam:
// NotifyHeader*.
inline constexpr MessageCode kReflectedNotify = 0x204E;
// Asks a property sheet to enable Apply; wparam: the page's handle.
inline constexpr MessageCode kPageChanged = 0x0468;
// First code free for a program's own messages.
inline constexpr MessageCode kApp = 0x8000;
}  // namespace msg

struct Message {
  MessageCode code = msg::kNull;
  uint64_t wparam = 0;
  int64_t lparam = 0;
};

// Command notification codes (high word of a command's first parameter).
namespace notify {
inline constexpr uint16_t kButtonClicked = 0;
inline constexpr uint16_t kEditSetFocus = 0x0100;
inline constexpr uint16_t kEditKillFocus = 0x0200;
inline constexpr uint16_t kEditChange = 0x0300;
inline constexpr uint16_t kEditMaxText = 0x0501;
inline constexpr uint16_t kListBoxSelChange = 1;
inline constexpr uint16_t kComboSelChange = 1;
inline constexpr uint16_t kComboSetFocus = 3;
inline constexpr uint16_t kComboKillFocus = 4;
inline constexpr uint16_t kComboEditChange = 5;
inline constexpr uint16_t kStaticClicked = 0;
}  // namespace notify

// Codes of notifications sent as kNotify with a record.
namespace nm {
inline constexpr uint32_t kClick = static_cast<uint32_t>(-2);
inline constexpr uint32_t kDoubleClick = static_cast<uint32_t>(-3);
inline constexpr uint32_t kCustomDraw = static_cast<uint32_t>(-12);
inline constexpr uint32_t kListItemChanged = static_cast<uint32_t>(-101);
inline constexpr uint32_t kTabSelChange = static_cast<uint32_t>(-551);
inline constexpr uint32_t kTabSelChanging = static_cast<uint32_t>(-552);
inline constexpr uint32_t kPageSetActive = static_cast<uint32_t>(-200);
inline constexpr uint32_t kPageKillActive = static_cast<uint32_t>(-201);
inline constexpr uint32_t kPageApply = static_cast<uint32_t>(-202);
inline constexpr uint32_t kPageReset = static_cast<uint32_t>(-203);
// A tool tip asks for its text (ToolTipTextRecord).
inline constexpr uint32_t kToolTipText = static_cast<uint32_t>(-530);
}  // namespace nm

// Scroll codes of the scroll messages.
enum class ScrollCode : uint16_t {
  kLineUp = 0,
  kLineDown = 1,
  kPageUp = 2,
  kPageDown = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
  kTop = 6,
  kBottom = 7,
  kEndScroll = 8,
};

// System commands (the low four bits are the system's own and are masked off
// by whoever compares them).
namespace syscmd {
inline constexpr uint32_t kMinimize = 0xF020;
inline constexpr uint32_t kMaximize = 0xF030;
inline constexpr uint32_t kClose = 0xF060;
inline constexpr uint32_t kRestore = 0xF120;
}  // namespace syscmd

// End codes of dialogs and message boxes; also the ids of the standard buttons.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The head of every notification record.
struct NotifyHeader {
  WindowHandle from = WindowHandle::kNone;
  int id = 0;
  uint32_t code = 0;
};

// The text request of a tool tip, sent as kNotify to the dialog of the
// control under the mouse while the dialog's tool tips are on. The dialog
// fills in `text` and answers nonzero when it handled the request.
struct ToolTipTextRecord {
  NotifyHeader header;                       // from and id: the tool
  WindowHandle tool = WindowHandle::kNone;   // the control the mouse rests on
  bool tool_is_window = true;                // false: a tool known by an id only
  std::string text;
};

class DrawingSurface;

// Custom drawing: the stages and what the answer asks for.
namespace custom_draw {
inline constexpr uint32_t kPrePaint = 0x00001;
inline constexpr uint32_t kPostPaint = 0x00002;
inline constexpr uint32_t kItem = 0x10000;
inline constexpr uint32_t kSubItem = 0x20000;
inline constexpr uint32_t kItemPrePaint = kItem | kPrePaint;
inline constexpr uint32_t kItemPostPaint = kItem | kPostPaint;
inline constexpr uint32_t kSubItemPrePaint = kSubItem | kItem | kPrePaint;
// Answers.
inline constexpr int64_t kDoDefault = 0x00;
inline constexpr int64_t kNewFont = 0x02;
inline constexpr int64_t kSkipDefault = 0x04;
inline constexpr int64_t kNotifyPostPaint = 0x10;
inline constexpr int64_t kNotifyItemDraw = 0x20;
inline constexpr int64_t kNotifySubItemDraw = 0x20;  // same bit, as the system has it
}  // namespace custom_draw

struct CustomDrawRecord {
  NotifyHeader header;
  uint32_t stage = 0;
  int item = 0;          // row (list) or column (header)
  int sub_item = 0;      // column of a list row at the sub-item stage
  uint64_t item_data = 0;
  Rect rect;
  DrawingSurface* surface = nullptr;
  Color text_color = Rgb(0, 0, 0);
  Color background = Rgb(255, 255, 255);
};

// Packing helpers.
constexpr uint64_t PackCommand(int id, uint16_t code) {
  return (static_cast<uint64_t>(code) << 16) | (static_cast<uint64_t>(id) & 0xFFFF);
}
constexpr int CommandId(uint64_t wparam) { return static_cast<int>(wparam & 0xFFFF); }
constexpr uint16_t CommandCode(uint64_t wparam) { return static_cast<uint16_t>((wparam >> 16) & 0xFFFF); }
constexpr uint64_t PackScroll(ScrollCode code, int position) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(position)) << 16) | static_cast<uint16_t>(code);
}
constexpr ScrollCode ScrollCodeOf(uint64_t wparam) { return static_cast<ScrollCode>(wparam & 0xFFFF); }
// The position travels in 16 bits, as the system's scroll messages carry it.
constexpr int ScrollPositionOf(uint64_t wparam) { return static_cast<int16_t>((wparam >> 16) & 0xFFFF); }
constexpr int64_t PackPoint(Point p) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(p.y)) << 32) |
                              static_cast<uint32_t>(p.x));
}
constexpr Point UnpackPoint(int64_t lparam) {
  const auto u = static_cast<uint64_t>(lparam);
  return {static_cast<int32_t>(u & 0xFFFFFFFFu), static_cast<int32_t>(u >> 32)};
}
inline int64_t HandleParam(WindowHandle h) { return static_cast<int64_t>(h); }
inline WindowHandle HandleFromParam(int64_t p) { return static_cast<WindowHandle>(static_cast<uint64_t>(p)); }

}  // namespace platform::ui
