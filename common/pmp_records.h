// The print-monitor plug-in's records in printer data: its settings
// (`PmpSettings`), its record of the current job (`PmpJobInfo`) and its copies
// of the printer's status, information and sensor answers. The plug-in writes
// them; the plug-in test tool and the service tool read them.
//
// Every record is byte-exact: packed, little-endian, the same in 32-bit and
// 64-bit builds. Plain data and constants; safe from any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/printer_command_language.h"

namespace twl {

static_assert(std::endian::native == std::endian::little, "the stored records are little-endian");

inline constexpr std::string_view kPmpSettingsValueName = "TREVALO-PMP-SETTINGS";
inline constexpr std::string_view kPmpJobInfoValueName = "TREVALO-PMP-JOB-INFO";
inline constexpr std::string_view kPmpPrinterStatusValueName = "TREVALO-PMP-PRINTER-STATUS";
inline constexpr std::string_view kPmpPrinterInfoValueName = "TREVALO-PMP-PRINTER-INFO";
inline constexpr std::string_view kPmpPrinterSensorValueName = "TREVALO-PMP-PRINTER-SENSOR";

inline constexpr uint32_t kPmpSettingsSize = 49;
inline constexpr uint8_t kPmpSettingsVersion = 1;
inline constexpr uint32_t kPmpJobInfoSize = 53;
inline constexpr uint8_t kPmpJobInfoVersion = 0;
inline constexpr uint32_t kPmpPrinterStatusSize = 59;
inline constexpr uint8_t kPmpPrinterStatusVersion = 0;
inline constexpr uint32_t kPmpPrinterInfoSize = 154;
inline constexpr uint8_t kPmpPrinterInfoVersion = 1;
inline constexpr uint32_t kPmpPrinterSensorSize = 80;
inline constexpr uint8_t kPmpPrinterSensorVersion = 0;

// Skip flags of `PmpSettings`: queries left out at the document end and at
// the service call.
enum PmpSkipFlag : uint8_t {
  kPmpSkipInfoAtDocumentEnd = 0x01,
  kPmpSkipStatusAtDocumentEnd = 0x02,
  kPmpSkipSensorAtDocumentEnd = 0x04,
  kPmpSkipInfoAtService = 0x08,
  kPmpSkipStatusAtService = 0x10,
  kPmpSkipSensorAtService = 0x20,
};

// Status of the job record.
enum PmpJobStatus : uint32_t {
  kPmpJobNone = 0,
  kPmpJobPrinting = 1,
  kPmpJobEnded = 2,
  kPmpJobCancelled = 3,
};

// Bit 0 of an answer record's flags: the data is a valid answer.
inline constexpr uint8_t kPmpAnswerValid = 0x01;

#pragma pack(push, 1)
struct PmpSettings {
  uint32_t Size;                // kPmpSettingsSize
  uint8_t Version;              // kPmpSettingsVersion
  uint16_t ServiceInterval;     // seconds, 0 = no service calls
  uint16_t CancelTimeout;       // seconds
  uint16_t DelayBeforeInquiry;  // milliseconds
  uint16_t DelayBeforeRead;     // milliseconds
  uint16_t DelayAfterAnswer;    // milliseconds
  uint8_t SkipFlags;            // PmpSkipFlag bits
  uint8_t Zero[33];
};

struct PmpJobInfo {
  uint32_t Size;     // kPmpJobInfoSize
  uint8_t Version;   // kPmpJobInfoVersion
  uint32_t Stamp;    // millisecond tick of the last change
  int32_t JobId;     // -1 = none
  uint32_t Status;   // PmpJobStatus
  uint32_t Pages;    // pages ended so far
  uint8_t Zero[32];
};

// The head every answer record begins with.
struct PmpAnswerHead {
  uint32_t Size;
  uint8_t Version;
  uint32_t Stamp;    // millisecond tick of the last query or attempt
  uint8_t Flags;     // kPmpAnswerValid
  uint8_t Zero[3];
};

// An answer record: the head, the answer's data bytes (without the answer
// header) and 32 zero bytes.
template <size_t DataLength>
struct PmpAnswerRecord {
  PmpAnswerHead Head;
  uint8_t Data[DataLength];
  uint8_t Zero[32];
};
#pragma pack(pop)

using PmpPrinterStatus = PmpAnswerRecord<pcl::kLengthStatus>;
using PmpPrinterInfo = PmpAnswerRecord<pcl::kLengthInformation>;
using PmpPrinterSensor = PmpAnswerRecord<pcl::kLengthSensors>;

static_assert(sizeof(PmpSettings) == kPmpSettingsSize);
static_assert(offsetof(PmpSettings, Version) == 4);
static_assert(offsetof(PmpSettings, ServiceInterval) == 5);
static_assert(offsetof(PmpSettings, CancelTimeout) == 7);
static_assert(offsetof(PmpSettings, DelayBeforeInquiry) == 9);
static_assert(offsetof(PmpSettings, DelayBeforeRead) == 11);
static_assert(offsetof(PmpSettings, DelayAfterAnswer) == 13);
static_assert(offsetof(PmpSettings, SkipFlags) == 15);
static_assert(offsetof(PmpSettings, Zero) == 16);

static_assert(sizeof(PmpJobInfo) == kPmpJobInfoSize);
static_assert(offsetof(PmpJobInfo, Version) == 4);
static_assert(offsetof(PmpJobInfo, Stamp) == 5);
static_assert(offsetof(PmpJobInfo, JobId) == 9);
static_assert(offsetof(PmpJobInfo, Status) == 13);
static_assert(offsetof(PmpJobInfo, Pages) == 17);
static_assert(offsetof(PmpJobInfo, Zero) == 21);

static_assert(sizeof(PmpAnswerHead) == 13);
static_assert(offsetof(PmpAnswerHead, Version) == 4);
static_assert(offsetof(PmpAnswerHead, Stamp) == 5);
static_assert(offsetof(PmpAnswerHead, Flags) == 9);
static_assert(offsetof(PmpAnswerHead, Zero) == 10);

static_assert(sizeof(PmpPrinterStatus) == kPmpPrinterStatusSize);
static_assert(sizeof(PmpPrinterInfo) == kPmpPrinterInfoSize);
static_assert(sizeof(PmpPrinterSensor) == kPmpPrinterSensorSize);
static_assert(offsetof(PmpPrinterStatus, Data) == 13);
static_assert(offsetof(PmpPrinterInfo, Data) == 13);
static_assert(offsetof(PmpPrinterSensor, Data) == 13);

}  // namespace twl
