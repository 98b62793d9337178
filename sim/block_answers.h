// The data of the blocks the printer sends in answer to the block inquiry:
// the result of the last paper-mark test, the sensor current adjustment and
// sampling, the memory usage, the recording areas and the recorded tickets.
// The mark test result and the ticket records are what the printer remembers
// of its own work; the others follow from a snapshot of its state.
// Plain functions of values; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/record_answers.h"

namespace twl::sim {

// What the last paper-mark test left behind; all zero before the first.
struct MarkTestResult {
  uint16_t print_counter = 0;  // tests run
  uint16_t print_status = 0;   // layout::mark_test::kStatus...
  uint32_t print_length = 0;   // 0.1 mm
  uint16_t page_counter = 0;   // forms fed
  uint32_t page_length = 0;    // 0.1 mm
  bool mark_detected = false;
  uint32_t mark_offset = 0;  // 0.1 mm
  uint16_t mark_length = 0;  // 0.1 mm
  uint8_t threshold = 0;     // 5 V / 256
  uint8_t lowest_reading = 0;
  uint8_t highest_reading = 0;
};

// What the printer recorded while printing one ticket (kept or lost).
struct TicketRecord {
  uint32_t number = 0;
  uint16_t speed = 0;  // 0.1 mm/s, the same from start to end
  uint16_t burn_time_minimum = 0;  // us
  uint16_t burn_time_maximum = 0;
  int8_t density = 0;
  int8_t temperature_minimum = 0;
  int8_t temperature_maximum = 0;
  uint16_t voltage_minimum = 0;  // 0.1 V
  uint16_t voltage_maximum = 0;
  uint16_t dot_lines = 0;
  uint16_t empty_dot_lines = 0;
  uint16_t dots_per_line = 0;
  uint32_t black_dots = 0;
  uint32_t powering_time = 0;  // us
  uint32_t ticket_duration = 0;    // ms
  uint32_t printing_duration = 0;  // ms
  uint32_t status = 0;  // layout::ticket_record bits
  bool paper_low = false;
};

std::vector<uint8_t> MarkTestBlock(const MarkTestResult& result);
std::vector<uint8_t> SensorInfoBlock(const PrinterSnapshot& snapshot);
std::vector<uint8_t> SensorAdjustmentBlock(const PrinterSnapshot& snapshot);
std::vector<uint8_t> MemoryInfoBlock(const PrinterSnapshot& snapshot);
std::vector<uint8_t> RecordingInfoBlock(const PrinterSnapshot& snapshot);
// The factory's record of the printer: its identity and what is fitted.
std::vector<uint8_t> ManufacturingBlock(const PrinterSnapshot& snapshot);
// An empty slot (no record) answers with ticket number 0.
std::vector<uint8_t> TicketRecordBlock(const std::optional<TicketRecord>& record);

}  // namespace twl::sim
