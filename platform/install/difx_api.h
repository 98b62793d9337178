// The driver-install framework's library as programs load it at run time: a
// shared library (shipped as "difxapi.x64.dll") that exports three plain C
// functions, which a program resolves by name. The work is done by the
// driver store (platform/install/driver_store.h); this is its door for
// programs that link nothing of the platform's install facility.
//
// Texts are single-byte (code page 1252). The log callback is one per
// process; it is called synchronously, on the thread of the install or
// uninstall call, for each event of that call. The functions are safe from any
// thread; a callback set while another thread installs takes effect from
// that call's next event on.
#pragma once

#include <cstdint>

extern "C" {

// Kinds of the framework's log events.
enum DifxLogEvent : uint32_t {
  kDifxLogSuccess = 0,
  kDifxLogInfo = 1,
  kDifxLogWarning = 2,
  kDifxLogError = 3,
};

// Called with each event: its kind, an error number (0 for none), its text
// (never null, valid during the call) and the context given with the callback.
typedef void (*DifxLogCallback)(DifxLogEvent event, uint32_t error, const char* text, void* context);

// Who installs a package: an application id (a GUID in registry form) under
// which the package is counted as used by that application, and names for
// people. Null texts count as empty.
struct DifxInstallerInfo {
  const char* application_id;
  const char* display_name;
  const char* product_name;
  const char* manufacturer;
};

// Installs the driver package of the INF file (a fully qualified path).
// Returns 0 or an error number (platform/install/driver_store.h,
// InstallDriverPackage). `installer` may be null; `need_reboot` (may be null)
// is set to 1 when the install completes only after the next start, else 0.
typedef uint32_t (*DriverPackageInstallFunction)(const char* inf_path, uint32_t flags,
                                                 const DifxInstallerInfo* installer, int32_t* need_reboot);

// Uninstalls the driver package of the INF file, as UninstallDriverPackage.
typedef uint32_t (*DriverPackageUninstallFunction)(const char* inf_path, uint32_t flags,
                                                   const DifxInstallerInfo* installer, int32_t* need_reboot);

// Sets the process's log callback and its context; a null callback logs
// nothing.
typedef void (*DifxSetLogCallbackFunction)(DifxLogCallback callback, void* context);

// The exported names.
inline constexpr const char* kDriverPackageInstallName = "DriverPackageInstallA";
inline constexpr const char* kDriverPackageUninstallName = "DriverPackageUninstallA";
inline constexpr const char* kDifxSetLogCallbackName = "DIFXAPISetLogCallbackA";

}  // extern "C"
