// Steps that several procedures share: the installer record, the loop over
// one model's packages, the driver file table's removal (and copies), and the
// clean-up of the system's INF copies. Internal to the setup program; used on
// the procedure's thread.
#pragma once

#include <string>

#include "Twl-SetupWindow/driver_files.h"
#include "Twl-SetupWindow/procedures.h"
#include "platform/install/difx_api.h"

namespace twl::setup {

// The installer record handed to the framework, with a new application id
// (empty when no id could be made). The texts live in the record.
class InstallerInfo {
 public:
  InstallerInfo();
  InstallerInfo(const InstallerInfo&) = delete;
  InstallerInfo& operator=(const InstallerInfo&) = delete;

  const DifxInstallerInfo* get() const { return &info_; }
  const std::string& application_id() const { return application_id_; }

 private:
  std::string application_id_;
  DifxInstallerInfo info_{};
};

// The words of one kind of package loop.
struct PackageLoopWords {
  const char* before;     // "INSTALLING", "REINSTALLING"
  const char* installed;  // "INSTALLED", "REINSTALLED"
};

// Installs every package of the model found in the program's folder and its
// "Driver" subfolder whose name carries ".x64.".
void InstallModelPackages(const SetupContext& context, SetupLog& log, Model model, const InstallerInfo& installer,
                          const PackageLoopWords& words);

// A folder of the files the program carries, and how the log names it: in
// the Windows form relative to the program's folder (".", ".\Driver", ...),
// so that a line shows the file rather than where the program lies.
struct CarriedFolder {
  std::filesystem::path path;
  const char* logged;

  std::filesystem::path FilePath(const std::string& name) const { return path / name; }
  std::string LoggedPath(const std::string& name) const { return std::string(logged) + "\\" + name; }
};

// Where a model's packages are searched, in order: "." and ".\Driver".
std::vector<CarriedFolder> PackageFolders(const SetupContext& context);
// Where the replacement copies of installed files are taken from, in order:
// ".\Data" and ".\Driver\Data".
std::vector<CarriedFolder> CopySourceFolders(const SetupContext& context);

// "SEARCHING DRIVER FILE "%SYSDIR%Twl_Tb.dll"" (with a backslash after the
// second percent sign in the dialogs' form).
std::string SearchLine(const SetupLog& log, const DriverFileRow& row);

// Logs and removes one installed file; false when the removal failed.
bool RemoveInstalledFile(SetupLog& log, const std::string& path, RemovalForm form, bool* need_reboot);

// Which models the INF clean-up found installed.
struct InstalledModels {
  bool m24 = false;
  bool m37 = false;
};

// Removes the system's INF copies (Windows\inf\oem*.inf) of the model
// drivers: through the plug-and-play utility with their store packages on
// systems of version 6, as plain files on older ones. `models` (may be null)
// records which models matched.
void CleanUpOemInfFiles(SetupLog& log, RemovalForm form, bool* need_reboot, InstalledModels* models);

// Logs the stop of the spooler and stops it; logs a failure.
void StopSpoolerLogged(const SetupContext& context, SetupLog& log);
// Logs the start of the spooler and starts it; logs a failure.
void StartSpoolerLogged(const SetupContext& context, SetupLog& log);

// Registers the log's callback with the framework for the procedure's run,
// and takes it away again at the end of the scope.
class FrameworkLogScope {
 public:
  FrameworkLogScope(const SetupContext& context, SetupLog& log);
  ~FrameworkLogScope();
  FrameworkLogScope(const FrameworkLogScope&) = delete;
  FrameworkLogScope& operator=(const FrameworkLogScope&) = delete;

 private:
  const SetupContext& context_;
};

}  // namespace twl::setup
