// Tool-box version records (`Lv`): a module's release, version, beta letters
// and the texts of its version block, read from the module file without
// loading it. Programs show "R" + release + "-V" + version (+ beta letters for
// a beta) in their titles and banners; 8.2.4.0 gives "R8-V2.04".
//
// Every function may be called from any thread; a record may be read from
// several threads at once but is freed by one. Texts are code page 1252.
#pragma once

#include <cstdint>

#include "common/export.h"

// Defined in common/version_record.h; callers only hold it.
namespace twl {
struct VersionRecord;
}

extern "C" {

// The version record of the module file at `path` (Windows form, or an
// absolute Linux path). Null for a null path, a file that cannot be read or
// carries no version block, a FileVersion that is absent or does not parse,
// or no memory. Free with Twl_Tb_Lv_Exit.
TWL_EXPORT twl::VersionRecord* Twl_Tb_Lv_Init(const char* path);

// Frees the record and everything it holds; null is ignored.
TWL_EXPORT void Twl_Tb_Lv_Exit(twl::VersionRecord* record);

// The release text (first part of the file version, "8"), the version text
// (second and third part, "2.04") and the beta letters ("b" for a fourth part
// 2; the digits, "0", when not a beta). Null for a null record. The texts
// belong to the record.
TWL_EXPORT const char* Twl_Tb_Lv_GetModuleRelease(const twl::VersionRecord* record);
TWL_EXPORT const char* Twl_Tb_Lv_GetModuleVersion(const twl::VersionRecord* record);
TWL_EXPORT const char* Twl_Tb_Lv_GetModuleBeta(const twl::VersionRecord* record);

// 1 when the fourth part of the file version is not 0; 0 otherwise and for a
// null record.
TWL_EXPORT uint32_t Twl_Tb_Lv_IsModuleBeta(const twl::VersionRecord* record);

// The text of the key of the same name (ModuleName, ModuleDate, ModuleAuthor,
// ModuleCopyright, ProductName, ProductVersion) in the module's string table;
// null when the key is absent or the record is null. The texts belong to the
// record.
TWL_EXPORT const char* Twl_Tb_Lv_GetModuleName(const twl::VersionRecord* record);
TWL_EXPORT const char* Twl_Tb_Lv_GetModuleDate(const twl::VersionRecord* record);
TWL_EXPORT const char* Twl_Tb_Lv_GetModuleAuthor(const twl::VersionRecord* record);
TWL_EXPORT const char* Twl_Tb_Lv_GetModuleCopyright(const twl::VersionRecord* record);
TWL_EXPORT const char* Twl_Tb_Lv_GetProductName(const twl::VersionRecord* record);
TWL_EXPORT const char* Twl_Tb_Lv_GetProductVersion(const twl::VersionRecord* record);

}  // extern "C"
