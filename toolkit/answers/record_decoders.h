// Decoders of the seven records of the record inquiry: each turns the data
// bytes of one answer (what follows the 4-byte answer head) into the record
// and the value texts of the diagnostic pages, with the labels a page lights.
//
// Contract shared by every decoder: it takes a span of exactly the record's
// length; anything else (an empty span for a record that is absent or too
// old, a short or long one) decodes as not valid, with the record left empty
// and every text set to the record's not-valid placeholder. A decoder reads
// nothing outside its span and never fails on a value: codes outside a table
// show the table's fallback text. Texts are code page 1252 bytes.
// Pure functions over values; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/printer_answer_records.h"

namespace twl::answers {

// A label of a page that is drawn lit (framed, enabled) or unlit (greyed).
struct LitLabel {
  std::string_view text;
  bool lit = false;
};

// ---- Status (answer 2) -------------------------------------------------------

// How a status label follows its bits.
enum class LabelRule {
  kWhileSet,    // lit while the bit is set
  kWhileClear,  // lit while the bit is clear ("PRINTER READY")
  kWhileAnySet  // lit while at least one of the bits is set
};
struct StatusLabel {
  uint32_t mask;
  std::string_view text;
  LabelRule rule;
};
inline constexpr size_t kStatusLabelCount = 23;
// The labels of the status page in the order of their bits.
extern const std::array<StatusLabel, kStatusLabelCount> kStatusLabels;
bool StatusLabelLit(const StatusLabel& label, uint32_t status_bits);

// Printer state text, "UNKNOWN" outside the table.
std::string_view PrinterStateText(uint8_t state);

// Kinds of a printer error, by range of the whole 16-bit value.
inline constexpr size_t kErrorKindCount = 3;
extern const std::array<std::string_view, kErrorKindCount> kErrorKindLabels;
// Phases, by the low byte alone: phase p (1..13) is kErrorPhaseLabels[p - 1].
inline constexpr size_t kErrorPhaseCount = 13;
extern const std::array<std::string_view, kErrorPhaseCount> kErrorPhaseLabels;
// The kind label an error lights (index into kErrorKindLabels), if any.
std::optional<size_t> PrinterErrorKind(uint16_t error);
// The phase label an error lights (index into kErrorPhaseLabels), if any.
std::optional<size_t> PrinterErrorPhase(uint16_t error);

struct DecodedStatus {
  std::optional<PrinterStatusResponse> record;
  std::string status_bits;       // "[%8.8x]"
  std::string state_number;      // "#%2.2d"
  std::string state;             // state text
  std::string error;             // "[%4.4x]"
  std::string job_id;            // "%u"
  std::string head_temperature;  // "+24 °C"
  std::string board_voltage;     // "24.0 V"
  std::array<LitLabel, kStatusLabelCount> status_labels;  // in the order of kStatusLabels
  std::array<LitLabel, kErrorKindCount> error_kinds;
  std::array<LitLabel, kErrorPhaseCount> error_phases;
  bool valid() const { return record.has_value(); }
};
// Not valid: every text "INVALID", every label unlit.
DecodedStatus DecodeStatus(std::span<const uint8_t> data);

// ---- Information (answer 3) --------------------------------------------------

struct DecodedInformation {
  std::optional<PrinterInfoResponse> record;
  std::string protocol_revision;     // "%u"
  std::string part_number;           // "UNDEFINED" when empty
  std::string serial_number;         // "UNDEFINED" when empty
  std::string manufacturing_date;    // "UNDEFINED" when empty
  std::string configuration_code;    // "[%8.8x]"
  std::string sensor_code;           // "[%8.8x]"
  std::string feature_code;          // "[%8.8x]"
  std::string firmware_part_number;  // as it stands, also when empty
  std::string firmware_version;
  std::string firmware_build_date;
  std::string firmware_patch_code;  // "[%8.8x]"
  bool valid() const { return record.has_value(); }
};
// Not valid: every text "INVALID".
DecodedInformation DecodeInformation(std::span<const uint8_t> data);

// ---- Sensors (answer 4) ------------------------------------------------------

// Where the raw reading beside a sensor comes from.
enum class ReadingSource { kAnalogInput, kSwitchBit };
struct SensorSlot {
  std::string_view label;
  uint8_t first_state;  // the sensor's two states and their texts
  std::string_view first_text;
  uint8_t second_state;
  std::string_view second_text;
  ReadingSource source;
  uint8_t index;  // analog input number or switch bit number
};
// The ten sensor descriptors of the record, in record order.
extern const std::array<SensorSlot, kSensorDescriptorCount> kSensorSlots;

// Kind text of a descriptor's high nibble: 0 "N/A", 1 "REFLEX", 2 "TLIGHT",
// 3 "SWITCH", 4..15 "INVALID".
std::string_view SensorKindText(uint8_t descriptor);
// State text of a descriptor's low nibble among the two states of the
// sensor in `slot`: "N/A" while no sensor is fitted (kind 0), "INVALID" for a
// state outside the two.
std::string_view SensorStateText(const SensorSlot& slot, uint8_t descriptor);

// One row of the sensor page: "Value / Status", "Type", "Measure", "Voltage".
struct SensorRow {
  std::string_view label;
  std::string value;
  std::string kind;
  std::string reading;
  std::string voltage;
  bool fitted = false;  // false: the row is greyed
};
struct DecodedSensors {
  std::optional<PrinterSensorsResponse> record;
  // "[" the eight inputs as "%2.2x" with blanks, a middle dot after the fourth, "]".
  std::string analog_inputs;
  SensorRow head_temperature;  // the temperature, kind "N/A", ADC#02
  SensorRow board_voltage;     // this record's board voltage, kind "N/A", ADC#01
  std::array<SensorRow, kSensorDescriptorCount> sensors;  // in the order of kSensorSlots
  bool valid() const { return record.has_value(); }
};
// Not valid: the analog line and the values of the temperature and voltage
// rows "INVALID", the sensors' values "UNDEFINED", every kind, reading and
// voltage "<?>".
DecodedSensors DecodeSensors(std::span<const uint8_t> data);

// ---- Flash memory (answer 5) -------------------------------------------------

inline constexpr uint8_t kFlashAreaCorrect = 1;
// Page names of the six areas, in record order.
extern const std::array<std::string_view, kFlashAreaCount> kFlashAreaNames;
// 1 "CORRECT", 2 "CRC-ERROR", 3 "TYPE-ERROR", 4 "SIZE-ERROR", any other
// value (0, no valid area, among them) "UNDEFINED".
std::string_view FlashAreaStatusText(uint8_t status);

struct FlashAreaRow {
  std::string_view name;
  std::string information;  // while correct: the text ("UNDEFINED" when empty); else "INVALID"
  std::string checksum;     // "[%4.4X]" or "[%4.4X/%4.4X]"; "INVALID" for no valid area
  std::string status;
};
struct DecodedFlash {
  std::optional<PrinterFlashResponse> record;
  std::array<FlashAreaRow, kFlashAreaCount> areas;
  bool valid() const { return record.has_value(); }
};
// Not valid: every information "UNDEFINED", checksum and status "<?>".
DecodedFlash DecodeFlash(std::span<const uint8_t> data);

// ---- Presenter (answer 6) ----------------------------------------------------

inline constexpr size_t kPresenterLabelCount = 10;
// The labels of the presenter status word, bit 0 first.
extern const std::array<std::string_view, kPresenterLabelCount> kPresenterLabels;
// Presenter state text, "UNDEFINED" outside the table.
std::string_view PresenterStateText(uint8_t state);
// 1 "LOOP PRESENTER", any other "UNKNOWN".
std::string_view PresenterTypeText(uint8_t type);
inline constexpr std::string_view kNoPresenterAvailable = "NO PRESENTER AVAILABLE";

struct DecodedPresenter {
  std::optional<PresenterStatusResponse> record;
  bool available = false;    // status bit "presenter available" was set
  std::string type;          // "LOOP PRESENTER"
  std::string status_bits;   // "[%4.4u]", four decimal digits
  std::string state_number;  // "#%2.2d"
  std::string state;
  std::string pages_loaded;  // "%u"
  std::string pages_processed;
  std::string pages_ejected;
  std::string pages_rejected;
  std::array<LitLabel, kPresenterLabelCount> status_labels;
  bool valid() const { return record.has_value(); }
};
// The presenter record means something only while the status record's bit
// "presenter available" is set; pass that bit. Not valid: type, status word
// and state "INVALID", the counts "UNDEFINED". Valid without a presenter:
// type "NO PRESENTER AVAILABLE", every other text "N/A". Labels are unlit
// unless the record is valid and a presenter available.
DecodedPresenter DecodePresenter(std::span<const uint8_t> data, bool presenter_available);

// ---- Life cycle (answer 7) ---------------------------------------------------

struct DecodedLifeCycle {
  std::optional<PrinterLifeCycleResponse> record;
  std::string time_powered;  // years, days, hours, minutes
  std::string distance_stepped;  // "%0.3lf m"
  std::string distance_burned;
  std::string paper_transported;
  std::string system_starts;  // "%u"
  std::string hard_resets;
  std::string paper_cuts;
  std::string paper_loads;
  bool valid() const { return record.has_value(); }
};
// Not valid: every text "UNDEFINED".
DecodedLifeCycle DecodeLifeCycle(std::span<const uint8_t> data);

// ---- Recorded data (answer 15) -----------------------------------------------

struct DecodedRecordedData {
  std::optional<PrinterRecordResponse> record;
  std::string time_powered;
  std::string distance_stepped;
  std::string distance_burned;
  std::string distance_burned_below_0c;
  std::string distance_burned_above_50c;
  std::string distance_burned_above_70c;
  std::string system_starts;
  std::string presenter_jams;
  std::string hard_resets;
  std::string paper_cuts;
  std::string paper_loads;
  std::string paper_jams;
  std::string cutter_jams;
  std::string flash_writes;
  std::string eeprom_writes;
  std::string paper_transported;
  bool valid() const { return record.has_value(); }
};
// Not valid: every text "UNDEFINED".
DecodedRecordedData DecodeRecordedData(std::span<const uint8_t> data);

}  // namespace twl::answers
