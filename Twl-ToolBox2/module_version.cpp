/*
 * Copies the version texts of a module file out of a tool-box version record, which is opened,
 * read and released within the one call.
 */
#include "Twl-ToolBox2/module_version.h"

#include "Twl-ToolBox/twl_tb_lv.h"

namespace twl::tb2 {

std::optional<ModuleVersionTexts> ReadModuleVersionTexts(const std::string& path) {
  if (path.empty()) return std::nullopt;
  twl::VersionRecord* record = Twl_Tb_Lv_Init(path.c_str());
  if (record == nullptr) return std::nullopt;
  // Keeps a missing text (null) apart from an empty one and copies the characters, so the result
  // does not depend on the record.
  auto text = [](const char* value) -> std::optional<std::string> {
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  ModuleVersionTexts v;
  // Release, version and letters become empty when missing, as they are joined into a line without
  // a test.
  v.release = text(Twl_Tb_Lv_GetModuleRelease(record)).value_or("");
  v.version = text(Twl_Tb_Lv_GetModuleVersion(record)).value_or("");
  v.beta = Twl_Tb_Lv_IsModuleBeta(record) != 0;
  v.beta_letters = text(Twl_Tb_Lv_GetModuleBeta(record)).value_or("");
  v.module_name = text(Twl_Tb_Lv_GetModuleName(record));
  v.module_date = text(Twl_Tb_Lv_GetModuleDate(record));
  v.module_author = text(Twl_Tb_Lv_GetModuleAuthor(record));
  v.module_copyright = text(Twl_Tb_Lv_GetModuleCopyright(record));
  v.product_name = text(Twl_Tb_Lv_GetProductName(record));
  v.product_version = text(Twl_Tb_Lv_GetProductVersion(record));
  Twl_Tb_Lv_Exit(record);
  return v;
}

}  // namespace twl::tb2
