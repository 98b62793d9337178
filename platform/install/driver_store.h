// The machine's driver store and the installation of printer driver packages
// from it: what the system's driver-install framework and its plug-and-play
// utility do for a package described by an INF file (driver_package.h).
//
// Installing a package
//   - stages the INF and its files in the driver store, a folder of their own
//     under Windows/System32/DriverStore/FileRepository;
//   - publishes the INF as Windows/inf/oemN.inf (with a precompiled
//     companion oemN.pnf), the name under which the package is known from
//     then on;
//   - copies the driver files into the printer-driver directory and the
//     system files into the system folder, each replacing an older copy in
//     one step;
//   - registers the language monitor, the printer driver and the forms the
//     package declares with the spooler (platform/spooler).
// It creates no printer: printers are added by whoever sets up a queue.
//
// Uninstalling removes what the install registered and the package from the
// store; deleting a published package (the plug-and-play utility's `-d`)
// takes only the store's copy away and leaves the installed driver alone.
//
// A package is known by the SHA-256 digest of its INF text, so the same INF
// from another folder is the same package. The store keeps one record per
// package in the registry, HKLM\SYSTEM\DriverDatabase\DriverPackages\<name>,
// and the applications that installed it (installer records with an
// application id), so that one application's uninstall leaves a package
// another application still uses.
//
// Every step is reported to the caller's log function, synchronously on the
// calling thread; a failure is reported as exactly one error event. All
// functions are for administrators (platform/access). Calls of several
// processes are serialised by a lock of the machine root. Safe from any
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::install {

// Flags of the install and uninstall calls, as the framework numbers them.
inline constexpr uint32_t kPackageRepair = 0x00000001;  // stage and install again what is installed
inline constexpr uint32_t kPackageSilent = 0x00000002;  // no dialog (there never is one here)
inline constexpr uint32_t kPackageForce = 0x00000004;   // replace another package's driver; remove a driver in use
inline constexpr uint32_t kPackageOnlyIfDevicePresent = 0x00000008;  // install only for a present device
inline constexpr uint32_t kPackageLegacyMode = 0x00000010;           // accept a package with missing files
inline constexpr uint32_t kPackageDeleteFiles = 0x00000020;          // uninstall: delete the installed files too

// The framework's error numbers beyond the system's.
inline constexpr uint32_t kErrorInvalidFlags = 1004;
inline constexpr uint32_t kErrorInstallPlatformUnsupported = 1633;
inline constexpr uint32_t kErrorGeneralSyntax = 0xE0000003;         // the INF breaks the format
inline constexpr uint32_t kErrorNoSuchDeviceInstance = 0xE000020B;  // no device of the package is present
inline constexpr uint32_t kErrorDriverPackageNotInStore = 0xE0000302;

// Kinds of log events, as the framework numbers them.
enum class PackageEvent : uint32_t { kSuccess = 0, kInfo = 1, kWarning = 2, kError = 3 };

// Receives each event: its kind, an error number (0 for none) and its text.
using PackageLog = std::function<void(PackageEvent kind, uint32_t error, const std::string& text)>;

// Who installs or uninstalls a package. The application id names the
// application's reference to the package; empty: none.
struct InstallerRecord {
  std::string application_id;
  std::string display_name;
  std::string product_name;
  std::string manufacturer;
};

// One package of the store.
struct StoredPackage {
  std::string store_name;      // its folder's name in the store
  std::string published_name;  // "oemN.inf"
  std::string inf_name;        // the INF's own file name
  std::string driver_name;
  std::string identity;  // SHA-256 of the INF text, 64 lower-case hex digits
  std::vector<std::string> applications;
};

// Installs the package of the INF at `inf_path`: a Linux path or a
// Windows-form path of the machine root, either fully qualified; its files
// are taken from the INF's folder. Returns 0 or the error number:
// kErrorInvalidFlags (flags other than repair, silent, force, only if device
// present, legacy mode), kErrorInvalidParameter (a relative or empty path),
// kErrorAccessDenied, a file error of reading the INF, kErrorGeneralSyntax,
// kErrorInstallPlatformUnsupported (a package for another processor),
// kErrorNoSuchDeviceInstance (only if device present: no device ever is),
// kErrorFileNotFound (a file of the package is missing and legacy mode is not
// set; the data file always), kErrorPrinterDriverAlreadyInstalled (a driver
// of that name installed from another package, without force), or the error
// of a copy or a registration. `need_reboot` (may be null) tells whether the
// install is complete only after the next start.
uint32_t InstallDriverPackage(std::string_view inf_path, uint32_t flags, const InstallerRecord* installer,
                              bool* need_reboot, const PackageLog& log);

// Uninstalls the package of the INF at `inf_path` (which must still be
// readable: it names the package). Returns 0 or the error number:
// kErrorInvalidFlags (flags other than silent, force, delete files),
// kErrorInvalidParameter, kErrorAccessDenied, the INF's file error,
// kErrorGeneralSyntax, kErrorDriverPackageNotInStore (reported as
// information, not as an error event), kErrorPrinterDriverInUse (a printer
// uses the driver, without force; with force the driver and its files stay
// and the package leaves the store), or the error of a removal. With an
// installer record whose application id is not the package's last user, only
// that application's reference goes. A deleted file that a running process
// still holds is deleted at the next start and sets `need_reboot`.
uint32_t UninstallDriverPackage(std::string_view inf_path, uint32_t flags, const InstallerRecord* installer,
                                bool* need_reboot, const PackageLog& log);

// Deletes the package published under `published_name` ("oem3.inf", either
// case) from the store: its record, its folder and its published INF. The
// installed driver and files stay. Returns 0 or kErrorAccessDenied,
// kErrorInvalidParameter (not a published name), kErrorFileNotFound (no such
// package), kErrorPrinterDriverInUse when the package's driver is installed
// and `force` is not set, or the error of a removal.
uint32_t DeletePublishedDriverPackage(std::string_view published_name, bool force, const PackageLog& log);

// The packages of the store, by store name.
std::vector<StoredPackage> ListDriverStore();

// The store's folder (Linux path); it may not exist yet.
std::filesystem::path DriverStoreFolder();

}  // namespace platform::install
