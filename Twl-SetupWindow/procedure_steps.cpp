/*
 * Carries out the logged steps from which the setup procedures are built: installing packages
 * through the framework, removing driver files and INF copies, and stopping or starting the
 * spooler. A step logs what it is about to do, acts, and logs a failure as a red row, after which
 * the caller can go on. The INF clean-up can also report the models it met, and the reinstall
 * procedure then installs the packages of just those.
 */
#include "Twl-SetupWindow/procedure_steps.h"

#include <fstream>

#include "platform/core/guid.h"
#include "platform/core/last_error.h"
#include "platform/core/windows_path.h"
#include "platform/install/file_operations.h"
#include "platform/install/pnp_utility.h"
#include "platform/install/process.h"
#include "platform/install/system_info.h"

namespace twl::setup {
namespace fs = std::filesystem;
namespace pi = platform::install;

namespace {

constexpr const char* kPackageDisplayName = "Trevalo Driver Package";
constexpr const char* kManufacturerName = "QUARNHOLT";
// The utility deletes one package from the store; far more than it ever needs.
constexpr uint32_t kPnpUtilityTimeoutMs = 120000;

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool IsSystemVersion6() { return pi::GetSystemVersion().major == 6; }

}  // namespace

// The record holds bare pointers, so the id is made before its c_str() is taken and must not
// change afterwards. Without a GUID the pointer leads to an empty string, not to null.
InstallerInfo::InstallerInfo() {
  if (const auto guid = platform::CreateGuid()) application_id_ = platform::GuidToString(*guid);
  info_.application_id = application_id_.c_str();
  info_.display_name = kPackageDisplayName;
  info_.product_name = kPackageDisplayName;
  info_.manufacturer = kManufacturerName;
}

std::vector<CarriedFolder> PackageFolders(const SetupContext& context) {
  return {{context.program_folder, "."}, {context.program_folder / "Driver", ".\\Driver"}};
}

std::vector<CarriedFolder> CopySourceFolders(const SetupContext& context) {
  return {{context.program_folder / "Data", ".\\Data"},
          {context.program_folder / "Driver" / "Data", ".\\Driver\\Data"}};
}

// All packages of one call share the installer record and thus one application id. A failed
// package does not end the loop, and a model without matching files logs nothing.
void InstallModelPackages(const SetupContext& context, SetupLog& log, Model model, const InstallerInfo& installer,
                          const PackageLoopWords& words) {
  const char* pattern = model == kModelM24 ? "Quarnholt-Trevalo-M24*.inf" : "Quarnholt-Trevalo-M37*.inf";
  for (const CarriedFolder& folder : PackageFolders(context)) {
    for (const std::string& name : pi::FindFiles(folder.path, pattern)) {
      // Quarnholt-Trevalo-M24.x64.inf passes, while Quarnholt-Trevalo-M24.inf fits the pattern but
      // is skipped here without a log row. The test is case-sensitive.
      if (name.find(".x64.") == std::string::npos) continue;
      const std::string package = "DRIVER " + Quoted(folder.LoggedPath(name));
      log.Event(words.before, "", package, RowColour::kBlue);
      // The framework takes the packages from the program's folder, whatever
      // the working directory.
      const std::string path = folder.FilePath(name).string();
      int32_t need_reboot = 0;
      const uint32_t result = context.framework.install(path.c_str(), kInstallFlags, installer.get(), &need_reboot);
      if (result == 0) {
        log.Event(words.installed, "", package, RowColour::kBlue);
      } else {
        log.Event("FAILED", ErrorText(result), package, RowColour::kRed);
      }
    }
  }
}

std::string SearchLine(const SetupLog& log, const DriverFileRow& row) {
  std::string line = "SEARCHING DRIVER FILE \"%";
  line += KeywordText(row.directory);
  line += "%";
  if (log.SearchLineWithBackslash()) line += "\\";
  line += row.file_name;
  line += "\"";
  return line;
}

// True also covers a file that could not go at once: the removal then gives a pending path without
// an error, and the row announces its deletion at the next system start.
bool RemoveInstalledFile(SetupLog& log, const std::string& path, RemovalForm form, bool* need_reboot) {
  log.Event("INFO", "", "REMOVING DRIVER FILE " + Quoted(path), RowColour::kBlue);
  const FileRemoval removal = RemoveDriverFile(path, form, need_reboot);
  if (removal.error != 0) {
    log.Event("FAILED", ErrorText(removal.error), "REMOVING DRIVER FILE " + Quoted(path) + " FAILED", RowColour::kRed);
    return false;
  }
  if (!removal.pending_path.empty()) {
    log.Event("INFO", "", "FILE " + Quoted(removal.pending_path) + " WILL BE DELETED AT NEXT SYSTEM START",
              RowColour::kBlue);
  }
  return true;
}

// Scans the text of each oem*.inf for one driver name after another; a match decides the removal.
// The model flags follow from the driver name that matched, and they are set here but not cleared.
void CleanUpOemInfFiles(SetupLog& log, RemovalForm form, bool* need_reboot, InstalledModels* models) {
  const std::string inf_folder = WindowsFolder() + "\\inf";
  // The Windows form serves the log and the removal; listing and reading need the machine's own
  // path. Without one, each driver name still gets its log row but no file is touched.
  const auto machine_folder = platform::WindowsPathToMachinePath(inf_folder);
  for (const char* name : kModelDriverNames) {
    const std::string_view driver_name = name;
    log.Event("INFO", "", "REMOVING OEM INF FILES FOR DRIVER " + Quoted(driver_name), RowColour::kBlue);
    if (!machine_folder) continue;
    for (const std::string& file : pi::FindFiles(*machine_folder, "oem*.inf")) {
      const std::string path = inf_folder + "\\" + file;
      std::ifstream in(*machine_folder / file, std::ios::binary);
      if (!in) continue;
      bool matches = false;
      std::string line;
      while (std::getline(in, line)) {
        // A name that starts the line does not count.
        if (line.find(driver_name, 1) == std::string::npos) continue;
        matches = true;
        if (models) {
          if (driver_name.find("M24") != std::string_view::npos || driver_name.find("M-24") != std::string_view::npos) {
            models->m24 = true;
          }
          if (driver_name.find("M37") != std::string_view::npos || driver_name.find("M-37") != std::string_view::npos) {
            models->m37 = true;
          }
        }
      }
      // Closed before the removal, which an open stream on the same file could hinder.
      in.close();
      if (!matches) continue;
      if (IsSystemVersion6()) {
        log.Event("INFO", "", "REMOVING OEM FILE " + Quoted(path) + " AND DRIVER STORAGE FILES", RowColour::kBlue);
        // The utility is called directly with its arguments: no command
        // processor reads the file name.
        const auto status = pi::RunProgram(pi::PnpUtilityProgram(), {"-f", "-d", file}, kPnpUtilityTimeoutMs,
                                           pi::ChildOutput::kDiscard);
        // An empty status means that no exit code was obtained, so the last error is logged;
        // otherwise the non-zero exit code itself is logged as the error.
        if (!status || *status != 0) {
          const uint32_t error = status ? static_cast<uint32_t>(*status) : platform::GetLastError();
          log.Event("FAILED", ErrorText(error), "REMOVING OEM INF FILE " + Quoted(path) + " FAILED", RowColour::kRed);
        }
      } else {
        log.Event("INFO", "", "REMOVING OEM FILE " + Quoted(path), RowColour::kBlue);
        FileRemoval removal = RemoveDriverFile(path, form, need_reboot);
        if (removal.error != 0) {
          log.Event("FAILED", ErrorText(removal.error), "REMOVING OEM FILE " + Quoted(path) + " FAILED",
                    RowColour::kRed);
        }
        // Cuts the three letters of the extension and keeps the dot: oem12.inf becomes oem12.pnf.
        // This removal is tried even when that of the INF failed.
        const std::string precompiled = path.substr(0, path.size() - 3) + "pnf";
        log.Event("INFO", "", "REMOVING PNF FILE " + Quoted(precompiled), RowColour::kBlue);
        removal = RemoveDriverFile(precompiled, form, need_reboot);
        if (removal.error != 0) {
          log.Event("FAILED", ErrorText(removal.error), "REMOVING OEM PNF FILE " + Quoted(precompiled) + " FAILED",
                    RowColour::kRed);
        }
      }
    }
  }
}

// The context's spooler must not be null. A failure is only logged, so the caller carries on with
// a spooler that may still be running.
void StopSpoolerLogged(const SetupContext& context, SetupLog& log) {
  log.Event("INFO", "", "STOPPING SPOOLER", RowColour::kBlue);
  if (context.spooler->StopSpooler() != 0) {
    log.Event("ERROR", ErrorText(platform::GetLastError()), "COULD NOT STOP SPOOLER", RowColour::kRed);
  }
}

void StartSpoolerLogged(const SetupContext& context, SetupLog& log) {
  log.Event("INFO", "", "STARTING SPOOLER", RowColour::kBlue);
  if (context.spooler->StartSpooler() != 0) {
    log.Event("ERROR", ErrorText(platform::GetLastError()), "COULD NOT START SPOOLER", RowColour::kRed);
  }
}

// The framework is given the log's callback and context, and the scope keeps a reference to the
// setup context, so both must outlive this object.
FrameworkLogScope::FrameworkLogScope(const SetupContext& context, SetupLog& log) : context_(context) {
  context_.framework.set_log_callback(log.FrameworkCallback(), log.FrameworkContext());
}

FrameworkLogScope::~FrameworkLogScope() { context_.framework.set_log_callback(nullptr, nullptr); }

}  // namespace twl::setup
