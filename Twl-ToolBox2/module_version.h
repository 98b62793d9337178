// The version texts of a module as the about box and the dialog-program
// frame show them: release, version, beta letters, module date and the named
// texts of its version block. The file version is parsed the way the tool
// box's version records parse it ("8.2.4.0" gives release "8", version
// "2.04", not a beta).
//
// This is the one place where the second tool box and the frame read version
// blocks; it reads them through the platform's version reader until the tool
// box's version-record functions are there to call instead.
//
// Pure functions of the file; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The texts of the module file at `path`; nothing when the file has no
// usable version block or its file version does not parse.
std::optional<ModuleVersionTexts> ReadModuleVersionTexts(const std::string& path);

// The parts of a file version text (such as "8.2.4.0" or "8, 2, 4, 0"):
// nothing when it does not parse.
std::optional<ModuleVersionTexts> ParseFileVersionText(std::string_view file_version);

}  // namespace twl::tb2
