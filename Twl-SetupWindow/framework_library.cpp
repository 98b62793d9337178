/*
 * Loads the driver-install framework at run time and hands out an object that owns the module.
 * Load either delivers all three entry points or returns null with the reason in error, so a
 * caller never meets a half-usable library.
 */
#include "Twl-SetupWindow/framework_library.h"

#include <dlfcn.h>

namespace twl::setup {

std::unique_ptr<FrameworkLibrary> FrameworkLibrary::Load(const std::filesystem::path& program_folder,
                                                         const std::string& file_name, LoadError* error) {
  *error = LoadError::kNone;
  // Full paths only: a bare name would let the loader search for it.
  void* module = nullptr;
  // The program's own folder wins over its Data subfolder, which is tried only if the first load
  // fails.
  for (const std::filesystem::path& candidate : {program_folder / file_name, program_folder / "Data" / file_name}) {
    module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) break;
  }
  if (!module) {
    *error = LoadError::kLibrary;
    return nullptr;
  }
  FrameworkEntryPoints entry_points;
  // Each lookup runs only if the one before succeeded, so testing the last pointer below covers
  // all three.
  entry_points.install = reinterpret_cast<DriverPackageInstallFunction>(::dlsym(module, kDriverPackageInstallName));
  entry_points.uninstall =
      entry_points.install
          ? reinterpret_cast<DriverPackageUninstallFunction>(::dlsym(module, kDriverPackageUninstallName))
          : nullptr;
  entry_points.set_log_callback =
      entry_points.uninstall ? reinterpret_cast<DifxSetLogCallbackFunction>(::dlsym(module, kDifxSetLogCallbackName))
                             : nullptr;
  if (!entry_points.set_log_callback) {
    ::dlclose(module);
    *error = LoadError::kInterface;
    return nullptr;
  }
  return std::unique_ptr<FrameworkLibrary>(new FrameworkLibrary(module, entry_points));
}

// Entry points taken from the library must not be called after this.
FrameworkLibrary::~FrameworkLibrary() {
  if (module_) ::dlclose(module_);
}

}  // namespace twl::setup
