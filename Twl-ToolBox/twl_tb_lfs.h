// Tool-box file and folder dialogs (`Lfs`): the open/save dialog and the
// folder selection dialog that the tools and the user-interface plug-in
// show. Part of the tool-box library, which compiles this family in; paths
// are the callers' (Windows form, or absolute Linux paths), chosen paths are
// this machine's.
//
// Threads: call on a user-interface thread; the dialogs run modally there.
#pragma once

#include <cstdint>

#include "common/export.h"

namespace platform::ui {
class Window;
}

extern "C" {

// Shows the open dialog (`save` 0) or the save dialog over `owner` (may be
// null) with `title` and the system's filter list `filter` (first pair
// selected). Before it opens, the open dialog's initial name is emptied
// unless `path` names an existing file; the save dialog keeps the name of
// `path` and its folder only when that folder exists. The open dialog accepts
// only an existing file in an existing folder; the save dialog asks before an
// existing file is chosen. An initial name no file can have is emptied and the
// dialog shown with none. Returns 1 when a file was chosen, its full path then
// in `path` (`size` bytes); 0 when cancelled, for a null buffer or a size of
// 0, or when the chosen path does not fit (the buffer then keeps its text).
TWL_EXPORT int Twl_Tb_Lfs_OpenFileName(platform::ui::Window* owner, char* path, uint32_t size, const char* title,
                                       const char* filter, int save);

// Shows the folder selection dialog ("TREVALO FOLDER SELECTION", `title` as
// its instruction), with the folder of `path` preselected when it exists; its
// status text shows the selected folder's path as the selection changes.
// Returns 1 when a folder was chosen, its path then in `path`; 0 when
// cancelled (buffer unchanged), for a null buffer or a size of 0, or when the
// chosen path does not fit.
TWL_EXPORT int Twl_Tb_Lfs_BrowseForFolder(platform::ui::Window* owner, char* path, uint32_t size, const char* title);

}  // extern "C"
