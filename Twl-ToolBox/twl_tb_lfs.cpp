/*
 * Shows the file and folder dialogs and brings the choice back as text. Both calls use the
 * caller's buffer twice: its text is the starting point, read before the dialog opens, and the
 * chosen path replaces it afterwards. Starting paths are checked against the disk first, so that
 * the dialogs do not begin at a place that is gone. The buffer is written only when something was
 * chosen and fits whole.
 */
#include "Twl-ToolBox/twl_tb_lfs.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "Twl-ToolBox/caller_path.h"
#include "platform/core/windows_path.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/window.h"

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> Existing(std::string_view caller_path, bool folder) {
  if (caller_path.empty()) return std::nullopt;
  const std::optional<fs::path> file = twl::tb::CallerPathToFile(caller_path);
  // With an error code the checks do not throw: a path that cannot be examined counts as not
  // existing.
  std::error_code ec;
  if (!file || !(folder ? fs::is_directory(*file, ec) : fs::is_regular_file(*file, ec))) return std::nullopt;
  return file;
}

// The open dialog starts from an existing file only; the save dialog keeps
// the name and, when it exists, the folder.
std::string PrepareInitialName(const std::string& initial, bool save) {
  if (!save) return Existing(initial, false) ? initial : std::string();
  const platform::WindowsPathParts parts = platform::SplitWindowsPath(initial);
  const std::string name = parts.name + parts.extension;
  const std::string folder = parts.drive + parts.folder;
  // A missing folder is dropped but the name stays: C:\gone\a.txt starts the dialog with a.txt, so
  // the user need not type it again.
  if (!folder.empty() && Existing(folder, true)) return folder + name;
  return name;
}

bool CopyOut(const std::string& chosen, char* path, uint32_t size) {
  // The added byte is for the NUL, so a path of 259 characters needs a size of 260. The test comes
  // before the copy, which keeps the old text intact on refusal.
  if (chosen.size() + 1 > size) return false;
  std::memcpy(path, chosen.c_str(), chosen.size() + 1);
  return true;
}

}  // namespace

extern "C" {

int Twl_Tb_Lfs_OpenFileName(platform::ui::Window* owner, char* path, uint32_t size, const char* title,
                            const char* filter, int save) {
  if (path == nullptr || size == 0) return 0;
  platform::ui::FileDialogRequest request;
  request.owner = owner ? owner->handle() : platform::ui::WindowHandle::kNone;
  request.save = save != 0;
  request.title = title ? title : "";
  if (filter) request.filters = platform::ui::ParseFilterList(filter);
  request.filter_index = 0;
  // The bounded length keeps the read inside the buffer even when the caller's text has no NUL
  // within its size.
  request.initial_path = PrepareInitialName(std::string(path, strnlen(path, size)), request.save);
  request.file_must_exist = !request.save;
  request.path_must_exist = true;
  request.overwrite_prompt = request.save;
  // The system's dialog refuses a name no file can have; it is then shown
  // once more with none.
  if (!platform::ui::FileDialogAcceptsName(request.initial_path)) request.initial_path.clear();

  const std::optional<std::string> chosen = platform::ui::ShowFileDialog(request);
  return chosen && CopyOut(*chosen, path, size) ? 1 : 0;
}

int Twl_Tb_Lfs_BrowseForFolder(platform::ui::Window* owner, char* path, uint32_t size, const char* title) {
  if (path == nullptr || size == 0) return 0;
  platform::ui::FolderDialogRequest request;
  request.owner = owner ? owner->handle() : platform::ui::WindowHandle::kNone;
  request.caption = "TREVALO FOLDER SELECTION";
  request.instruction = title ? title : "";
  // A person sees which folder a click on OK would choose, also where the
  // tree shows only its name.
  request.status_text = true;
  // The callback captures nothing and works only on the dialog it is given, so it holds no
  // reference to this call's variables.
  request.selection_changed = [](platform::ui::FolderDialogState& dialog, const std::string& folder) {
    dialog.SetStatusText(folder);
  };
  if (const std::optional<fs::path> folder = Existing(std::string(path, strnlen(path, size)), true)) {
    // The dialog gets the converted path on this machine, not the caller's text, which may be in
    // Windows form.
    request.initial_folder = folder->string();
  }
  const std::optional<std::string> chosen = platform::ui::ShowFolderDialog(request);
  return chosen && CopyOut(*chosen, path, size) ? 1 : 0;
}

}  // extern "C"
