#include "Twl-PrintMon/plugin_library.h"

#include <dlfcn.h>

namespace twl::pm {

bool PluginLibrary::Load(const std::filesystem::path& path) {
  Unload();
  // An absolute path never makes the loader search; a bare name would.
  if (!path.is_absolute()) return false;
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return module_ != nullptr;
}

void* PluginLibrary::Resolve(const char* name) const {
  if (module_ == nullptr) return nullptr;
  return dlsym(module_, name);
}

void PluginLibrary::Unload() {
  if (module_ != nullptr) dlclose(module_);
  module_ = nullptr;
}

std::optional<std::filesystem::path> OwnModuleFolder() {
  Dl_info info{};
  static const int anchor = 0;
  if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return std::nullopt;
  // The path the module was loaded by, not where a link may lead: the plug-in
  // is the one installed beside the monitor's own file.
  std::error_code error;
  const std::filesystem::path module = std::filesystem::absolute(info.dli_fname, error);
  if (error) return std::nullopt;
  return module.parent_path();
}

}  // namespace twl::pm
