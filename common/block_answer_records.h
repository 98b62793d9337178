// The data blocks a tool asks the printer for itself with the block inquiry
// (1B F2 0D), the paper-mark test command (1B F2 07) that fills the mark test
// block, and the layouts of the blocks as they follow the answer head: mark
// test result, sensor current adjustment, sensor sampling, memory usage,
// recording areas and recorded ticket. The manufacturing and configuration
// blocks answer the same inquiry; their layouts live with their readers.
// Integers in the blocks are little-endian and unaligned; the numbers in the
// two commands travel most significant byte first. Plain data; safe from any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "common/little_endian.h"
#include "common/printer_command_language.h"

namespace twl {

// Block inquiry: 1B F2 0D n, a 32-bit block mask (most significant byte
// first), then up to four argument bytes; n counts the mask and the arguments.
inline constexpr size_t kBlockInquiryHeadBytes = 4;
inline constexpr size_t kBlockInquiryMaskBytes = 4;
inline constexpr size_t kBlockInquiryMaxArguments = 4;

// Mask bits of the block inquiry; a tool sets exactly one per request.
enum BlockMask : uint32_t {
  kBlockMarkTest = 0x2,
  kBlockSensorInfo = 0x4,
  kBlockSensorAdjustment = 0x8,
  kBlockMemoryInfo = 0x40,
  kBlockRecordingInfo = 0x80,
  kBlockManufacturing = 0x100,
  kBlockConfiguration = 0x200,
  kBlockTicketRecord = 0x400,
};

// One block of the inquiry: the mask bit that asks for it, the head of its
// answer and how many argument bytes its request carries.
struct BlockAnswer {
  BlockMask mask;
  pcl::AnswerId id;
  uint8_t length;
  uint8_t argument_count;
};

inline constexpr BlockAnswer kBlockAnswers[] = {
    {kBlockMarkTest, pcl::kAnswerMarkTest, pcl::kLengthMarkTest, 0},
    {kBlockSensorInfo, pcl::kAnswerSensorInfo, pcl::kLengthSensorInfo, 0},
    {kBlockSensorAdjustment, pcl::kAnswerSensorAdjustment, pcl::kLengthSensorAdjustment, 0},
    {kBlockMemoryInfo, pcl::kAnswerMemoryInfo, pcl::kLengthMemoryInfo, 0},
    {kBlockRecordingInfo, pcl::kAnswerRecordingInfo, pcl::kLengthRecordingInfo, 0},
    {kBlockManufacturing, pcl::kAnswerManufacturing, pcl::kLengthManufacturing, 0},
    {kBlockConfiguration, pcl::kAnswerQzConfiguration, pcl::kLengthQzConfiguration, 0},
    {kBlockTicketRecord, pcl::kAnswerTicketRecord, pcl::kLengthTicketRecord, 1},
};

// The block of one mask bit, or nothing for a mask that is not exactly one known bit.
constexpr std::optional<BlockAnswer> BlockAnswerOfMask(uint32_t mask) {
  for (const BlockAnswer& block : kBlockAnswers) {
    if (block.mask == mask) return block;
  }
  return std::nullopt;
}

// The recorded ticket block takes the ticket's index as its argument.
inline constexpr uint8_t kNewestTicketIndex = 0;
inline constexpr uint8_t kOldestTicketIndex = 24;

// Paper-mark test: 1B F2 07 06 00 0F, the form count setting (0..9 for one to
// ten forms), the speed in mm/s (most significant byte first) and the
// density in percent (-100..100). The printer sends no answer to it.
inline constexpr size_t kPaperMarkTestBytes = 10;
inline constexpr uint8_t kPaperMarkTestLength = 0x06;
inline constexpr uint8_t kPaperMarkTestSelector[2] = {0x00, 0x0F};
inline constexpr uint8_t kMaxFormCountSetting = 9;

#pragma pack(push, 1)

// Answer 13, 57 bytes: the result of the last paper-mark test. Lengths in
// 0.1 mm; sensor values in volts = value * 5 / 256.
struct MarkTestBlock {
  uint8_t not_decoded_0;
  LeU16 print_counter;
  LeU16 print_status;  // MarkTestPrintStatus bits
  LeU32 print_length;
  LeU16 page_counter;
  LeU32 page_length;
  uint8_t paper_mark_detected;  // 0 not detected
  LeU32 paper_mark_offset;
  LeU16 paper_mark_length;
  uint8_t sensor_threshold;
  uint8_t lowest_sensor_reading;
  uint8_t highest_sensor_reading;
  uint8_t not_decoded_25[32];
};
enum MarkTestPrintStatus : uint16_t {
  kMarkTestPrintBusy = 0x0001,
  kMarkTestPrintCompleted = 0x0002,
};

// Answer 16, 101 bytes: the current adjustment of the three paper sensors that
// work with an adjustable current.
struct SensorCurrentAdjustment {
  uint8_t configuration;  // entry or exit current table index, 0xFF dynamic
  uint8_t not_decoded;
  LeU16 applied_current;   // 0.1 mA
  LeU16 measured_voltage;  // 0.1 V
};
struct SensorInfoBlock {
  uint8_t not_decoded_0;
  SensorCurrentAdjustment paper_entry;
  SensorCurrentAdjustment paper_exit;
  SensorCurrentAdjustment presenter_exit;
  uint8_t not_decoded_19[82];
};
// Configuration values outside the current tables.
inline constexpr uint8_t kSensorCurrentDynamicOnce = 0x00;
inline constexpr uint8_t kSensorCurrentDynamic = 0xFF;

// Answer 17, 57 bytes: the voltage each sensor delivered at each selectable
// current, 0.1 V per unit.
inline constexpr size_t kEntryCurrentCount = 16;
inline constexpr size_t kExitCurrentCount = 4;
struct SensorAdjustmentBlock {
  uint8_t not_decoded_0;
  uint8_t paper_entry_samples[kEntryCurrentCount];
  uint8_t paper_exit_samples[kExitCurrentCount];
  uint8_t presenter_exit_samples[kExitCurrentCount];
  uint8_t not_decoded_25[32];
};

// Answer 19, 105 bytes: memory usage in bytes.
inline constexpr size_t kHeapCount = 4;
struct MemoryInfoBlock {
  uint8_t not_decoded_0;
  LeU32 all_heaps_total;
  LeU32 all_heaps_current;
  LeU32 all_heaps_maximum;
  LeU32 heap_total[kHeapCount];
  LeU32 heap_current[kHeapCount];
  LeU32 heap_maximum[kHeapCount];
  LeU32 stack_total;
  LeU32 stack_current;
  LeU32 stack_maximum;
  uint8_t not_decoded_73[32];
};

// Answer 20, 69 bytes: the recording memory and its three areas.
inline constexpr size_t kRecordingAreaCount = 3;
struct RecordingInfoBlock {
  uint8_t not_decoded_0;
  LeU16 recording_capacity;  // bytes
  LeU32 write_cycle_limit;   // writes per cell
  LeU16 area_total[kRecordingAreaCount];        // bytes
  LeU16 area_record_size[kRecordingAreaCount];  // bytes
  LeU16 area_occurrences[kRecordingAreaCount];  // records the area holds
  LeU32 area_writes[kRecordingAreaCount];
  uint8_t not_decoded_37[32];
};

// Answer 23, 80 bytes: what the printer recorded while printing one ticket.
struct TicketRecordBlock {
  uint8_t not_decoded_0[2];
  LeU32 ticket_number;  // 0: no ticket recorded in this slot
  LeU16 print_speed_minimum;  // 0.1 mm/s
  LeU16 print_speed_maximum;
  LeU16 burn_time_minimum;  // us
  LeU16 burn_time_maximum;
  int8_t print_density_minimum;  // %
  int8_t print_density_maximum;
  int8_t head_temperature_minimum;  // degrees Celsius
  int8_t head_temperature_maximum;
  LeU16 board_voltage_minimum;  // 0.1 V
  LeU16 board_voltage_maximum;
  LeU16 dot_lines;
  LeU16 empty_dot_lines;
  LeU16 incomplete_dot_lines;
  LeU16 dots_per_line;
  LeU16 dot_pitch;  // um
  uint8_t not_decoded_32[2];
  LeU32 black_dots;
  LeU16 head_settings;  // high byte: multi-strobe factor, low byte: dot history level in %; 0 = off
  LeU32 head_powering_time;  // us, whole ticket
  LeU16 longest_line_powering_time;  // us
  LeU32 ticket_duration;    // ms, start to completion
  LeU32 printing_duration;  // ms
  LeU32 ticket_status;      // TicketStatusBit
  uint8_t paper_entry_sensor_minimum;  // 0.1 V
  uint8_t paper_entry_sensor_maximum;
  uint8_t paper_mark_sensor_minimum;
  uint8_t paper_mark_sensor_maximum;
  uint8_t paper_exit_sensor_minimum;
  uint8_t paper_exit_sensor_maximum;
  uint8_t not_decoded_64[16];
};
enum TicketStatusBit : uint32_t {
  kTicketPrinterError = 0x001,
  kTicketPaperJammed = 0x002,
  kTicketCutterJammed = 0x004,
  kTicketPresenterJammed = 0x008,
  kTicketPaperOut = 0x010,
  kTicketPaperLow = 0x020,
  kTicketPaperMark = 0x040,
  kTicketLastPrintoutLost = 0x080,
  kTicketAuxiliarySensor = 0x100,
  kTicketVoltageFault = 0x200,
};

#pragma pack(pop)

static_assert(sizeof(MarkTestBlock) == pcl::kLengthMarkTest);
static_assert(offsetof(MarkTestBlock, print_counter) == 1);
static_assert(offsetof(MarkTestBlock, print_status) == 3);
static_assert(offsetof(MarkTestBlock, print_length) == 5);
static_assert(offsetof(MarkTestBlock, page_counter) == 9);
static_assert(offsetof(MarkTestBlock, page_length) == 11);
static_assert(offsetof(MarkTestBlock, paper_mark_detected) == 15);
static_assert(offsetof(MarkTestBlock, paper_mark_offset) == 16);
static_assert(offsetof(MarkTestBlock, paper_mark_length) == 20);
static_assert(offsetof(MarkTestBlock, sensor_threshold) == 22);
static_assert(offsetof(MarkTestBlock, lowest_sensor_reading) == 23);
static_assert(offsetof(MarkTestBlock, highest_sensor_reading) == 24);
static_assert(offsetof(MarkTestBlock, not_decoded_25) == 25);

static_assert(sizeof(SensorCurrentAdjustment) == 6);
static_assert(sizeof(SensorInfoBlock) == pcl::kLengthSensorInfo);
static_assert(offsetof(SensorInfoBlock, paper_entry) == 1);
static_assert(offsetof(SensorInfoBlock, paper_entry) + offsetof(SensorCurrentAdjustment, applied_current) == 3);
static_assert(offsetof(SensorInfoBlock, paper_entry) + offsetof(SensorCurrentAdjustment, measured_voltage) == 5);
static_assert(offsetof(SensorInfoBlock, paper_exit) == 7);
static_assert(offsetof(SensorInfoBlock, presenter_exit) == 13);
static_assert(offsetof(SensorInfoBlock, not_decoded_19) == 19);

static_assert(sizeof(SensorAdjustmentBlock) == pcl::kLengthSensorAdjustment);
static_assert(offsetof(SensorAdjustmentBlock, paper_entry_samples) == 1);
static_assert(offsetof(SensorAdjustmentBlock, paper_exit_samples) == 17);
static_assert(offsetof(SensorAdjustmentBlock, presenter_exit_samples) == 21);
static_assert(offsetof(SensorAdjustmentBlock, not_decoded_25) == 25);

static_assert(sizeof(MemoryInfoBlock) == pcl::kLengthMemoryInfo);
static_assert(offsetof(MemoryInfoBlock, all_heaps_total) == 1);
static_assert(offsetof(MemoryInfoBlock, all_heaps_current) == 5);
static_assert(offsetof(MemoryInfoBlock, all_heaps_maximum) == 9);
static_assert(offsetof(MemoryInfoBlock, heap_total) == 13);
static_assert(offsetof(MemoryInfoBlock, heap_current) == 29);
static_assert(offsetof(MemoryInfoBlock, heap_maximum) == 45);
static_assert(offsetof(MemoryInfoBlock, stack_total) == 61);
static_assert(offsetof(MemoryInfoBlock, stack_current) == 65);
static_assert(offsetof(MemoryInfoBlock, stack_maximum) == 69);
static_assert(offsetof(MemoryInfoBlock, not_decoded_73) == 73);

static_assert(sizeof(RecordingInfoBlock) == pcl::kLengthRecordingInfo);
static_assert(offsetof(RecordingInfoBlock, recording_capacity) == 1);
static_assert(offsetof(RecordingInfoBlock, write_cycle_limit) == 3);
static_assert(offsetof(RecordingInfoBlock, area_total) == 7);
static_assert(offsetof(RecordingInfoBlock, area_record_size) == 13);
static_assert(offsetof(RecordingInfoBlock, area_occurrences) == 19);
static_assert(offsetof(RecordingInfoBlock, area_writes) == 25);
static_assert(offsetof(RecordingInfoBlock, not_decoded_37) == 37);

static_assert(sizeof(TicketRecordBlock) == pcl::kLengthTicketRecord);
static_assert(offsetof(TicketRecordBlock, ticket_number) == 2);
static_assert(offsetof(TicketRecordBlock, print_speed_minimum) == 6);
static_assert(offsetof(TicketRecordBlock, print_speed_maximum) == 8);
static_assert(offsetof(TicketRecordBlock, burn_time_minimum) == 10);
static_assert(offsetof(TicketRecordBlock, burn_time_maximum) == 12);
static_assert(offsetof(TicketRecordBlock, print_density_minimum) == 14);
static_assert(offsetof(TicketRecordBlock, print_density_maximum) == 15);
static_assert(offsetof(TicketRecordBlock, head_temperature_minimum) == 16);
static_assert(offsetof(TicketRecordBlock, head_temperature_maximum) == 17);
static_assert(offsetof(TicketRecordBlock, board_voltage_minimum) == 18);
static_assert(offsetof(TicketRecordBlock, board_voltage_maximum) == 20);
static_assert(offsetof(TicketRecordBlock, dot_lines) == 22);
static_assert(offsetof(TicketRecordBlock, empty_dot_lines) == 24);
static_assert(offsetof(TicketRecordBlock, incomplete_dot_lines) == 26);
static_assert(offsetof(TicketRecordBlock, dots_per_line) == 28);
static_assert(offsetof(TicketRecordBlock, dot_pitch) == 30);
static_assert(offsetof(TicketRecordBlock, black_dots) == 34);
static_assert(offsetof(TicketRecordBlock, head_settings) == 38);
static_assert(offsetof(TicketRecordBlock, head_powering_time) == 40);
static_assert(offsetof(TicketRecordBlock, longest_line_powering_time) == 44);
static_assert(offsetof(TicketRecordBlock, ticket_duration) == 46);
static_assert(offsetof(TicketRecordBlock, printing_duration) == 50);
static_assert(offsetof(TicketRecordBlock, ticket_status) == 54);
static_assert(offsetof(TicketRecordBlock, paper_entry_sensor_minimum) == 58);
static_assert(offsetof(TicketRecordBlock, paper_mark_sensor_minimum) == 60);
static_assert(offsetof(TicketRecordBlock, paper_exit_sensor_minimum) == 62);
static_assert(offsetof(TicketRecordBlock, paper_exit_sensor_maximum) == 63);
static_assert(offsetof(TicketRecordBlock, not_decoded_64) == 64);

static_assert(std::is_trivially_copyable_v<MarkTestBlock> && std::is_trivially_copyable_v<SensorInfoBlock> &&
              std::is_trivially_copyable_v<SensorAdjustmentBlock> && std::is_trivially_copyable_v<MemoryInfoBlock> &&
              std::is_trivially_copyable_v<RecordingInfoBlock> && std::is_trivially_copyable_v<TicketRecordBlock>);

}  // namespace twl
