// The uninstall procedure: the packages leave the driver store, the printers
// of the model drivers go with their jobs and model forms, then the drivers;
// with the spooler stopped, every installed file, the system's INF copies and
// the registry keys of the monitor, the printers and the drivers go too.
#include <memory>
#include <string>
#include <vector>

#include "Twl-SetupWindow/package_certificate.h"
#include "Twl-SetupWindow/procedure_steps.h"
#include "Twl-SetupWindow/procedures.h"
#include "platform/core/last_error.h"
#include "platform/install/file_operations.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printers.h"

namespace twl::setup {
namespace fs = std::filesystem;
namespace spl = platform::spooler;

namespace {

constexpr const char* kPrintMonitorName = "Quarnholt Trevalo Print Monitor";
// DeleteModelForms matches these at the start of a form name, case included: "M24:Label" goes,
// "m24:Label" and "XM24:Label" stay.
constexpr const char* kModelFormPrefixes[] = {"M24:", "M37:"};
// Caps the jobs that CancelJobs cancels one by one. The purge in RemovePrinters takes what lies
// beyond the cap.
constexpr uint32_t kMaxJobs = 100;

// Tells which name completes a registry path: the print monitor's for kPortMonitor, a model
// driver's for kDriver.
enum class KeyKind { kPortMonitor, kDriver };

struct DriverRegistryKey {
  const char* path;
  KeyKind kind;
};

// Each path ends with a backslash because the key name is appended directly. Every row must lead
// to a key that may go with its whole subtree.
constexpr DriverRegistryKey kDriverRegistryKeyTable[] = {
    {"System\\CurrentControlSet\\Control\\Print\\Monitors\\", KeyKind::kPortMonitor},
    {"System\\CurrentControlSet\\Control\\Print\\Printers\\", KeyKind::kDriver},
    {"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3\\", KeyKind::kDriver},
    {"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\", KeyKind::kDriver},
    {"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows IA64\\Drivers\\Version-3\\", KeyKind::kDriver},
    {"Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\", KeyKind::kDriver},
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Owns copies of both names, because the enumeration buffer they come from ends with
// SelectTrevaloPrinters.
struct PrinterToRemove {
  std::string printer_name;
  std::string driver_name;
};

// Tries every matching package even after one fails. Failures only reach the log, and the caller
// learns of them through its error count.
void UninstallPackagesFromStore(const SetupContext& context, SetupLog& log) {
  for (const CarriedFolder& folder : PackageFolders(context)) {
    for (const std::string& name : platform::install::FindFiles(folder.path, "Quarnholt-Trevalo-*.inf")) {
      // Only names containing ".x64." go on, so of "Quarnholt-Trevalo-A.x64.inf" and
      // "Quarnholt-Trevalo-A.x86.inf" the second is skipped.
      if (name.find(".x64.") == std::string::npos) continue;
      const std::string package = Quoted(folder.LoggedPath(name));
      log.Event("UNINSTALLING", "", "DRIVER " + package, RowColour::kBlue);
      const std::string path = folder.FilePath(name).string();
      int32_t need_reboot = 0;
      const uint32_t result = context.framework.uninstall(path.c_str(), kUninstallFlags, nullptr, &need_reboot);
      if (result == 0) {
        log.Event("SUCCESS", "", "DRIVER " + package + " UNINSTALLED", RowColour::kGreen);
      } else if (result == kErrorDriverPackageNotInStore) {
        // An absent package is already in the wanted state, so running the procedure twice reports
        // no failure here.
        log.Event("SUCCESS", "", "DRIVER " + package + " NOT IN STORE", RowColour::kGreen);
      } else {
        log.Event("FAILED", ErrorText(result), "UNINSTALLING DRIVER " + package, RowColour::kRed);
      }
    }
  }
}

// The local printers whose driver is one of the model drivers, in the order
// of the enumeration.
std::vector<PrinterToRemove> SelectTrevaloPrinters(SetupLog& log) {
  log.Event("INFO", "", "ENUMERATING ALL PRINTERS", RowColour::kBlue);
  std::vector<uint8_t> buffer;
  uint32_t needed = 0;
  uint32_t returned = 0;
  // The first call passes no buffer and only asks for the size. It is expected to fail with
  // kErrorInsufficientBuffer and set `needed`; success means there are no records to return.
  bool enumerated = spl::EnumPrinters(spl::kPrinterEnumLocal, nullptr, 2, nullptr, 0, &needed, &returned);
  if (enumerated) {
    returned = 0;  // nothing to allocate: no printer
  } else if (platform::GetLastError() == platform::kErrorInsufficientBuffer && needed > 0) {
    buffer.resize(needed);
    enumerated = spl::EnumPrinters(spl::kPrinterEnumLocal, nullptr, 2, buffer.data(), needed, &needed, &returned);
  }
  // Reached with the outcome of the last call made, so this also covers printers added between the
  // two calls that made the buffer too small.
  if (!enumerated) {
    log.Event("ERROR", ErrorText(platform::GetLastError()), "COULD NOT ENUMERATE PRINTERS", RowColour::kRed);
    returned = 0;
  }
  log.Event("INFO", "", "DETERMINING TREVALO PRINTERS", RowColour::kBlue);
  std::vector<PrinterToRemove> printers;
  // The records lie at the start of the buffer and their string pointers lead into the same
  // buffer, so it must stay unchanged while they are read.
  const auto* records = reinterpret_cast<const spl::PrinterInfo2*>(buffer.data());
  for (uint32_t i = 0; i < returned; ++i) {
    for (const char* name : kModelDriverNames) {
      // The string_view makes this a comparison of text, not of pointers. It is exact, so a driver
      // name that differs in case is not selected.
      if (std::string_view(records[i].driver_name) == name) {
        printers.push_back({records[i].printer_name, records[i].driver_name});
      }
    }
  }
  return printers;
}

// Best effort: a failed enumeration or cancellation is neither logged nor returned, and the
// removal of the printer goes on.
void CancelJobs(spl::PrinterHandle printer) {
  uint32_t needed = 0;
  uint32_t returned = 0;
  if (spl::EnumJobs(printer, 0, kMaxJobs, 1, nullptr, 0, &needed, &returned) || needed == 0) return;
  std::vector<uint8_t> buffer(needed);
  if (!spl::EnumJobs(printer, 0, kMaxJobs, 1, buffer.data(), needed, &needed, &returned)) return;
  const auto* jobs = reinterpret_cast<const spl::JobInfo1*>(buffer.data());
  // SetJob takes the spooler's job id, which is unrelated to the index in the array.
  for (uint32_t i = 0; i < returned; ++i) spl::SetJob(printer, jobs[i].job_id, 0, nullptr, spl::kJobControlCancel);
}

// Works from a snapshot of the form list, so deleting a form does not shift the entries still to
// be visited. Like CancelJobs, it gives up silently when the list cannot be read.
void DeleteModelForms(spl::PrinterHandle printer) {
  uint32_t needed = 0;
  uint32_t returned = 0;
  if (spl::EnumForms(printer, 1, nullptr, 0, &needed, &returned) || needed == 0) return;
  std::vector<uint8_t> buffer(needed);
  if (!spl::EnumForms(printer, 1, buffer.data(), needed, &needed, &returned)) return;
  const auto* forms = reinterpret_cast<const spl::FormInfo1*>(buffer.data());
  for (uint32_t i = 0; i < returned; ++i) {
    const std::string_view name = forms[i].name;
    for (const std::string_view prefix : kModelFormPrefixes) {
      // substr shortens itself to the name's length, so a name such as "M2" yields "M2", which is
      // unequal to "M24:", and nothing is read past its end.
      if (name.substr(0, prefix.size()) == prefix) {
        spl::DeleteForm(printer, forms[i].name);
        break;
      }
    }
  }
}

// Jobs and forms need the open printer, so they go before it, and the driver goes last because the
// spooler refuses to delete one that a printer still uses.
void RemovePrinters(SetupLog& log, const std::vector<PrinterToRemove>& printers) {
  for (size_t i = 0; i < printers.size(); ++i) {
    const PrinterToRemove& printer = printers[i];
    const std::string name = Quoted(printer.printer_name);
    log.Event("INFO", "", "REMOVING TREVALO PRINTER " + name, RowColour::kBlue);
    spl::ScopedPrinter handle(printer.printer_name.c_str(), spl::PrinterAccess::kFull);
    if (handle) {
      log.Event("INFO", "", "REMOVING ALL JOBS FOR TREVALO PRINTER " + name, RowColour::kBlue);
      CancelJobs(handle.get());
      log.Event("INFO", "", "REMOVING ALL FORMS FOR TREVALO PRINTER " + name, RowColour::kBlue);
      DeleteModelForms(handle.get());
      log.Event("INFO", "", "REMOVING TREVALO PRINTER " + name, RowColour::kBlue);
      // Clears the whole queue, because a printer with jobs left is only marked for deletion and
      // would keep its driver in use.
      spl::SetPrinter(handle.get(), 0, nullptr, spl::kPrinterControlPurge);
      if (spl::DeletePrinter(handle.get())) {
        log.Event("SUCCESS", "", "TREVALO PRINTER " + name + " REMOVED", RowColour::kBlue);
      } else {
        log.Event("ERROR", ErrorText(platform::GetLastError()), "COULD NOT DELETE PRINTER " + name, RowColour::kRed);
      }
      // The spooler keeps a deleted printer until its last handle closes, so the handle must be
      // released before the driver deletion below.
      handle.reset();
    } else {
      log.Event("ERROR", ErrorText(platform::GetLastError()), "COULD NOT OPEN PRINTER " + name, RowColour::kRed);
    }
    // Tried even when the printer could not be opened or deleted. The two nulls mean the local
    // machine and its own environment.
    if (!spl::DeletePrinterDriver(nullptr, nullptr, printer.driver_name.c_str())) {
      // Read at once, before building the description or logging can replace the last error.
      const uint32_t error = platform::GetLastError();
      const std::string description = "COULD NOT DELETE DRIVER " + Quoted(printer.driver_name);
      // While a later printer of the list still uses the driver, its deletion
      // is tried again after that printer.
      bool tried_again = false;
      for (size_t later = i + 1; later < printers.size(); ++later) {
        if (printers[later].driver_name == printer.driver_name) tried_again = true;
      }
      // With printers A and B on one driver, the failure after A is logged as made good later and
      // B's attempt decides. Errors other than "in use" are final, since removing B would not cure
      // them.
      if (tried_again && error == platform::kErrorPrinterDriverInUse) {
        log.EventMadeGoodLater("ERROR", ErrorText(error), description, RowColour::kRed);
      } else {
        log.Event("ERROR", ErrorText(error), description, RowColour::kRed);
      }
    }
  }
}

void RemoveInstalledFiles(SetupLog& log, bool* need_reboot) {
  for (const DriverFileRow& row : kDriverFileTable) {
    log.Event("INFO", "", SearchLine(log, row), RowColour::kBlue);
    // One table row can stand for several folders, and the file is looked for in each of them.
    for (const std::string& folder : KeywordFolders(row.directory)) {
      const std::string path = folder + "\\" + row.file_name;
      if (InstalledFileExists(path)) RemoveInstalledFile(log, path, RemovalForm::kDeleteSuffix, need_reboot);
    }
  }
}

}  // namespace

// Deletes the key with every subkey; 0 when the key cannot be opened, else
// the result of deleting the key itself.
uint32_t DeleteRegistryTree(platform::registry::Hive root, const std::string& path) {
  namespace reg = platform::registry;
  {
    // Lives in an inner block so that this handle is closed before the key itself is deleted
    // below.
    const reg::Key key = reg::Key::Open(root, path, reg::Access::kAll);
    if (!key) return 0;
    std::string subkey;
    // The index stays 0 because each deletion moves the rest up. With A, B and C, counting upwards
    // would delete A, then find C at index 1 and miss B.
    while (key.EnumSubkey(0, &subkey)) {
      // A subkey whose deletion failed still stands at index 0, so going on would take up the same
      // one again.
      if (DeleteRegistryTree(root, path + "\\" + subkey) != 0) break;
    }
  }
  const reg::Key hive = reg::Key::Open(root, "", reg::Access::kAll);
  // Windows deletes a key only when it has no subkeys, so after a break above this fails too and
  // the error climbs through the recursion.
  if (hive && hive.DeleteSubkey(path)) return 0;
  return platform::GetLastError();
}

void UninstallDriverPackages(const SetupContext& context, SetupLog& log) {
  const FrameworkLogScope framework_log(context, log);
  log.Event("START", "", "TREVALO DRIVER PACKAGE UNINSTALLATION", RowColour::kGreen);
  // Starts the count afresh, so that the total reported below covers the package step alone.
  log.ResetErrorCount();
  bool need_reboot = false;

  UninstallPackagesFromStore(context, log);
  if (log.error_count() != 0) {
    log.Event("ERROR", "", std::to_string(log.error_count()) + " ERRORS DURING TREVALO DRIVER PACKAGE UNINSTALLATION",
              RowColour::kRed);
  }
  // Must come while the spooler runs, since printers, jobs, forms and drivers are reached through
  // it. Errors in the package step do not prevent it.
  RemovePrinters(log, SelectTrevaloPrinters(log));

  // A running spooler keeps driver and monitor files loaded and its registry keys in use, so both
  // are removed only after this.
  StopSpoolerLogged(context, log);
  RemoveInstalledFiles(log, &need_reboot);
  CleanUpOemInfFiles(log, RemovalForm::kDeleteSuffix, &need_reboot, nullptr);
  for (const char* driver_name : kModelDriverNames) {
    for (const DriverRegistryKey& row : kDriverRegistryKeyTable) {
      // The monitor row gives the same path for every driver name. After the first pass its key is
      // gone, and DeleteRegistryTree returns 0 for a key it cannot open.
      const std::string path =
          std::string(row.path) + (row.kind == KeyKind::kPortMonitor ? kPrintMonitorName : driver_name);
      DeleteRegistryTree(platform::registry::Hive::kLocalMachine, path);
    }
  }
  // The signer goes with the package it was trusted for.
  RemovePackageCertificate();
  // Comes after the files and keys are dealt with, so that the spooler does not load the removed
  // monitor and drivers again.
  StartSpoolerLogged(context, log);
  log.Event("DONE", "", "TREVALO DRIVER PACKAGE UNINSTALLATION", RowColour::kGreen);
}

}  // namespace twl::setup
