// Test fixture: a fresh, empty machine root in a temporary folder for the
// lifetime of the object. It points TWL_MACHINE_ROOT at the folder (child
// processes started meanwhile inherit it), creates the root's folders, and
// on destruction restores the previous variable and removes the folder.
// Not thread-safe: make it before starting threads that read the environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::testing {

class ScopedMachineRoot {
 public:
  ScopedMachineRoot();
  ~ScopedMachineRoot();
  ScopedMachineRoot(const ScopedMachineRoot&) = delete;
  ScopedMachineRoot& operator=(const ScopedMachineRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

}  // namespace platform::testing
