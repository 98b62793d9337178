/*
 * Checks that the root follows the environment variables in their order of precedence and that the
 * folders lie at their expected places below it.
 */
#include "platform/core/machine_root.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/testing/scoped_machine_root.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

TEST(MachineRoot, FollowsTheEnvironmentAndCreatesEveryFolder) {
  testing::ScopedMachineRoot root;
  EXPECT_EQ(MachineRoot(), root.path());
  // The test makes no folder itself; it relies on ScopedMachineRoot having created them under the
  // temporary root.
  for (MachineFolder f : {MachineFolder::kSystem32, MachineFolder::kSysWow64, MachineFolder::kPrinterDrivers,
                          MachineFolder::kInf, MachineFolder::kSpool, MachineFolder::kPipes,
                          MachineFolder::kEvents, MachineFolder::kLocks, MachineFolder::kProfileLocks,
                          MachineFolder::kConfig}) {
    EXPECT_TRUE(fs::is_directory(MachineFolderPath(f))) << MachineFolderPath(f);
  }
  EXPECT_EQ(MachineFolderPath(MachineFolder::kPrinterDrivers),
            root.path() / "Windows/System32/spool/drivers/x64/3");
}

TEST(MachineRoot, DefaultsToTheStateHome) {
  testing::ScopedMachineRoot root;  // restores the variable afterwards
  // This variable takes precedence over XDG_STATE_HOME and would hide it if left set.
  unsetenv("TWL_MACHINE_ROOT");
  setenv("XDG_STATE_HOME", "/somewhere/state", 1);
  // The folder need not exist, since MachineRoot only builds a path.
  EXPECT_EQ(MachineRoot(), fs::path("/somewhere/state/trevalo"));
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace platform
