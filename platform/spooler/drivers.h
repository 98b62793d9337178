// Printer drivers and language monitors: what the machine has installed, as
// the system's spooler offers it. A driver names its files (the driver
// library, the model driver data, the configuration library, ...) and the
// language monitor that runs its printers' jobs; the files lie in the
// printer-driver directory, the monitor's module in the system folder.
//
// Drivers live where the system keeps them,
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Environments\Windows x64\Drivers\Version-3\<driver>,
// language monitors under HKLM\SYSTEM\CurrentControlSet\Control\Print\Monitors\<name>
// (value "Driver": the module's file name in the system folder).
//
// Paths handed out are Windows-form paths under the machine root
// ("C:\Windows\System32\spool\drivers\x64\3\Twl_M37_x64.gpd";
// platform/core/windows_path.h turns them into Linux paths). Information is
// read in two steps as in platform/spooler/printers.h; lists of texts
// (dependent files, previous names) are NUL-separated and end with an empty
// text.
//
// Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/spooler/printer_handle.h"

namespace platform::spooler {

// The one environment of this machine; a null or empty environment means it.
inline constexpr const char* kEnvironmentX64 = "Windows x64";
inline constexpr uint32_t kDriverVersion3 = 3;

struct DriverInfo1 {
  const char* name;
};

struct DriverInfo2 {
  uint32_t version;  // kDriverVersion3
  const char* name;
  const char* environment;
  const char* driver_path;  // the driver library
  const char* data_file;    // the model driver data (platform/spooler/model_data.h)
  const char* config_file;  // the configuration (user-interface) library
};

struct DriverInfo3 {
  uint32_t version;
  const char* name;
  const char* environment;
  const char* driver_path;
  const char* data_file;
  const char* config_file;
  const char* help_file;
  const char* dependent_files;  // list of file names
  const char* monitor_name;     // the language monitor, empty for none
  const char* default_datatype;
};

struct DriverInfo6 {
  uint32_t version;
  const char* name;
  const char* environment;
  const char* driver_path;
  const char* data_file;
  const char* config_file;
  const char* help_file;
  const char* dependent_files;
  const char* monitor_name;
  const char* default_datatype;
  const char* previous_names;  // list of names
  uint64_t driver_date;        // seconds since 1970-01-01 UTC, 0 when unknown
  uint64_t driver_version;     // four 16-bit parts, most significant first
  const char* manufacturer;
  const char* oem_url;
  const char* hardware_id;
  const char* provider;
};

// Installs a driver from information of level 2, 3 or 6 (`info` points to
// that structure), replacing one of the same name. The driver, data and
// configuration files (and the help and dependent files when named) must
// already lie in the printer-driver directory; a path is reduced to its file
// name. A monitor name must name an installed language monitor.
// Administrators only. False with the last error: kErrorAccessDenied,
// kErrorInvalidLevel, kErrorInvalidEnvironment, kErrorInvalidParameter (no
// name, no driver or data file), kErrorFileNotFound for a file that is not in
// the directory, kErrorUnknownPrintMonitor.
bool AddPrinterDriver(const char* server, uint32_t level, const void* info);

// The driver's vendor setup, "<module file>,<entry>": the module in the
// printer-driver directory whose entry the printer installation runs once for
// each new printer of the driver (platform/install/printer_setup.h). Setting
// it is for administrators (kErrorAccessDenied) and needs the driver
// (kErrorUnknownPrinterDriver); an empty text means none. Re-adding the
// driver forgets it. Reading gives empty for none or an unknown driver.
bool SetPrinterDriverVendorSetup(const char* driver_name, std::string_view setup);
std::string PrinterDriverVendorSetup(const char* driver_name);

// Removes the driver's registration (its files stay). Administrators only.
// False with kErrorAccessDenied, kErrorInvalidEnvironment,
// kErrorUnknownPrinterDriver, or kErrorPrinterDriverInUse while a printer
// uses it.
bool DeletePrinterDriver(const char* server, const char* environment, const char* name);

// The driver information of the printer's driver, of level 1, 2, 3 or 6.
// False with kErrorInvalidHandle, kErrorInvalidPrinterName,
// kErrorInvalidEnvironment, kErrorUnknownPrinterDriver (the printer's driver
// is not installed), kErrorInvalidLevel, or kErrorInsufficientBuffer with
// `needed`.
bool GetPrinterDriver(PrinterHandle printer, const char* environment, uint32_t level, uint8_t* buffer, uint32_t size,
                      uint32_t* needed);

// The printer-driver directory of the environment (level 1), as a
// Windows-form path without the version folder: files of version-3 drivers
// lie in its subfolder "3". Two-step size query as above (`size` counts the
// terminating NUL).
bool GetPrinterDriverDirectory(const char* server, const char* environment, uint32_t level, char* buffer,
                               uint32_t size, uint32_t* needed);

// Registers a language monitor whose module, a file in the system folder,
// exports InitializePrintMonitor (platform/spooler/monitor_interface.h).
// `module_file` is a plain file name. Administrators only. False with
// kErrorAccessDenied, kErrorInvalidEnvironment, kErrorInvalidParameter (no
// name, or a module name with a path), kErrorFileNotFound (no such module),
// kErrorPrintMonitorAlreadyInstalled.
bool AddMonitor(const char* server, const char* environment, const char* name, const char* module_file);

// Removes a language monitor's registration. Administrators only. False with
// kErrorAccessDenied, kErrorUnknownPrintMonitor, or kErrorPrintMonitorInUse
// while an installed driver names it.
bool DeleteMonitor(const char* server, const char* environment, const char* name);

// The Linux path of a registered language monitor's module. Nothing, with
// kErrorUnknownPrintMonitor, for an unknown monitor, or kErrorInvalidData for
// a registration whose module name is not a plain file name.
std::optional<std::filesystem::path> MonitorModulePath(std::string_view name);

}  // namespace platform::spooler
