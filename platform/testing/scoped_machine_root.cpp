/*
 * Points TWL_MACHINE_ROOT at a new temporary folder and has EnsureMachineRoot fill it; the
 * destructor undoes both.
 */
#include "platform/testing/scoped_machine_root.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/core/machine_root.h"

namespace platform::testing {

ScopedMachineRoot::ScopedMachineRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "twl-root-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary machine root");
  path_ = pattern;
  // Copied before setenv, which may invalidate the pointer getenv returned. A variable that was
  // set but empty is restored as empty, not unset.
  if (const char* old = std::getenv("TWL_MACHINE_ROOT")) previous_ = old;
  setenv("TWL_MACHINE_ROOT", path_.c_str(), 1);
  if (!EnsureMachineRoot()) throw std::runtime_error("cannot populate the temporary machine root");
}

ScopedMachineRoot::~ScopedMachineRoot() {
  if (previous_) {
    setenv("TWL_MACHINE_ROOT", previous_->c_str(), 1);
  } else {
    unsetenv("TWL_MACHINE_ROOT");
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace platform::testing
