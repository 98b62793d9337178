/*
 * Hands a module's version details to C callers as one opaque record with plain getters. Init
 * turns the caller's path into a file path, reads the version block and gives the record away;
 * from then on the getters work from the record alone. Their text pointers last until Exit, which
 * must therefore come after the last use of any of them. A failed Init needs no special handling,
 * since the getters and Exit accept its null.
 */
#include "Twl-ToolBox/twl_tb_lv.h"

#include <new>
#include <string_view>

#include "Twl-ToolBox/caller_path.h"
#include "common/version_record.h"
#include "platform/core/last_error.h"

namespace {

const char* StringOf(const twl::VersionRecord* record, std::string_view key) {
  return record != nullptr ? twl::FindVersionString(*record, key) : nullptr;
}

}  // namespace

extern "C" {

twl::VersionRecord* Twl_Tb_Lv_Init(const char* path) {
  if (path == nullptr) return nullptr;
  // Memory failures are turned into a last error here, because C callers cannot catch a C++
  // exception.
  try {
    const auto file = twl::tb::CallerPathToFile(path);
    if (!file) return nullptr;
    // Ownership leaves the smart pointer here; a null result passes through as null.
    return twl::ReadVersionRecord(*file).release();
  } catch (const std::bad_alloc&) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
}

void Twl_Tb_Lv_Exit(twl::VersionRecord* record) { delete record; }

const char* Twl_Tb_Lv_GetModuleRelease(const twl::VersionRecord* record) {
  return record != nullptr ? record->release_text : nullptr;
}

const char* Twl_Tb_Lv_GetModuleVersion(const twl::VersionRecord* record) {
  return record != nullptr ? record->version_text : nullptr;
}

const char* Twl_Tb_Lv_GetModuleBeta(const twl::VersionRecord* record) {
  return record != nullptr ? record->beta_letters : nullptr;
}

uint32_t Twl_Tb_Lv_IsModuleBeta(const twl::VersionRecord* record) {
  return record != nullptr ? record->beta_flag : 0;
}

const char* Twl_Tb_Lv_GetModuleName(const twl::VersionRecord* record) { return StringOf(record, "ModuleName"); }
const char* Twl_Tb_Lv_GetModuleDate(const twl::VersionRecord* record) { return StringOf(record, "ModuleDate"); }
const char* Twl_Tb_Lv_GetModuleAuthor(const twl::VersionRecord* record) { return StringOf(record, "ModuleAuthor"); }
const char* Twl_Tb_Lv_GetModuleCopyright(const twl::VersionRecord* record) {
  return StringOf(record, "ModuleCopyright");
}
const char* Twl_Tb_Lv_GetProductName(const twl::VersionRecord* record) { return StringOf(record, "ProductName"); }
const char* Twl_Tb_Lv_GetProductVersion(const twl::VersionRecord* record) {
  return StringOf(record, "ProductVersion");
}

}  // extern "C"
