// What the diagnostic report shows: the seven records of the record inquiry
// and the blocks of the block inquiry, each as the data that follows the
// answer head, and the manufacturing block that only the report reads.
// Plain data; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/block_answer_records.h"
#include "common/little_endian.h"
#include "common/printer_answer_records.h"
#include "common/printer_command_language.h"

namespace twl::dit {

// Answer 21, 131 bytes: the printer's identity and fitting as the factory set
// them. The three words hold bit fields of four bits or more each.
inline constexpr size_t kManufacturingTextWidth = 17;
struct ManufacturingBlock {
  uint8_t not_decoded_0[4];
  char serial_number[kManufacturingTextWidth];
  char manufacturing_date[kManufacturingTextWidth];
  char part_number[kManufacturingTextWidth];
  LeU32 hardware_word;
  LeU32 sensor_word;
  LeU32 service_word;
  uint8_t not_decoded_67[64];
};
static_assert(sizeof(ManufacturingBlock) == pcl::kLengthManufacturing);
static_assert(offsetof(ManufacturingBlock, serial_number) == 4);
static_assert(offsetof(ManufacturingBlock, manufacturing_date) == 21);
static_assert(offsetof(ManufacturingBlock, part_number) == 38);
static_assert(offsetof(ManufacturingBlock, hardware_word) == 55);
static_assert(offsetof(ManufacturingBlock, sensor_word) == 59);
static_assert(offsetof(ManufacturingBlock, service_word) == 63);

inline constexpr size_t kReportTicketCount = 25;
inline constexpr size_t kQzConfigurationLength = pcl::kLengthQzConfiguration;

struct ReportAnswers {
  PrinterStatusResponse status;
  PrinterInfoResponse information;
  PrinterSensorsResponse sensors;
  PrinterFlashResponse flash;
  PresenterStatusResponse presenter;
  PrinterLifeCycleResponse life_cycle;
  PrinterRecordResponse recorded_data;
  MarkTestBlock mark_test;
  SensorAdjustmentBlock sensor_adjustment;
  MemoryInfoBlock memory_info;
  RecordingInfoBlock recording_info;
  SensorInfoBlock sensor_info;
  ManufacturingBlock manufacturing;
  std::array<uint8_t, kQzConfigurationLength> configuration;
  std::array<TicketRecordBlock, kReportTicketCount> tickets;
};

// The bytes of one record of the answers, for an inquiry to fill.
template <typename Record>
std::span<uint8_t> BytesOf(Record& record) {
  static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) == 1);
  return {reinterpret_cast<uint8_t*>(&record), sizeof record};
}

}  // namespace twl::dit
