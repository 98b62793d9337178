// Test fixture: a copy of a build-tree program that another user can start.
// The build may lie where other users cannot go (a checkout under a home
// folder of mode 700, or in a `mktemp -d` folder), so a test that runs a
// program as another user runs this copy: the program and the build's shared
// libraries it loads, in a fresh folder of /tmp that every user may enter.
// The copy finds its libraries through LD_LIBRARY_PATH set to `libraries()`
// (which comes before the program's own run path). Removed with the object.
// Not thread-safe.
#pragma once

#include <filesystem>

namespace platform::testing {

class ProgramCopy {
 public:
  // Copies `program` with the libraries it loads from below `build_folder`;
  // `ok()` tells whether every file was copied.
  ProgramCopy(const std::filesystem::path& program, const std::filesystem::path& build_folder);
  ~ProgramCopy();
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  bool ok() const { return ok_; }
  const std::filesystem::path& program() const { return program_; }
  const std::filesystem::path& libraries() const { return libraries_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path program_;
  std::filesystem::path libraries_;
  bool ok_ = false;
};

}  // namespace platform::testing
