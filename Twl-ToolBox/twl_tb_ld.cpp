/*
 * Loads a whole file into one memory block that serves as both handle and data. The size is not
 * kept apart but read back from the block, so the later calls need the pointer exactly as loading
 * returned it.
 */
#include "Twl-ToolBox/twl_tb_ld.h"

#include <new>

#include "Twl-ToolBox/caller_path.h"
#include "Twl-ToolBox/file_loading.h"
#include "Twl-ToolBox/memory_block.h"
#include "platform/core/last_error.h"

extern "C" {

void* Twl_Tb_Ld_LoadDataFromFile(const char* path) {
  if (path == nullptr) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return nullptr;
  }
  // Converting the path can run out of memory too; the exception must not cross the C interface.
  try {
    const auto file = twl::tb::CallerPathToFile(path);
    if (!file) return nullptr;
    return twl::tb::LoadFileIntoBlock(*file);
  } catch (const std::bad_alloc&) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
}

void* Twl_Tb_Ld_GetLoadedData(void* block, uint32_t* size) {
  // Blocks are at most 4 GiB - 1 bytes: the loader refuses larger files.
  if (size != nullptr) *size = static_cast<uint32_t>(twl::tb::BlockSize(block));
  return block;
}

void Twl_Tb_Ld_DestroyLoadedData(void* block) { twl::tb::FreeBlock(block); }

}  // extern "C"
