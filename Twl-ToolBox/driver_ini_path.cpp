/*
 * Builds the INI path from the data file path by text work alone, without looking at the disk. For
 * example, C:\drv\model_x64.dll and C:\drv\model.dll both give C:\drv\model.dat.
 */
#include "Twl-ToolBox/driver_ini_path.h"

namespace twl::tb {
namespace {

// The 64-bit driver data file carries this ending; both builds share one INI file.
constexpr std::string_view kSixtyFourBitEnding = "_x64";
constexpr std::string_view kIniExtension = ".dat";

}  // namespace

std::optional<std::string> DriverIniPathOf(std::string_view path) {
  if (path.empty()) return std::nullopt;

  std::string_view drive;
  if (path.size() >= 2 && path[1] == ':') {
    drive = path.substr(0, 2);
    path.remove_prefix(2);
  }
  const size_t last_separator = path.find_last_of("\\/");
  const std::string_view folder = last_separator == std::string_view::npos ? std::string_view{} : path.substr(0, last_separator + 1);
  std::string_view base = path.substr(folder.size());
  // The dot is sought in the base name only, so one in a folder name cuts nothing off.
  if (const size_t dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(0, dot);
  // The size test keeps a base that is just the ending from becoming empty.
  if (base.size() > kSixtyFourBitEnding.size() && base.ends_with(kSixtyFourBitEnding)) {
    base.remove_suffix(kSixtyFourBitEnding.size());
  }

  std::string ini;
  ini.reserve(drive.size() + folder.size() + base.size() + kIniExtension.size());
  ini.append(drive).append(folder).append(base).append(kIniExtension);
  return ini;
}

}  // namespace twl::tb
