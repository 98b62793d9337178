#include "Twl-ToolBox/caller_path.h"

#include "platform/core/last_error.h"
#include "platform/core/windows_path.h"

namespace twl::tb {

std::optional<std::filesystem::path> CallerPathToFile(std::string_view path) {
  if (!path.empty() && path.front() == '/') {
    // A Linux path with a NUL inside would name another file than it says.
    if (path.find('\0') != std::string_view::npos) {
      platform::SetLastError(platform::kErrorInvalidName);
      return std::nullopt;
    }
    return std::filesystem::path(path);
  }
  return platform::WindowsPathToMachinePath(path);
}

}  // namespace twl::tb
