/*
 * Turns the three stored plug-in records into texts keyed by display field. Each public function
 * fills in the registry entry and the age first, then picks one of three outcomes for the data
 * fields: invalid when the record is absent, unstamped or too old, undefined when it is current
 * but holds nothing usable, else the decoded values. Nothing is kept between calls; the caller
 * passes the time, which must come from the same millisecond tick count as the stamps.
 */
#include "Twl-PrintMonPluginTest/plugin_record_texts.h"

#include <cstring>
#include <span>

#include "toolkit/answers/answer_texts.h"
#include "common/printer_answer_records.h"
#include "toolkit/record_watch/record_reading.h"
#include "platform/core/format.h"

namespace twl::pmpt {
namespace {

// A record with this stamp has no age and is therefore shown as invalid.
constexpr uint32_t kNoStamp = 0xFFFFFFFF;

// The age in seconds when the record counts and carries a stamp.
std::optional<uint32_t> AgeSeconds(bool counts, uint32_t stamp, uint32_t now) {
  if (!counts || stamp == kNoStamp) return std::nullopt;
  // Unsigned subtraction stays right when the tick count wraps: stamp 0xFFFFFC18 and now 1000 give
  // 2000 ms, so 2 seconds. Part seconds are dropped. A stamp just ahead of now gives an age of
  // about 4294967 seconds.
  return (now - stamp) / 1000;
}

std::string AgeText(std::optional<uint32_t> age) {
  return age ? platform::Format("%u sec", *age) : std::string(kInvalidText);
}

// The limit itself still counts as current; no age does not.
bool IsCurrent(std::optional<uint32_t> age) { return age && *age <= kOldestCurrentAge; }

void SetAll(std::map<int, std::string>& texts, std::span<const int> ids, std::string_view text) {
  for (int id : ids) texts[id] = std::string(text);
}

std::string TextOrUndefined(std::string text) { return text.empty() ? std::string(kUndefinedText) : text; }

// Copies the bytes instead of casting, so the answer type's alignment does not matter. The
// assertion stops the build if the type and the record's data differ in size.
template <typename Answer, size_t N>
Answer AnswerOf(const PmpAnswerRecord<N>& record) {
  static_assert(sizeof(Answer) == N);
  Answer answer;
  std::memcpy(&answer, record.Data, N);
  return answer;
}

}  // namespace

std::map<int, std::string> JobInfoTexts(const std::optional<PmpJobInfo>& record, uint32_t now) {
  static constexpr int kJobData[] = {kJobIdentifier, kJobStatus, kPageCount};
  std::map<int, std::string> texts;
  texts[kJobRegistryEntry] = watch::RegistryEntryText(kPmpJobInfoValueName);
  // The stamp 0 for a missing record is only a filler, since the first argument already rules out
  // an age.
  const std::optional<uint32_t> age = AgeSeconds(record.has_value(), record ? record->Stamp : 0, now);
  texts[kJobAge] = AgeText(age);
  // Must be tested first: an age exists only if the record does, so the branches below may
  // dereference it. A record that is too old still shows its age, with only the data fields
  // invalid.
  if (!IsCurrent(age)) {
    SetAll(texts, kJobData, kInvalidText);
  } else if (record->JobId == -1) {
    SetAll(texts, kJobData, kUndefinedText);
  } else {
    texts[kJobIdentifier] = platform::Format("%d", static_cast<int>(record->JobId));
    texts[kJobStatus] = platform::Format("%d", static_cast<int>(record->Status));
    texts[kPageCount] = platform::Format("%d", static_cast<int>(record->Pages));
  }
  return texts;
}

std::map<int, std::string> PrinterInfoTexts(const std::optional<PmpPrinterInfo>& record, uint32_t now) {
  static constexpr int kData[] = {kProtocolRevision, kPartNumber,         kSerialNumber,   kManufacturingDate,
                                  kConfigurationCode, kSensorCode,       kFeatureCode,    kFirmwarePartNumber,
                                  kFirmwareVersion,  kFirmwareBuildDate};
  std::map<int, std::string> texts;
  texts[kInfoRegistryEntry] = watch::RegistryEntryText(kPmpPrinterInfoValueName);
  const std::optional<uint32_t> age = AgeSeconds(record.has_value(), record ? record->Head.Stamp : 0, now);
  texts[kInfoAge] = AgeText(age);
  if (!IsCurrent(age)) {
    SetAll(texts, kData, kInvalidText);
  } else if ((record->Head.Flags & kPmpAnswerValid) == 0) {
    SetAll(texts, kData, kUndefinedText);
  } else {
    const auto info = AnswerOf<PrinterInfoResponse>(*record);
    texts[kProtocolRevision] = platform::Format("%d", info.protocol_revision);
    // An empty number or date shows as undefined, while the firmware texts below are shown as they
    // are, even when empty.
    texts[kPartNumber] = TextOrUndefined(answers::FieldText(info.part_number));
    texts[kSerialNumber] = TextOrUndefined(answers::FieldText(info.serial_number));
    texts[kManufacturingDate] = TextOrUndefined(answers::FieldText(info.manufacturing_date));
    texts[kConfigurationCode] = answers::Hex32Text(info.configuration_code.value());
    texts[kSensorCode] = answers::Hex32Text(info.sensor_code.value());
    texts[kFeatureCode] = answers::Hex32Text(info.feature_code.value());
    texts[kFirmwarePartNumber] = answers::FieldText(info.firmware_part_number);
    texts[kFirmwareVersion] = answers::FieldText(info.firmware_version);
    texts[kFirmwareBuildDate] = answers::FieldText(info.firmware_build_date);
  }
  return texts;
}

std::map<int, std::string> PrinterStatusTexts(const std::optional<PmpPrinterStatus>& record, uint32_t now) {
  static constexpr int kData[] = {kStatusBits,   kStatusJobIdentifier, kHeadTemperature,
                                  kBoardVoltage, kPrinterState,        kPrinterError};
  std::map<int, std::string> texts;
  texts[kStatusRegistryEntry] = watch::RegistryEntryText(kPmpPrinterStatusValueName);
  const std::optional<uint32_t> age = AgeSeconds(record.has_value(), record ? record->Head.Stamp : 0, now);
  texts[kStatusAge] = AgeText(age);
  if (!IsCurrent(age)) {
    SetAll(texts, kData, kInvalidText);
  } else if ((record->Head.Flags & kPmpAnswerValid) == 0) {
    SetAll(texts, kData, kUndefinedText);
  } else {
    const auto status = AnswerOf<PrinterStatusResponse>(*record);
    texts[kStatusBits] = answers::Hex32Text(status.status_bits.value());
    texts[kStatusJobIdentifier] = platform::Format("%d", status.job_id);
    // The sign is shown for positive values too, so 25 begins with +25.
    texts[kHeadTemperature] = platform::Format("%+d %cC", status.head_temperature.value(), answers::kDegreeSign);
    texts[kBoardVoltage] = answers::TenthsOfVoltText(status.board_voltage.value());
    texts[kPrinterState] = platform::Format("%d", status.printer_state);
    texts[kPrinterError] = platform::Format("%d", status.printer_error.value());
  }
  return texts;
}

}  // namespace twl::pmpt
