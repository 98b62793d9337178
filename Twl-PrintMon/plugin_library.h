// The plug-in library as a loaded module: loaded by full path only (never
// through a search path, so no other file of that name can slip in), its
// entry points resolved by name, unloaded on request. Also the folder of the
// monitor's own module, where the plug-in lies.
//
// A PluginLibrary is used by its owner only. Unload must not be called while
// a call into the library may still run.
#pragma once

#include <filesystem>
#include <optional>

namespace twl::pm {

class PluginLibrary {
 public:
  PluginLibrary() = default;
  // Leaves the module loaded: unloading is an explicit decision (Unload).
  ~PluginLibrary() = default;
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Loads the module at `path`, which must be absolute. False when the path
  // is relative, or the file is missing or no loadable module.
  bool Load(const std::filesystem::path& path);

  // The address of an exported function, or null when the module lacks it
  // (or nothing is loaded).
  void* Resolve(const char* name) const;

  bool Loaded() const { return module_ != nullptr; }

  // Unloads the module. Every address resolved from it becomes invalid.
  void Unload();

 private:
  void* module_ = nullptr;
};

// The folder of the module that holds this code (the monitor's library),
// or nullopt when it cannot be told.
std::optional<std::filesystem::path> OwnModuleFolder();

}  // namespace twl::pm
