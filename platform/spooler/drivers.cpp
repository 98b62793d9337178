/*
 * Keeps printer drivers and language monitors registered as registry keys and reports them back.
 * DriverRecord is the form in between: AddPrinterDriver turns the caller's structure into a
 * record, checks it and stores it, while GetPrinterDriver loads the record of a printer's driver
 * and lays it out in the caller's buffer. This code keeps no state in memory, so each call works
 * from the registry and the file system. Order matters across calls: a monitor must be registered
 * before a driver that names it, and can be removed only after such drivers are gone, just as a
 * driver can be removed only once no printer uses it.
 */
#include "platform/spooler/drivers.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/core/windows_path.h"
#include "platform/spooler/detail/handle_table.h"
#include "platform/spooler/detail/info_block.h"
#include "platform/spooler/detail/printer_records.h"
#include "platform/spooler/detail/registry_layout.h"
#include "platform/spooler/errors.h"

namespace platform::spooler {

using detail::DriverRecord;
using detail::Fail;
using registry::Access;
using registry::Hive;
using registry::Key;

namespace detail {

// A driver counts as installed only when its key holds the driver library as a text value.
// StoreDriver writes that value last, so a key left half written is reported here as an unknown
// driver instead of giving a partial record.
std::optional<DriverRecord> LoadDriverRecord(std::string_view name) {
  if (!IsValidObjectName(name)) {
    SetLastError(kErrorUnknownPrinterDriver);
    return std::nullopt;
  }
  const Key key = Key::Open(Hive::kLocalMachine, JoinKey(kDriversPath, name));
  const KeyValues values(key);
  const registry::Value* driver_path = values.Find(kDriverPath);
  if (!driver_path || !registry::StringOf(*driver_path)) {
    SetLastError(kErrorUnknownPrinterDriver);
    return std::nullopt;
  }
  DriverRecord record;
  record.name = std::string(name);
  // A key without a version value is read as a version-3 driver.
  record.version = ReadDword(values, kDriverVersion, kDriverVersion3);
  record.driver_path = ReadString(values, kDriverPath);
  record.data_file = ReadString(values, kDriverDataFile);
  record.config_file = ReadString(values, kDriverConfigFile);
  record.help_file = ReadString(values, kDriverHelpFile);
  record.dependent_files = ReadMultiString(values, kDriverDependentFiles);
  record.monitor = ReadString(values, kDriverMonitor);
  record.datatype = ReadString(values, kDriverDatatype);
  record.previous_names = ReadMultiString(values, kDriverPreviousNames);
  record.driver_date = ReadQword(values, kDriverDate);
  record.driver_version = ReadQword(values, kDriverPackageVersion);
  record.manufacturer = ReadString(values, kDriverManufacturer);
  record.oem_url = ReadString(values, kDriverOemUrl);
  record.hardware_id = ReadString(values, kDriverHardwareId);
  record.provider = ReadString(values, kDriverProvider);
  return record;
}

// Lists the subkeys as they stand, without testing that each is a complete driver. DeleteMonitor
// therefore loads the record behind each name and passes over those that do not load.
std::optional<std::vector<std::string>> DriverNames() { return SubkeyNames(kDriversPath); }

namespace {

// A plain file name: no folder, drive or parent reference can ride along.
bool IsPlainFileName(std::string_view name) {
  // A string_view can carry a NUL inside, and a C call would end the name there, so the file
  // opened could differ from the name checked. The colon rules out drive forms: "a.dll" passes,
  // while "C:a.dll", "3\a.dll" and ".." do not.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Joins folder and name as plain text, so the folder must end with a separator. The name is
// checked first, which keeps the result directly inside that folder.
std::optional<std::filesystem::path> ExistingFile(std::string_view folder, std::string_view file_name) {
  if (!IsPlainFileName(file_name)) {
    SetLastError(kErrorFileNotFound);
    return std::nullopt;
  }
  std::optional<std::filesystem::path> path = WindowsPathToMachinePath(std::string(folder) + std::string(file_name));
  std::error_code error;
  // Passing an error_code keeps the test from throwing. A path that does not convert, a file
  // system error, a missing file and a directory all end as kErrorFileNotFound.
  if (!path || !std::filesystem::is_regular_file(*path, error)) {
    SetLastError(kErrorFileNotFound);
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::optional<std::filesystem::path> DriverFilePath(std::string_view file_name) {
  return ExistingFile(kDriverFilesFolder, file_name);
}

// Goes from driver name to record to data file to parsed data. A failing step returns at once,
// which leaves the last error that step set for the caller; a record with an empty data file stops
// at the file step with kErrorFileNotFound.
std::optional<ModelData> LoadDriverModelData(std::string_view driver) {
  const std::optional<DriverRecord> record = LoadDriverRecord(driver);
  if (!record) return std::nullopt;
  const std::optional<std::filesystem::path> file = DriverFilePath(record->data_file);
  if (!file) return std::nullopt;
  return LoadModelData(*file);
}

std::optional<std::filesystem::path> SystemFilePath(std::string_view file_name) {
  return ExistingFile(kSystemFolder, file_name);
}

}  // namespace detail

namespace {

// What AddPrinterDriver takes, whatever the level.
struct DriverInput {
  const DriverInfo2* level2 = nullptr;
  const DriverInfo3* level3 = nullptr;
  const DriverInfo6* level6 = nullptr;
};

// Building a std::string from a null pointer is undefined, so an omitted text becomes an empty
// one, which the later checks treat as not given.
std::string Text(const char* text) { return text ? text : ""; }

// The file name of a path the caller may give in Windows form.
std::string FileNameOf(const char* path) {
  const WindowsPathParts parts = SplitWindowsPath(Text(path));
  return parts.name + parts.extension;
}

// Steps over each text and its NUL until it meets an empty text: "a.dll", NUL, "b.dll", NUL, NUL
// gives two entries. The caller must supply that closing empty text, since nothing else bounds the
// walk; a null list gives no entries.
std::vector<std::string> ListOf(const char* list) {
  std::vector<std::string> texts;
  if (!list) return texts;
  for (const char* text = list; *text; text += std::strlen(text) + 1) texts.emplace_back(text);
  return texts;
}

// On failure the last error is already kErrorFileNotFound from the lookup, so CheckDriverFiles can
// return false without setting one.
bool RequireDriverFile(const std::string& file_name) { return detail::DriverFilePath(file_name).has_value(); }

// Only a valid name is joined into the registry path. The callers here set
// kErrorUnknownPrintMonitor themselves when this gives false.
bool MonitorExists(std::string_view name) {
  return detail::IsValidObjectName(name) &&
         Key::Open(Hive::kLocalMachine, detail::JoinKey(detail::kMonitorsPath, name));
}

// An empty name stays empty; with the folder put in front, a file the driver does not have would
// be reported as the bare directory path.
std::string DriverFileWindowsPath(const std::string& file_name) {
  return file_name.empty() ? std::string() : std::string(detail::kDriverFilesFolder) + file_name;
}

// Zero marks a level that is not offered. GetPrinterDriver relies on this to refuse the level
// before PutDriver runs.
size_t DriverStructSize(uint32_t level) {
  switch (level) {
    case 1: return sizeof(DriverInfo1);
    case 2: return sizeof(DriverInfo2);
    case 3: return sizeof(DriverInfo3);
    case 6: return sizeof(DriverInfo6);
    default: return 0;
  }
}

// The structures of level 2, 3 and 6 are unrelated types that share member names, hence the
// template. The record holds bare file names, and the folder is added only here, on the way out.
template <typename Info>
void PutCommon(detail::InfoBlock& block, const DriverRecord& d, Info& info) {
  info.version = d.version;
  info.name = block.String(d.name);
  info.environment = block.String(kEnvironmentX64);
  info.driver_path = block.String(DriverFileWindowsPath(d.driver_path));
  info.data_file = block.String(DriverFileWindowsPath(d.data_file));
  info.config_file = block.String(DriverFileWindowsPath(d.config_file));
}

template <typename Info>
void PutLevel3Part(detail::InfoBlock& block, const DriverRecord& d, Info& info) {
  info.help_file = block.String(DriverFileWindowsPath(d.help_file));
  std::vector<std::string> dependent;
  for (const std::string& file : d.dependent_files) dependent.push_back(DriverFileWindowsPath(file));
  // The list is text, so it needs no more than byte alignment in the block.
  info.dependent_files = reinterpret_cast<const char*>(block.Bytes(detail::MultiStringBytes(dependent), 1));
  info.monitor_name = block.String(d.monitor);
  info.default_datatype = block.String(d.datatype);
}

// In each case the texts go into the block first, because the structure copied to offset 0 must
// already hold the pointers to them. The default case builds level 6 and depends on the caller
// having refused unknown levels.
void PutDriver(detail::InfoBlock& block, uint32_t level, const DriverRecord& d) {
  switch (level) {
    case 1: {
      DriverInfo1 info{block.String(d.name)};
      block.Put(0, info);
      break;
    }
    case 2: {
      DriverInfo2 info{};
      PutCommon(block, d, info);
      block.Put(0, info);
      break;
    }
    case 3: {
      DriverInfo3 info{};
      PutCommon(block, d, info);
      PutLevel3Part(block, d, info);
      block.Put(0, info);
      break;
    }
    default: {
      DriverInfo6 info{};
      PutCommon(block, d, info);
      PutLevel3Part(block, d, info);
      info.previous_names = reinterpret_cast<const char*>(block.Bytes(detail::MultiStringBytes(d.previous_names), 1));
      info.driver_date = d.driver_date;
      info.driver_version = d.driver_version;
      info.manufacturer = block.String(d.manufacturer);
      info.oem_url = block.String(d.oem_url);
      info.hardware_id = block.String(d.hardware_id);
      info.provider = block.String(d.provider);
      block.Put(0, info);
      break;
    }
  }
}

// Gathers the record to store from information of level 2, 3 or 6.
std::optional<DriverRecord> RecordFromInput(uint32_t level, const void* info) {
  DriverRecord d;
  const auto common = [&d](const auto& in) {
    d.name = Text(in.name);
    // The stored version is fixed to 3; the version the caller put in the structure is not read.
    d.version = kDriverVersion3;
    d.driver_path = FileNameOf(in.driver_path);
    d.data_file = FileNameOf(in.data_file);
    d.config_file = FileNameOf(in.config_file);
    // An environment that is not this machine's makes the whole conversion fail. No error is set
    // beside this test, so the last error is left to IsOwnEnvironment.
    return detail::IsOwnEnvironment(in.environment);
  };
  const auto level3 = [&d](const auto& in) {
    d.help_file = FileNameOf(in.help_file);
    for (const std::string& file : ListOf(in.dependent_files)) d.dependent_files.push_back(FileNameOf(file.c_str()));
    d.monitor = Text(in.monitor_name);
    d.datatype = Text(in.default_datatype);
  };
  // Members a lower level does not carry keep their defaults. Replacing a level 3 driver with
  // level 2 information therefore also drops its help file, dependent files, monitor and datatype.
  bool ok = false;
  switch (level) {
    case 2: ok = common(*static_cast<const DriverInfo2*>(info)); break;
    case 3: {
      const auto& in = *static_cast<const DriverInfo3*>(info);
      ok = common(in);
      level3(in);
      break;
    }
    case 6: {
      const auto& in = *static_cast<const DriverInfo6*>(info);
      ok = common(in);
      level3(in);
      d.previous_names = ListOf(in.previous_names);
      d.driver_date = in.driver_date;
      d.driver_version = in.driver_version;
      d.manufacturer = Text(in.manufacturer);
      d.oem_url = Text(in.oem_url);
      d.hardware_id = Text(in.hardware_id);
      d.provider = Text(in.provider);
      break;
    }
    default: SetLastError(kErrorInvalidLevel); return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return d;
}

// The driver library and the data file are required, while the configuration file, help file and
// monitor are checked only when named. A dependent file has no such exception: an entry reduced to
// an empty name fails with kErrorFileNotFound.
bool CheckDriverFiles(const DriverRecord& d) {
  if (!detail::IsValidObjectName(d.name) || d.driver_path.empty() || d.data_file.empty()) {
    return Fail(kErrorInvalidParameter);
  }
  std::vector<std::string> files{d.driver_path, d.data_file};
  if (!d.config_file.empty()) files.push_back(d.config_file);
  if (!d.help_file.empty()) files.push_back(d.help_file);
  files.insert(files.end(), d.dependent_files.begin(), d.dependent_files.end());
  for (const std::string& file : files) {
    if (!RequireDriverFile(file)) return false;
  }
  if (!d.monitor.empty() && !MonitorExists(d.monitor)) return Fail(kErrorUnknownPrintMonitor);
  return true;
}

// The chain stops at the first write that fails, so the driver library is then never written and
// LoadDriverRecord does not see a driver. The key must have been emptied beforehand, or an old
// library value would defeat this.
bool StoreDriver(const Key& key, const DriverRecord& d) {
  // The driver library goes last: with it the key counts as an installed driver.
  return key.SetDword(detail::kDriverVersion, d.version) && key.SetString(detail::kDriverDataFile, d.data_file) &&
         key.SetString(detail::kDriverConfigFile, d.config_file) &&
         key.SetString(detail::kDriverHelpFile, d.help_file) &&
         key.SetMultiString(detail::kDriverDependentFiles, d.dependent_files) &&
         key.SetString(detail::kDriverMonitor, d.monitor) && key.SetString(detail::kDriverDatatype, d.datatype) &&
         key.SetMultiString(detail::kDriverPreviousNames, d.previous_names) &&
         detail::WriteQword(key, detail::kDriverDate, d.driver_date) &&
         detail::WriteQword(key, detail::kDriverPackageVersion, d.driver_version) &&
         key.SetString(detail::kDriverManufacturer, d.manufacturer) &&
         key.SetString(detail::kDriverOemUrl, d.oem_url) && key.SetString(detail::kDriverHardwareId, d.hardware_id) &&
         key.SetString(detail::kDriverProvider, d.provider) && key.SetString(detail::kDriverPath, d.driver_path);
}

// The driver's vendor setup, beside the values the system's tables name.
constexpr std::string_view kDriverVendorSetup = "VendorSetup";

}  // namespace

// All checks on the input come before the key is created or emptied, so a refused call leaves an
// already installed driver of that name as it was.
bool AddPrinterDriver(const char* server, uint32_t level, const void* info) {
  if (!detail::IsLocalServer(server)) return false;
  if (!detail::CallerIsAdministrator()) return Fail(kErrorAccessDenied);
  if (!info) return Fail(kErrorInvalidParameter);
  const std::optional<DriverRecord> record = RecordFromInput(level, info);
  if (!record || !CheckDriverFiles(*record)) return false;
  const Key key = Key::Create(Hive::kLocalMachine, detail::JoinKey(detail::kDriversPath, record->name));
  if (!key) return false;
  // A replaced driver keeps none of its old values.
  return key.DeleteTree("") && StoreDriver(key, *record);
}

bool SetPrinterDriverVendorSetup(const char* driver_name, std::string_view setup) {
  if (!detail::CallerIsAdministrator()) return Fail(kErrorAccessDenied);
  if (!driver_name) return Fail(kErrorInvalidParameter);
  // Opens the key and does not create it, so setting a vendor setup cannot bring an uninstalled
  // driver's key into being.
  const Key key = Key::Open(Hive::kLocalMachine, detail::JoinKey(detail::kDriversPath, driver_name), Access::kAll);
  if (!key) return Fail(kErrorUnknownPrinterDriver);
  return key.SetString(kDriverVendorSetup, setup);
}

// The vendor setup is not part of DriverRecord, so it is read straight from the key and does not
// appear in what GetPrinterDriver reports.
std::string PrinterDriverVendorSetup(const char* driver_name) {
  if (!driver_name) return {};
  const Key key = Key::Open(Hive::kLocalMachine, detail::JoinKey(detail::kDriversPath, driver_name));
  return key ? detail::ReadString(key, kDriverVendorSetup) : std::string();
}

bool DeletePrinterDriver(const char* server, const char* environment, const char* name) {
  if (!detail::IsLocalServer(server) || !detail::IsOwnEnvironment(environment)) return false;
  if (!detail::CallerIsAdministrator()) return Fail(kErrorAccessDenied);
  const std::string driver = Text(name);
  if (!detail::LoadDriverRecord(driver)) return false;
  const std::optional<std::vector<std::string>> printers = detail::PrinterNames();
  // Without the list of printers it is unknown whether the driver is in use, so the deletion stops
  // here.
  if (!printers) return false;
  for (const std::string& printer : *printers) {
    const std::optional<detail::PrinterRecord> record = detail::LoadPrinterRecord(printer);
    // Names are compared without regard to case, so a printer that spells the driver differently
    // still blocks the deletion. A printer whose record does not load is passed over.
    if (record && EqualsIgnoreCase(record->driver, driver)) return Fail(kErrorPrinterDriverInUse);
  }
  const Key drivers = Key::Open(Hive::kLocalMachine, detail::kDriversPath, Access::kAll);
  return drivers && drivers.DeleteTree(driver);
}

bool GetPrinterDriver(PrinterHandle printer, const char* environment, uint32_t level, uint8_t* buffer, uint32_t size,
                      uint32_t* needed) {
  const auto handle = detail::LookUpPrinterHandle(printer);
  if (!handle) return false;
  if (!detail::IsOwnEnvironment(environment)) return false;
  // Must come before the block is built, because PutDriver would fill a level 6 structure for a
  // level it does not know.
  if (DriverStructSize(level) == 0) return Fail(kErrorInvalidLevel);
  const std::optional<detail::PrinterRecord> record = detail::LoadPrinterRecord(handle->printer);
  if (!record) return false;
  const std::optional<DriverRecord> driver = detail::LoadDriverRecord(record->driver);
  if (!driver) return false;
  return detail::BuildInfoBlock(buffer, size, needed, DriverStructSize(level),
                                [&](detail::InfoBlock& block) { PutDriver(block, level, *driver); });
}

bool GetPrinterDriverDirectory(const char* server, const char* environment, uint32_t level, char* buffer, uint32_t size,
                               uint32_t* needed) {
  if (!detail::IsLocalServer(server) || !detail::IsOwnEnvironment(environment)) return false;
  if (level != 1) return Fail(kErrorInvalidLevel);
  const std::string_view directory = detail::kDriverDirectory;
  const auto total = static_cast<uint32_t>(directory.size() + 1);
  // Set before the buffer is looked at, so a first call with a null buffer fails with
  // kErrorInsufficientBuffer but still learns the size. A directory of 30 characters reports 31,
  // and a buffer of 30 is refused.
  if (needed) *needed = total;
  if (!buffer || size < total) return Fail(kErrorInsufficientBuffer);
  std::memcpy(buffer, directory.data(), directory.size());
  // The directory is a string_view and its size leaves out any terminator, so the NUL is added by
  // hand.
  buffer[directory.size()] = '\0';
  return true;
}

bool AddMonitor(const char* server, const char* environment, const char* name, const char* module_file) {
  if (!detail::IsLocalServer(server) || !detail::IsOwnEnvironment(environment)) return false;
  if (!detail::CallerIsAdministrator()) return Fail(kErrorAccessDenied);
  const std::string monitor = Text(name);
  const std::string module = Text(module_file);
  // Checking the module name here reports a name with a path as kErrorInvalidParameter;
  // SystemFilePath would report the same name as a missing file.
  if (!detail::IsValidObjectName(monitor) || !detail::IsPlainFileName(module)) return Fail(kErrorInvalidParameter);
  if (!detail::SystemFilePath(module)) return false;
  bool created = false;
  const Key key =
      Key::Create(Hive::kLocalMachine, detail::JoinKey(detail::kMonitorsPath, monitor), Access::kAll, &created);
  if (!key) return false;
  // Create also opens a key that already exists, and `created` tells the two apart. Returning here
  // keeps the existing monitor's module value unchanged.
  if (!created) return Fail(kErrorPrintMonitorAlreadyInstalled);
  return key.SetString(detail::kMonitorDriver, module);
}

bool DeleteMonitor(const char* server, const char* environment, const char* name) {
  if (!detail::IsLocalServer(server) || !detail::IsOwnEnvironment(environment)) return false;
  if (!detail::CallerIsAdministrator()) return Fail(kErrorAccessDenied);
  const std::string monitor = Text(name);
  if (!MonitorExists(monitor)) return Fail(kErrorUnknownPrintMonitor);
  const std::optional<std::vector<std::string>> drivers = detail::DriverNames();
  if (!drivers) return false;
  for (const std::string& driver : *drivers) {
    const std::optional<DriverRecord> record = detail::LoadDriverRecord(driver);
    // Drivers refer to a monitor by name only, so each installed driver's record has to be
    // compared, ignoring case. Removing a monitor still in use would leave a driver naming one
    // that MonitorModulePath can no longer find.
    if (record && EqualsIgnoreCase(record->monitor, monitor)) return Fail(kErrorPrintMonitorInUse);
  }
  const Key monitors = Key::Open(Hive::kLocalMachine, detail::kMonitorsPath, Access::kAll);
  return monitors && monitors.DeleteTree(monitor);
}

std::optional<std::filesystem::path> MonitorModulePath(std::string_view name) {
  if (!MonitorExists(name)) {
    SetLastError(kErrorUnknownPrintMonitor);
    return std::nullopt;
  }
  const Key key = Key::Open(Hive::kLocalMachine, detail::JoinKey(detail::kMonitorsPath, name));
  const std::string module = detail::ReadString(key, detail::kMonitorDriver);
  // Tested before the file lookup so that a bad registration gives kErrorInvalidData, while a
  // proper name whose file is gone gives kErrorFileNotFound from SystemFilePath.
  if (!detail::IsPlainFileName(module)) {
    SetLastError(kErrorInvalidData);
    return std::nullopt;
  }
  return detail::SystemFilePath(module);
}

}  // namespace platform::spooler
