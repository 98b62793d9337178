// The version texts of a module as the about box and the dialog-program
// frame show them: release, version, beta letters, module date and the named
// texts of its version block, read through the tool box's version records.
// Safe from any thread.
#pragma once

#include <optional>
#include <string>

namespace twl::tb2 {

struct ModuleVersionTexts {
  std::string release;       // "8"
  std::string version;       // "2.04"
  bool beta = false;
  std::string beta_letters;  // the fourth part, its digits turned into letters for a beta
  std::optional<std::string> module_name;
  std::optional<std::string> module_date;
  std::optional<std::string> module_author;
  std::optional<std::string> module_copyright;
  std::optional<std::string> product_name;
  std::optional<std::string> product_version;
};

// The texts of the module file at `path`; nothing when it has no version
// record (no usable version block, or a file version that does not parse).
std::optional<ModuleVersionTexts> ReadModuleVersionTexts(const std::string& path);

}  // namespace twl::tb2
