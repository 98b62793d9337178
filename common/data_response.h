// The status answers that the print monitor stores for the tools, and the
// named events through which a tool asks for a fresh copy: the value names,
// the stored layout (`DataResponseValue`) and the event names
// (`DataRequestEvent`). The monitor writes the values and waits on the events;
// the tool box reads the values and sets the events, so both take the names
// from here.
//
// Plain data and pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/printer_command_language.h"

namespace twl {

// A stored answer: this stamp (the machine's millisecond tick when the monitor
// stored it, little-endian), then the answer's data bytes without the answer
// head. Stored as a binary value under the printer-data key "TREVALO-DRIVER".
inline constexpr size_t kDataResponseStampSize = 4;

// The value name of each kind is this prefix followed by the kind's suffix.
inline constexpr std::string_view kDataResponsePrefix = "TREVALO-PM-DATA-RESPONSE-";

// The reading functions report "no answer" with this value; a stamp that
// happens to read so is taken as no answer too.
inline constexpr uint32_t kNoDataResponse = 0xFFFFFFFF;

// One kind of stored answer: its value name suffix, the request bit (also its
// bit of the record inquiry), and the answer's id and data length.
struct DataResponseKind {
  std::string_view suffix;
  uint16_t request_bit;
  pcl::AnswerId answer_id;
  uint8_t length;
};

// The seven kinds, in request-bit order. The presenter's suffix is written
// with an underscore: stored values of earlier releases carry that name.
inline constexpr DataResponseKind kDataResponseKinds[] = {
    {"PRINTER-STATUS", pcl::kRecordStatus, pcl::kAnswerStatus, pcl::kLengthStatus},
    {"PRINTER-INFO", pcl::kRecordInformation, pcl::kAnswerInformation, pcl::kLengthInformation},
    {"PRINTER-SENSORS", pcl::kRecordSensors, pcl::kAnswerSensors, pcl::kLengthSensors},
    {"PRINTER-FLASH", pcl::kRecordFlash, pcl::kAnswerFlash, pcl::kLengthFlash},
    {"PRESENTER_STATUS", pcl::kRecordPresenter, pcl::kAnswerPresenter, pcl::kLengthPresenter},
    {"PRINTER-LIFE-CYCLE", pcl::kRecordLifeCycle, pcl::kAnswerLifeCycle, pcl::kLengthLifeCycle},
    {"PRINTER-RECORD", pcl::kRecordRecordedData, pcl::kAnswerRecordedData, pcl::kLengthRecordedData},
};

// The kind of a request bit, or nothing for a bit no kind has.
constexpr std::optional<DataResponseKind> DataResponseKindOfBit(uint16_t bit) {
  for (const DataResponseKind& kind : kDataResponseKinds) {
    if (kind.request_bit == bit) return kind;
  }
  return std::nullopt;
}

// "TREVALO-PM-DATA-RESPONSE-" + the kind's suffix.
inline std::string DataResponseValueName(const DataResponseKind& kind) {
  std::string name(kDataResponsePrefix);
  name.append(kind.suffix);
  return name;
}

// The request event of a printer and request bit: "Global\<printer>_REQUEST-"
// and the bit as four upper-case hex digits ("Global\P1_REQUEST-0001").
inline std::string DataRequestEventName(std::string_view printer_name, uint16_t request_bit) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string name = "Global\\";
  name.append(printer_name);
  name.append("_REQUEST-");
  for (int shift = 12; shift >= 0; shift -= 4) name.push_back(kHexDigits[(request_bit >> shift) & 0xF]);
  return name;
}

}  // namespace twl
