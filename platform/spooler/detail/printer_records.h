// Internal to the spooler library: a printer's and a driver's registry rows
// as the library's files share them, and where a driver's files and device
// mode come from. Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/model_data.h"

namespace platform::spooler::detail {

struct PrinterRecord {
  std::string name;
  std::string share_name;
  std::string port;
  std::string driver;
  std::string comment;
  std::string location;
  std::string print_processor;
  std::string datatype;
  std::string parameters;
  uint32_t attributes = 0;
  uint32_t priority = 0;
  uint32_t status = 0;
  std::vector<uint8_t> stored_device_mode;  // "Default DevMode", may be empty or invalid
};

// The printer's row. Nothing with kErrorInvalidPrinterName when there is no
// such printer.
std::optional<PrinterRecord> LoadPrinterRecord(std::string_view name);

// The names of all printers, in the registry's order; nothing, with the
// registry's error, when it cannot be read.
std::optional<std::vector<std::string>> PrinterNames();

struct DriverRecord {
  std::string name;
  uint32_t version = 0;
  std::string driver_path;  // file names in the printer-driver directory
  std::string data_file;
  std::string config_file;
  std::string help_file;
  std::vector<std::string> dependent_files;
  std::string monitor;
  std::string datatype;
  std::vector<std::string> previous_names;
  uint64_t driver_date = 0;
  uint64_t driver_version = 0;
  std::string manufacturer;
  std::string oem_url;
  std::string hardware_id;
  std::string provider;
};

// The driver's row. Nothing with kErrorUnknownPrinterDriver when it is not
// installed.
std::optional<DriverRecord> LoadDriverRecord(std::string_view name);
// The names of all drivers; nothing, with the registry's error, when it
// cannot be read.
std::optional<std::vector<std::string>> DriverNames();

// The Linux path of a file of the printer-driver directory (found without
// regard to case). Nothing with kErrorFileNotFound when it is not there.
std::optional<std::filesystem::path> DriverFilePath(std::string_view file_name);

// The model driver data of the driver.
std::optional<ModelData> LoadDriverModelData(std::string_view driver);

// The device mode a printer's documents start from: its stored default
// device mode when that is valid, else its driver's default. Empty (with the
// last error) when neither can be had.
std::vector<uint8_t> EffectiveDeviceMode(const PrinterRecord& printer);

}  // namespace platform::spooler::detail
