// What a person's actions do to the window tree, as messages: a click is the
// mouse going down and up over a control, typing is one keystroke after the
// other, a trackbar drag sends the scroll messages of a drag, and so on. The
// headless test user and the display backend both feed input through these
// functions, so the dialogs cannot tell them apart.
//
// Every function acts only on a control that is visible and enabled with all
// windows above it (a person cannot reach the others) and returns false
// otherwise or when the control is of the wrong kind. Call on the window's
// own thread.
#pragma once

#include <string_view>

#include "platform/ui/dialog.h"

namespace platform::ui::input {

// Mouse down and up in the middle of the control.
bool Click(Window& w);
bool MouseDown(Window& w, Point p);
bool MouseUp(Window& w, Point p);
bool MouseMove(Window& w, Point p);
bool DoubleClick(Window& w, Point p);
// Moves the keyboard focus to the control (the previous one loses it).
bool Focus(Window& w);
// Types into an edit or a combo box with an edit, one keystroke per
// character, after focusing it. '\b' is backspace.
bool Type(Window& w, std::string_view text);
// Selects everything and types `text` over it.
bool ReplaceText(Window& w, std::string_view text);
// Drags a trackbar's thumb to `position`.
bool DragTrackbar(Window& w, int position);
// Arrow, page, home and end keys on a focused trackbar.
bool StepTrackbar(Window& w, ScrollCode code);
// Picks an item of a combo box or list box as with the mouse.
bool PickItem(Window& w, int index);
// Picks a row of a list view.
bool PickRow(Window& w, int row);
// Picks a tab of a tab control.
bool PickTab(Window& w, int index);
// Tab (Shift+Tab with `backwards`): moves the focus to the next (previous)
// control with the tab-stop style that a person can reach, through the pages
// shown inside the dialog, round at the end; the control that had it gets
// its kill-focus message first, as with every focus change.
bool PressTab(Dialog& d, bool backwards = false);
// Alt with a letter: the control whose text marks `letter` with '&' (either
// case) takes the focus; a label hands it to the next control that takes
// it, a push button, check box or radio button is clicked as well.
bool PressMnemonic(Dialog& d, char letter);
// Enter: clicks the focused push button, else sends the default button's
// command (the default push button's id, else OK).
bool PressEnter(Dialog& d);
// Escape: sends the cancel command.
bool PressEscape(Dialog& d);
// A system command, as from the system menu or the title bar's buttons.
bool SystemCommand(Dialog& d, uint32_t command);
// The close box of the title bar.
bool CloseBox(Dialog& d);

}  // namespace platform::ui::input
