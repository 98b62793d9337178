// The driver information page's module release table: for each installed
// module of the package, the release its version block carries, compared
// with the release this package was made with, and which of the page's two
// pictures to show (a mismatch wins over a beta).
//
// Reads the modules' files; safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace twl::ui_plugin {

inline constexpr const char* kExpectedRelease = "R8-V2.04";
inline constexpr const char* kNotAvailableText = "NOT AVAILABLE";

struct ModuleRow {
  int control;
  std::string path;      // Windows-form path of the module
  const char* expected;  // null: not compared
};

// The seven rows in the page's order for the printer: the modules in the
// printer-driver and system folders, and the printer's model driver library
// (its driver data file with the extension "dll").
std::vector<ModuleRow> ModuleTable(const char* printer_name);

// What the page shows as the model library's name: the file name of its path
// (the table's row for kModelLibraryRelease) with " (model)" after it, or
// kModelLibraryUnknownText when the printer has no driver data file.
std::string ModelLibraryLabel(const std::vector<ModuleRow>& table);

struct ModuleRelease {
  std::string text;  // "R8-V2.04", with beta letters and " ERROR" / " BETA"; or kNotAvailableText
  bool available = false;
  bool beta = false;   // a beta build with beta letters
  bool error = false;  // differs from the expected release
};

// The release text of one module file.
ModuleRelease DescribeModule(const std::string& path, const char* expected);

struct ReleaseTable {
  std::vector<ModuleRelease> rows;  // in the order of the table given
  bool show_error_picture = false;
  bool show_beta_picture = false;
};

ReleaseTable DescribeModules(const std::vector<ModuleRow>& table);

}  // namespace twl::ui_plugin
