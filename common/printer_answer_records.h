// The data of the seven records the printer sends in answer to the record
// inquiry (GS 'a'), byte for byte as they follow the answer head: status,
// information, sensors, flash memory, presenter, life cycle and recorded data.
// Every tool that reads a stored or directly inquired record uses these
// layouts. Integers are little-endian and unaligned, texts NUL-terminated
// inside their fixed width (a full field has no terminator). Bytes the
// printer sends but nobody reads are kept as `not_decoded`, so a record can be
// copied whole. Plain data; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/little_endian.h"
#include "common/printer_command_language.h"

namespace twl {

// Status bits of `PrinterStatusResponse::status_bits`.
enum PrinterStatusBit : uint32_t {
  kStatusPrinterError = 0x1,
  kStatusHeadTemperatureAlert = 0x2,
  kStatusFlashFailure = 0x4,
  kStatusPrinterStalled = 0x8,
  kStatusPaperOut = 0x10,
  kStatusPaperLow = 0x20,
  kStatusPaperMark = 0x40,
  kStatusPaperInChute = 0x80,
  kStatusHeadUp = 0x100,
  kStatusLastPrintoutLost = 0x200,
  kStatusAuxiliarySensor = 0x400,
  kStatusSystemFailure = 0x800,
  kStatusPowerFailure = 0x1000,
  kStatusCustomerFlag1 = 0x2000,
  kStatusCustomerFlag2 = 0x4000,
  kStatusNotReady = 0x8000,  // "ready" is this bit clear
  kStatusBusy = 0x10000,
  kStatusEepromFailure = 0x20000,
  kStatusPresenterAvailable = 0x40000,  // the presenter record means something only while set
  kStatusPresenterActive = 0x80000,
  kStatusPartialCutPrintTaken = 0x100000,
  kStatusPartialCutPrintRemoved = 0x200000,
};

// Printer states in which a tool may start a printout.
inline constexpr uint8_t kPrinterStateIdle = 3;
inline constexpr uint8_t kPrinterStateParked = 20;

#pragma pack(push, 1)

// Answer 2, 14 bytes.
struct PrinterStatusResponse {
  LeU32 status_bits;       // PrinterStatusBit
  uint8_t job_id;          // number of the job in the printer
  LeI16 head_temperature;  // degrees Celsius
  LeU16 board_voltage;     // 0.1 V
  uint8_t printer_state;
  LeU16 printer_error;  // high byte: kind, low byte: phase; 0 no error
  uint8_t not_decoded[2];
};

// Answer 3, 109 bytes.
struct PrinterInfoResponse {
  uint8_t protocol_revision;
  char part_number[17];
  char serial_number[17];
  char manufacturing_date[17];
  LeU32 configuration_code;
  LeU32 sensor_code;
  LeU32 feature_code;
  char firmware_part_number[17];
  char firmware_version[11];
  char firmware_build_date[13];
  LeU32 firmware_patch_code;
};

// Answer 4, 35 bytes.
inline constexpr size_t kAnalogInputCount = 8;   // ADC#00 .. ADC#07, volts = value * 5 / 255
inline constexpr size_t kSensorDescriptorCount = 10;
struct PrinterSensorsResponse {
  uint8_t not_decoded_0;
  uint8_t analog_inputs[kAnalogInputCount];
  uint8_t not_decoded_9[8];
  uint8_t switch_inputs;  // bit 0 head up, bit 1 cutter 1, bit 2 cutter 2
  uint8_t not_decoded_18;
  LeI16 head_temperature;  // degrees Celsius
  LeU16 board_voltage;     // 0.1 V
  uint8_t sensor_descriptors[kSensorDescriptorCount];  // kind << 4 | state
  uint8_t not_decoded_33[2];
};

// Answer 5, 163 bytes: six flash areas in the order firmware, standard font,
// logos, factory font, customer font, customer images.
inline constexpr size_t kFlashAreaCount = 6;
inline constexpr size_t kFlashAreaTextWidth = 21;
struct FlashChecksums {
  LeU16 first;
  LeU16 second;
};
struct PrinterFlashResponse {
  uint8_t not_decoded_0;
  char area_information[kFlashAreaCount][kFlashAreaTextWidth];
  FlashChecksums area_checksums[kFlashAreaCount];
  uint8_t area_status[kFlashAreaCount];  // 0 no valid area, 1 correct, 2 CRC, 3 type, 4 size error
  uint8_t not_decoded_157[6];
};

// Answer 6, 26 bytes.
struct PresenterStatusResponse {
  uint8_t not_decoded_0;
  uint8_t presenter_type;  // 1 loop presenter
  LeU16 presenter_status_bits;
  uint8_t presenter_state;
  uint8_t pages_loaded;
  LeU32 pages_processed;
  LeU32 pages_ejected;
  LeU32 pages_rejected;
  uint8_t not_decoded_18[8];
};

// Answer 7, 39 bytes: counters over the printer's whole life.
struct PrinterLifeCycleResponse {
  uint8_t not_decoded_0;
  LeU32 time_powered;       // s
  LeU32 distance_stepped;   // mm
  LeU32 distance_burned;    // mm
  LeU32 paper_transported;  // mm
  LeU32 system_starts;
  LeU32 hard_resets;
  LeU32 paper_cuts;
  LeU16 paper_loads;
  uint8_t not_decoded_31[8];
};

// Answer 15, 63 bytes: the counters the printer records.
struct PrinterRecordResponse {
  uint8_t not_decoded_0;
  LeU32 time_powered;                   // s
  LeU32 distance_stepped;               // mm
  LeU32 distance_burned;                // mm
  LeU32 distance_burned_below_0c;       // mm
  LeU32 distance_burned_above_50c;      // mm
  LeU32 distance_burned_above_70c;      // mm
  LeU32 system_starts;
  LeU16 presenter_jams;
  uint8_t not_decoded_31[2];
  LeU32 hard_resets;
  LeU32 paper_cuts;
  LeU16 paper_loads;
  LeU16 paper_jams;
  LeU16 cutter_jams;
  LeU32 flash_writes;
  LeU32 eeprom_writes;
  LeU32 paper_transported;  // mm
  uint8_t not_decoded_59[4];
};

#pragma pack(pop)

static_assert(sizeof(PrinterStatusResponse) == pcl::kLengthStatus);
static_assert(offsetof(PrinterStatusResponse, job_id) == 4);
static_assert(offsetof(PrinterStatusResponse, head_temperature) == 5);
static_assert(offsetof(PrinterStatusResponse, board_voltage) == 7);
static_assert(offsetof(PrinterStatusResponse, printer_state) == 9);
static_assert(offsetof(PrinterStatusResponse, printer_error) == 10);
static_assert(offsetof(PrinterStatusResponse, not_decoded) == 12);

static_assert(sizeof(PrinterInfoResponse) == pcl::kLengthInformation);
static_assert(offsetof(PrinterInfoResponse, part_number) == 1);
static_assert(offsetof(PrinterInfoResponse, serial_number) == 18);
static_assert(offsetof(PrinterInfoResponse, manufacturing_date) == 35);
static_assert(offsetof(PrinterInfoResponse, configuration_code) == 52);
static_assert(offsetof(PrinterInfoResponse, sensor_code) == 56);
static_assert(offsetof(PrinterInfoResponse, feature_code) == 60);
static_assert(offsetof(PrinterInfoResponse, firmware_part_number) == 64);
static_assert(offsetof(PrinterInfoResponse, firmware_version) == 81);
static_assert(offsetof(PrinterInfoResponse, firmware_build_date) == 92);
static_assert(offsetof(PrinterInfoResponse, firmware_patch_code) == 105);

static_assert(sizeof(PrinterSensorsResponse) == pcl::kLengthSensors);
static_assert(offsetof(PrinterSensorsResponse, analog_inputs) == 1);
static_assert(offsetof(PrinterSensorsResponse, not_decoded_9) == 9);
static_assert(offsetof(PrinterSensorsResponse, switch_inputs) == 17);
static_assert(offsetof(PrinterSensorsResponse, head_temperature) == 19);
static_assert(offsetof(PrinterSensorsResponse, board_voltage) == 21);
static_assert(offsetof(PrinterSensorsResponse, sensor_descriptors) == 23);
static_assert(offsetof(PrinterSensorsResponse, not_decoded_33) == 33);

static_assert(sizeof(PrinterFlashResponse) == pcl::kLengthFlash);
static_assert(offsetof(PrinterFlashResponse, area_information) == 1);
static_assert(offsetof(PrinterFlashResponse, area_checksums) == 127);
static_assert(offsetof(PrinterFlashResponse, area_status) == 151);
static_assert(offsetof(PrinterFlashResponse, not_decoded_157) == 157);
static_assert(sizeof(FlashChecksums) == 4);

static_assert(sizeof(PresenterStatusResponse) == pcl::kLengthPresenter);
static_assert(offsetof(PresenterStatusResponse, presenter_type) == 1);
static_assert(offsetof(PresenterStatusResponse, presenter_status_bits) == 2);
static_assert(offsetof(PresenterStatusResponse, presenter_state) == 4);
static_assert(offsetof(PresenterStatusResponse, pages_loaded) == 5);
static_assert(offsetof(PresenterStatusResponse, pages_processed) == 6);
static_assert(offsetof(PresenterStatusResponse, pages_ejected) == 10);
static_assert(offsetof(PresenterStatusResponse, pages_rejected) == 14);
static_assert(offsetof(PresenterStatusResponse, not_decoded_18) == 18);

static_assert(sizeof(PrinterLifeCycleResponse) == pcl::kLengthLifeCycle);
static_assert(offsetof(PrinterLifeCycleResponse, time_powered) == 1);
static_assert(offsetof(PrinterLifeCycleResponse, distance_stepped) == 5);
static_assert(offsetof(PrinterLifeCycleResponse, distance_burned) == 9);
static_assert(offsetof(PrinterLifeCycleResponse, paper_transported) == 13);
static_assert(offsetof(PrinterLifeCycleResponse, system_starts) == 17);
static_assert(offsetof(PrinterLifeCycleResponse, hard_resets) == 21);
static_assert(offsetof(PrinterLifeCycleResponse, paper_cuts) == 25);
static_assert(offsetof(PrinterLifeCycleResponse, paper_loads) == 29);
static_assert(offsetof(PrinterLifeCycleResponse, not_decoded_31) == 31);

static_assert(sizeof(PrinterRecordResponse) == pcl::kLengthRecordedData);
static_assert(offsetof(PrinterRecordResponse, time_powered) == 1);
static_assert(offsetof(PrinterRecordResponse, distance_stepped) == 5);
static_assert(offsetof(PrinterRecordResponse, distance_burned) == 9);
static_assert(offsetof(PrinterRecordResponse, distance_burned_below_0c) == 13);
static_assert(offsetof(PrinterRecordResponse, distance_burned_above_50c) == 17);
static_assert(offsetof(PrinterRecordResponse, distance_burned_above_70c) == 21);
static_assert(offsetof(PrinterRecordResponse, system_starts) == 25);
static_assert(offsetof(PrinterRecordResponse, presenter_jams) == 29);
static_assert(offsetof(PrinterRecordResponse, hard_resets) == 33);
static_assert(offsetof(PrinterRecordResponse, paper_cuts) == 37);
static_assert(offsetof(PrinterRecordResponse, paper_loads) == 41);
static_assert(offsetof(PrinterRecordResponse, paper_jams) == 43);
static_assert(offsetof(PrinterRecordResponse, cutter_jams) == 45);
static_assert(offsetof(PrinterRecordResponse, flash_writes) == 47);
static_assert(offsetof(PrinterRecordResponse, eeprom_writes) == 51);
static_assert(offsetof(PrinterRecordResponse, paper_transported) == 55);
static_assert(offsetof(PrinterRecordResponse, not_decoded_59) == 59);

static_assert(std::is_trivially_copyable_v<PrinterStatusResponse> && std::is_trivially_copyable_v<PrinterInfoResponse> &&
              std::is_trivially_copyable_v<PrinterSensorsResponse> &&
              std::is_trivially_copyable_v<PrinterFlashResponse> &&
              std::is_trivially_copyable_v<PresenterStatusResponse> &&
              std::is_trivially_copyable_v<PrinterLifeCycleResponse> &&
              std::is_trivially_copyable_v<PrinterRecordResponse>);

}  // namespace twl
