// Internal to the spooler library: where the spooler keeps its tables in the
// registry, the value names it uses (the system's own, where it has them),
// and small helpers shared by the library's files. Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/registry/registry.h"

namespace platform::spooler::detail {

inline constexpr std::string_view kPrintersPath = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
inline constexpr std::string_view kDriversPath =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
inline constexpr std::string_view kMonitorsPath = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
inline constexpr std::string_view kFormsPath = "SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
inline constexpr std::string_view kJobsPath = "SYSTEM\\CurrentControlSet\\Control\\Print\\Jobs";
// The index of the jobs by printer (platform/spooler/detail/job_rows.h).
inline constexpr std::string_view kQueuesPath = "SYSTEM\\CurrentControlSet\\Control\\Print\\Queues";
// Printers deleted with jobs in their queues, one value each (the number of
// jobs), until the spooler service has said so in its log.
inline constexpr std::string_view kDeletedPrintersPath = "SYSTEM\\CurrentControlSet\\Control\\Print\\Deleted Printers";

// Values of a printer's key.
inline constexpr std::string_view kPrinterName = "Name";
inline constexpr std::string_view kPrinterShareName = "Share Name";
inline constexpr std::string_view kPrinterPort = "Port";
inline constexpr std::string_view kPrinterDriver = "Printer Driver";
inline constexpr std::string_view kPrinterComment = "Description";
inline constexpr std::string_view kPrinterLocation = "Location";
inline constexpr std::string_view kPrinterPrintProcessor = "Print Processor";
inline constexpr std::string_view kPrinterDatatype = "Datatype";
inline constexpr std::string_view kPrinterParameters = "Parameters";
inline constexpr std::string_view kPrinterAttributes = "Attributes";
inline constexpr std::string_view kPrinterPriority = "Priority";
inline constexpr std::string_view kPrinterStatus = "Status";
inline constexpr std::string_view kPrinterDefaultDevMode = "Default DevMode";
// When the printer was added, in microseconds since 1970 (QWORD).
inline constexpr std::string_view kPrinterAdded = "Added";

// Values of a driver's key.
inline constexpr std::string_view kDriverVersion = "Version";
inline constexpr std::string_view kDriverPath = "Driver";
inline constexpr std::string_view kDriverDataFile = "Data File";
inline constexpr std::string_view kDriverConfigFile = "Configuration File";
inline constexpr std::string_view kDriverHelpFile = "Help File";
inline constexpr std::string_view kDriverDependentFiles = "Dependent Files";
inline constexpr std::string_view kDriverMonitor = "Monitor";
inline constexpr std::string_view kDriverDatatype = "Datatype";
inline constexpr std::string_view kDriverPreviousNames = "Previous Names";
inline constexpr std::string_view kDriverDate = "DriverDate";
inline constexpr std::string_view kDriverPackageVersion = "DriverVersion";
inline constexpr std::string_view kDriverManufacturer = "Manufacturer";
inline constexpr std::string_view kDriverOemUrl = "OEM URL";
inline constexpr std::string_view kDriverHardwareId = "HardwareID";
inline constexpr std::string_view kDriverProvider = "Provider";

// Value of a language monitor's key: the module's file name in the system folder.
inline constexpr std::string_view kMonitorDriver = "Driver";

// The Windows-form folders the spooler reports.
inline constexpr std::string_view kDriverDirectory = "C:\\Windows\\System32\\spool\\drivers\\x64";
inline constexpr std::string_view kDriverFilesFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
inline constexpr std::string_view kSystemFolder = "C:\\Windows\\System32\\";

// Sets the last error and returns false (or the given value).
inline bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

std::string JoinKey(std::string_view parent, std::string_view child);

// A name that can stand as one key of the registry and is acceptable as a
// printer name: 1 to kMaxPrinterName bytes, no '\', ',' or control character.
bool IsValidPrinterName(std::string_view name);
// A driver, monitor or similar name that is one key: 1 to 255 bytes, no '\'
// or control character.
bool IsValidObjectName(std::string_view name);

// The key of an existing printer (one with a driver). An empty key with
// kErrorInvalidPrinterName when there is none, or the registry's error.
registry::Key OpenPrinterKey(std::string_view printer, registry::Access access);

// The names of the subkeys of the machine's key at `path`, in the registry's
// order; none when the key is not there. Nothing, with the registry's error,
// when it cannot be read: a damaged registry is no empty one.
std::optional<std::vector<std::string>> SubkeyNames(std::string_view path);

// A key's values read in one go, for a record made of many of them (each
// read of a value on its own is a look at the database). Empty when the key
// cannot be read.
class KeyValues {
 public:
  explicit KeyValues(const registry::Key& key);
  // The value of that name (compared as the registry compares names), or null.
  const registry::Value* Find(std::string_view name) const;

 private:
  std::vector<registry::NamedValue> values_;
};

// The value as a text (kRegSz), empty when missing or of another type.
std::string ReadString(const registry::Key& key, std::string_view name);
uint32_t ReadDword(const registry::Key& key, std::string_view name, uint32_t fallback = 0);
uint64_t ReadQword(const registry::Key& key, std::string_view name);
// A kRegMultiSz value's texts.
std::vector<std::string> ReadMultiString(const registry::Key& key, std::string_view name);
// The same from values read in one go.
std::string ReadString(const KeyValues& values, std::string_view name);
uint32_t ReadDword(const KeyValues& values, std::string_view name, uint32_t fallback = 0);
uint64_t ReadQword(const KeyValues& values, std::string_view name);
std::vector<std::string> ReadMultiString(const KeyValues& values, std::string_view name);
bool WriteQword(const registry::Key& key, std::string_view name, uint64_t number);

// The bytes of a list of texts as the information blocks carry it: each text
// with its NUL, then one more NUL.
std::vector<uint8_t> MultiStringBytes(const std::vector<std::string>& texts);

// Whether the calling process may administer the spooler: an administrator
// of the machine (platform/access) or the owner of the machine root.
bool CallerIsAdministrator();

// Accepts a null or empty server name (this machine) and a null or empty
// environment or "Windows x64"; sets kErrorInvalidName or
// kErrorInvalidEnvironment otherwise.
bool IsLocalServer(const char* server);
bool IsOwnEnvironment(const char* environment);

}  // namespace platform::spooler::detail
