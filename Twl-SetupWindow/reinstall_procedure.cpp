// The reinstall (update) procedure: with the spooler stopped, every installed
// file of the package is replaced by the copy the program carries and the
// system's INF copies of the installed models go; then those models'
// packages are installed again.
#include "Twl-SetupWindow/package_certificate.h"
#include "Twl-SetupWindow/procedure_steps.h"
#include "Twl-SetupWindow/procedures.h"

namespace twl::setup {
namespace fs = std::filesystem;

namespace {

// Replaces the installed files of the table by the carried copies.
void ReplaceInstalledFiles(const SetupContext& context, SetupLog& log, bool* need_reboot) {
  const std::vector<CarriedFolder> sources = CopySourceFolders(context);
  for (const DriverFileRow& row : kDriverFileTable) {
    log.Event("INFO", "", SearchLine(log, row), RowColour::kBlue);
    for (const std::string& folder : KeywordFolders(row.directory)) {
      const std::string path = folder + "\\" + row.file_name;
      if (!InstalledFileExists(path)) continue;
      RemoveInstalledFile(log, path, RemovalForm::kTemporaryName, need_reboot);
      // Both folders are tried: the copy of the later one is the one that stays.
      for (const CarriedFolder& source_folder : sources) {
        const fs::path source = source_folder.FilePath(row.file_name);
        std::error_code error;
        if (!fs::is_regular_file(source, error)) continue;
        const std::string logged = source_folder.LoggedPath(row.file_name);
        log.Event("INFO", "", "COPYING DRIVER FILE \"" + logged + "\"", RowColour::kBlue);
        if (const uint32_t result = CopyDriverFile(source.string(), path)) {
          log.Event("FAILED", ErrorText(result), "COPYING DRIVER FILE \"" + logged + "\" FAILED", RowColour::kRed);
        }
      }
    }
  }
}

}  // namespace

void ReinstallDriverPackages(const SetupContext& context, SetupLog& log) {
  const FrameworkLogScope framework_log(context, log);
  log.Event("START", "", "TREVALO DRIVER PACKAGE REINSTALLATION", RowColour::kGreen);
  log.ResetErrorCount();
  InstalledModels models;
  bool need_reboot = false;
  AddPackageCertificate();

  StopSpoolerLogged(context, log);
  ReplaceInstalledFiles(context, log, &need_reboot);
  CleanUpOemInfFiles(log, RemovalForm::kTemporaryName, &need_reboot, &models);
  StartSpoolerLogged(context, log);

  const InstallerInfo installer;
  if (models.m24) InstallModelPackages(context, log, kModelM24, installer, {"REINSTALLING", "REINSTALLED"});
  if (models.m37) InstallModelPackages(context, log, kModelM37, installer, {"REINSTALLING", "REINSTALLED"});
  if (log.error_count() != 0) {
    log.Event("ERROR", "", std::to_string(log.error_count()) + " ERRORS DURING TREVALO DRIVER PACKAGE REINSTALLATION",
              RowColour::kRed);
  }
  log.Event("DONE", "", "TREVALO DRIVER PACKAGE REINSTALLATION", RowColour::kGreen);
}

}  // namespace twl::setup
