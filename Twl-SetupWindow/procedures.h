// The three procedures of the setup program: install the driver packages of
// one model, reinstall (update) every installed file of the package, and
// remove the package completely. Each writes every step to the log it is
// given and goes on after a failure; nothing is undone. They run on the
// calling thread, which the framework's log callback is called on too.
#pragma once

#include <filesystem>
#include <string>

#include "Twl-SetupWindow/event_log.h"
#include "Twl-SetupWindow/framework_library.h"
#include "Twl-SetupWindow/spooler_control.h"
#include "platform/registry/registry.h"

namespace twl::setup {

// What the procedures work with.
struct SetupContext {
  // The program's own folder: the packages lie in it and in its "Driver"
  // subfolder, the replacement copies in "Data" and "Driver\Data".
  std::filesystem::path program_folder;
  FrameworkEntryPoints framework;
  SpoolerControl* spooler = nullptr;
};

enum Model : int { kModelM24 = 0, kModelM37 = 1 };

// Flags of the framework calls.
inline constexpr uint32_t kInstallFlags = 0x15;    // repair, force, legacy mode
inline constexpr uint32_t kUninstallFlags = 0x24;  // force, delete files
inline constexpr uint32_t kErrorDriverPackageNotInStore = 0xE0000302;

void InstallDriverPackages(const SetupContext& context, SetupLog& log, Model model);
void ReinstallDriverPackages(const SetupContext& context, SetupLog& log);
void UninstallDriverPackages(const SetupContext& context, SetupLog& log);

// Deletes the key at `path` of the hive with all its subkeys. Returns 0 when
// the key cannot be opened (there is nothing to delete), else the result of
// deleting the key itself, which fails when a subkey could not be deleted.
uint32_t DeleteRegistryTree(platform::registry::Hive root, const std::string& path);

}  // namespace twl::setup
