// Decoders of the blocks a tool inquires itself: mark test result, sensor
// current adjustment, sensor sampling, memory usage, recording areas and
// recorded ticket. Each turns the data bytes of one block answer (what follows
// the 4-byte answer head) into the block and the value texts of its page.
//
// Contract shared by every decoder: it takes a span of exactly the block's
// length; anything else (an empty span after a failed inquiry, a short or long
// one) decodes as not valid, with the block left empty and every text "N/A".
// A decoder reads nothing outside its span, never divides by zero and never
// fails on a value. Texts are code page 1252 bytes (micro sign 0xB5, degree
// sign 0xB0). Pure functions over values; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/block_answer_records.h"

namespace twl::answers {

// ---- Mark test result (answer 13) --------------------------------------------

struct DecodedMarkTest {
  std::optional<MarkTestBlock> block;
  std::string print_counter;  // "%u"
  std::string print_status;   // "PRINT BUSY", "PRINT COMPLETED" or "UNDEFINED"
  std::string print_length;   // "%0.1lf mm"
  std::string page_counter;
  std::string page_length;
  std::string paper_mark_detected;  // "DETECTED" or "NOT DETECTED"
  // Shown only when a mark was detected, else "N/A".
  std::string paper_mark_offset;  // "%0.1lf mm"
  std::string paper_mark_length;
  std::string sensor_threshold;  // "%0.1lf V" of value * 5 / 256
  std::string lowest_sensor_reading;
  std::string highest_sensor_reading;
  bool valid() const { return block.has_value(); }
};
// Print status by bits: busy wins over completed.
std::string_view MarkTestPrintStatusText(uint16_t print_status);
DecodedMarkTest DecodeMarkTest(std::span<const uint8_t> data);

// ---- Sensor current adjustment (answer 16) -----------------------------------

// The currents the paper entry sensor can be set to ("9.6 mA" .. "26.1 mA"),
// configuration values 1..16, and those of the two exit sensors ("10.0 mA" ..
// "24.0 mA"), values 1..4; also the labels of the sampling values.
extern const std::array<std::string_view, kEntryCurrentCount> kEntryCurrentLabels;
extern const std::array<std::string_view, kExitCurrentCount> kExitCurrentLabels;
// Configuration texts: 0 "DYNAMIC (ONCE)", a table value, 0xFF "DYNAMIC",
// any other value "INVALID".
std::string_view EntryCurrentText(uint8_t configuration);
std::string_view ExitCurrentText(uint8_t configuration);

struct SensorCurrentTexts {
  std::string configuration;
  std::string applied_current;   // "%4.1lf mA"
  std::string measured_voltage;  // "%3.1lf V"
};
struct DecodedSensorInfo {
  std::optional<SensorInfoBlock> block;
  SensorCurrentTexts paper_entry;
  SensorCurrentTexts paper_exit;
  SensorCurrentTexts presenter_exit;
  bool valid() const { return block.has_value(); }
};
DecodedSensorInfo DecodeSensorInfo(std::span<const uint8_t> data);

// ---- Sensor sampling (answer 17) ---------------------------------------------

struct DecodedSensorAdjustment {
  std::optional<SensorAdjustmentBlock> block;
  // "%3.1lf V" each, under the labels of their currents.
  std::array<std::string, kEntryCurrentCount> paper_entry_samples;
  std::array<std::string, kExitCurrentCount> paper_exit_samples;
  std::array<std::string, kExitCurrentCount> presenter_exit_samples;
  bool valid() const { return block.has_value(); }
};
DecodedSensorAdjustment DecodeSensorAdjustment(std::span<const uint8_t> data);

// ---- Memory usage (answer 19) ------------------------------------------------

struct MemoryUsageRow {
  std::string_view label;  // "Heap #1-#4", "Heap #1" .. "Heap #4", "Stack"
  std::string text;        // "TOTAL %7lu | CURRENT %7lu | MAX %7lu (BYTES)"
};
inline constexpr size_t kMemoryUsageRowCount = 6;
struct DecodedMemoryInfo {
  std::optional<MemoryInfoBlock> block;
  std::array<MemoryUsageRow, kMemoryUsageRowCount> rows;
  bool valid() const { return block.has_value(); }
};
DecodedMemoryInfo DecodeMemoryInfo(std::span<const uint8_t> data);

// ---- Recording areas (answer 20) ---------------------------------------------

// Share of an area's write cycles consumed, in percent: writes / (occurrences
// * limit / 100), taken over the full product in double precision; 0 when
// that product is 0.
double WriteCyclesConsumed(uint32_t writes, uint32_t occurrences, uint32_t write_cycle_limit);

struct DecodedRecordingInfo {
  std::optional<RecordingInfoBlock> block;
  std::string recording_capacity;  // "%lu BYTES"
  std::string write_cycle_limit;   // "%lu TIMES"
  // Three lines each: "TOTAL %lu BYTES | RECORD %lu BYTES\n%lu OCCURENCES |
  // %lu WRITES\n%0.2lf%% WRITE CYCLES CONSUMED".
  std::array<std::string, kRecordingAreaCount> areas;
  bool valid() const { return block.has_value(); }
};
DecodedRecordingInfo DecodeRecordingInfo(std::span<const uint8_t> data);

// ---- Recorded ticket (answer 23) ---------------------------------------------

struct DecodedTicketRecord {
  // The block as it came; a slot with ticket number 0 holds no ticket and
  // shows "N/A" everywhere, like a failed inquiry.
  std::optional<TicketRecordBlock> block;
  std::string ticket_number;       // "Ticket Number"
  std::string print_speed;         // "Print Speed": MIN | MAX | AVG in MM/S
  std::string burn_time;           // "Burn Time": MIN | MAX in us
  std::string print_density;       // "Print Density"
  std::string head_temperature;    // "Print Head Temperature"
  std::string board_voltage;       // "Board Voltage "
  std::string dimension;           // "Dimension of Ticket"
  std::string dot_lines;           // "Number of Dot Lines"
  std::string black_dots;          // "Number of Black Dots"
  std::string head_settings;       // "Print Head Settings"
  std::string head_powering_time;  // "Print Head Powering Time"
  std::string duration;            // "Duration of Print"
  std::string paper_entry_sensor;  // "Paper Entry Sensor"
  std::string paper_mark_sensor;   // "Paper Mark Sensor Reading"
  std::string paper_exit_sensor;   // "Paper Exit Sensor Reading"
  std::string ticket_status;       // "Ticket Status at End of Print", one or two lines
  bool valid() const { return block.has_value() && block->ticket_number.value() != 0; }
};
// Texts of the ticket status bits, bit 0 first.
inline constexpr size_t kTicketStatusBitCount = 10;
extern const std::array<std::string_view, kTicketStatusBitCount> kTicketStatusTexts;
DecodedTicketRecord DecodeTicketRecord(std::span<const uint8_t> data);

}  // namespace twl::answers
