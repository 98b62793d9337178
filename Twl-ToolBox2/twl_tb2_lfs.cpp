/*
 * Exports the file name dialog and a byte buffer that callers handle through a pointer. The dialog
 * uses one character array both for the suggested name and for the answer, and changes it only on
 * success. The buffer functions pass straight on to the shared implementation; the two getters
 * answer null or 0 for a null buffer themselves.
 */
#include "Twl-ToolBox2/twl_tb2_lfs.h"

#include <cstring>
#include <string>

#include "Twl-ToolBox2/byte_buffer.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/window.h"

extern "C" {

int Twl_Tb2_LfsOpenFileName(platform::ui::Window* owner, char* path, uint32_t size, const char* title,
                            const char* filter, int save) {
  if (path == nullptr || size == 0) return 0;
  // The length is bounded by `size`, so an array without a terminator is not read past its end.
  const std::string initial(path, strnlen(path, size));
  if (!platform::ui::FileDialogAcceptsName(initial)) return 0;

  platform::ui::FileDialogRequest request;
  request.owner = owner ? owner->handle() : platform::ui::WindowHandle::kNone;
  request.save = save != 0;
  request.title = title ? title : "";
  if (filter) request.filters = platform::ui::ParseFilterList(filter);
  request.filter_index = 0;
  request.initial_path = initial;
  // The save dialog takes a new name in an existing folder; the open dialog
  // only an existing file.
  request.file_must_exist = !request.save;
  request.path_must_exist = true;
  request.overwrite_prompt = false;

  const std::optional<std::string> chosen = platform::ui::ShowFileDialog(request);
  // Cancelling and a name that does not fit both give 0 and leave `path` as it was; an array of
  // 260 takes at most 259 characters.
  if (!chosen || chosen->size() + 1 > size) return 0;
  std::memcpy(path, chosen->c_str(), chosen->size() + 1);
  return 1;
}

Tb2Buffer* Twl_Tb2_CreateBuffer(void) { return twl::tb2::CreateBuffer(); }

bool Twl_Tb2_AddDataToBuffer(Tb2Buffer* buffer, const void* bytes, uint32_t count) {
  return twl::tb2::AppendToBuffer(buffer, bytes, count);
}

void Twl_Tb2_ClearBuffer(Tb2Buffer* buffer) { twl::tb2::ClearBuffer(buffer); }

void Twl_Tb2_DestroyBuffer(Tb2Buffer* buffer) { twl::tb2::DestroyBuffer(buffer); }

uint8_t* Twl_Tb2_GetBufferedData(Tb2Buffer* buffer) { return buffer ? buffer->data : nullptr; }

uint32_t Twl_Tb2_GetSizeOfBuffer(const Tb2Buffer* buffer) { return buffer ? buffer->count : 0; }

}  // extern "C"
