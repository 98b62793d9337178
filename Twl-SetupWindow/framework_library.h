// The driver-install framework as the setup program uses it (`DifxApi`): the
// library loaded at run time from the program's own folder or its "Data"
// subfolder, never from the current directory or a search path, and its
// three entry points resolved by name. The library stays loaded as long as
// the object lives. Used by one thread at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/install/difx_api.h"

namespace twl::setup {

struct FrameworkEntryPoints {
  DriverPackageInstallFunction install = nullptr;
  DriverPackageUninstallFunction uninstall = nullptr;
  DifxSetLogCallbackFunction set_log_callback = nullptr;
};

class FrameworkLibrary {
 public:
  enum class LoadError { kNone, kLibrary, kInterface };

  // Loads `file_name` from `program_folder`, else from its "Data" subfolder,
  // and resolves the three entry points in their order. Null with the
  // reason in `error`: kLibrary when neither file loads, kInterface when an
  // entry point is missing.
  static std::unique_ptr<FrameworkLibrary> Load(const std::filesystem::path& program_folder,
                                                const std::string& file_name, LoadError* error);

  ~FrameworkLibrary();
  FrameworkLibrary(const FrameworkLibrary&) = delete;
  FrameworkLibrary& operator=(const FrameworkLibrary&) = delete;

  const FrameworkEntryPoints& entry_points() const { return entry_points_; }

 private:
  FrameworkLibrary(void* module, FrameworkEntryPoints entry_points) : module_(module), entry_points_(entry_points) {}

  void* module_;
  FrameworkEntryPoints entry_points_;
};

}  // namespace twl::setup
