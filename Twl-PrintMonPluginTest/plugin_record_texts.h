// What the plug-in test tool shows of the three records that the print
// monitor's plug-in keeps as printer data (common/pmp_records.h): the job
// record, the printer information and the printer status, each as the texts
// of its value fields by control id. `now` is the machine's tick at the
// showing; a record's age is (now - stamp) / 1000 whole seconds.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/pmp_records.h"

namespace twl::pmpt {

enum FieldId : int {
  kJobRegistryEntry = 1002,
  kJobIdentifier = 1003,
  kJobStatus = 1005,
  kPageCount = 1006,
  kJobAge = 1007,
  kInfoRegistryEntry = 1008,
  kProtocolRevision = 1009,
  kPartNumber = 1010,
  kSerialNumber = 1011,
  kManufacturingDate = 1012,
  kConfigurationCode = 1013,
  kSensorCode = 1014,
  kFirmwarePartNumber = 1015,
  kFirmwareVersion = 1016,
  kFirmwareBuildDate = 1017,
  kInfoAge = 1018,
  kStatusRegistryEntry = 1019,
  kStatusBits = 1020,
  kStatusJobIdentifier = 1021,
  kPrinterState = 1022,
  kPrinterError = 1023,
  kStatusAge = 1024,
  kHeadTemperature = 1025,
  kBoardVoltage = 1026,
  kFeatureCode = 1027,
};

inline constexpr std::string_view kInvalidText = "<INVALID>";
inline constexpr std::string_view kUndefinedText = "<UNDEFINED>";

// A record older than this many seconds shows its age but no data.
inline constexpr uint32_t kOldestCurrentAge = 99998;

// Each takes the record as read (nothing: it could not be read, or it is not
// of the version the plug-in writes).
std::map<int, std::string> JobInfoTexts(const std::optional<PmpJobInfo>& record, uint32_t now);
std::map<int, std::string> PrinterInfoTexts(const std::optional<PmpPrinterInfo>& record, uint32_t now);
std::map<int, std::string> PrinterStatusTexts(const std::optional<PmpPrinterStatus>& record, uint32_t now);

}  // namespace twl::pmpt
