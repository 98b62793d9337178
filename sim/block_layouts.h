// Where each field the simulated printer fills sits in the blocks of the block
// inquiry (offsets from the first byte after the answer head), and the form of
// the two requests it reads: the block inquiry and the paper-mark test.
// Integers in the blocks are little-endian and unaligned. Like
// record_layouts.h, this is the simulator's own knowledge of the layouts, kept
// apart from the package's. Constants only; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/printer_command_language.h"

namespace twl::sim::layout {

namespace block_inquiry {
// QZ edition: n = 4 + arguments, then the 32-bit mask, most significant byte first.
inline constexpr size_t kQzMaskBytes = 4;
// First edition: n = 2 + arguments, then a 16-bit block code, least significant byte first.
inline constexpr size_t kFirstEditionCodeBytes = 2;

inline constexpr uint32_t kMarkTest = 0x2;
inline constexpr uint32_t kSensorInfo = 0x4;
inline constexpr uint32_t kSensorAdjustment = 0x8;
inline constexpr uint32_t kMemoryInfo = 0x40;
inline constexpr uint32_t kRecordingInfo = 0x80;
inline constexpr uint32_t kManufacturing = 0x100;
inline constexpr uint32_t kConfiguration = 0x200;  // QZ edition: the configuration block as kept
inline constexpr uint32_t kTicketRecord = 0x400;  // one argument: ticket index, 0 newest
inline constexpr size_t kTicketSlots = 25;
}  // namespace block_inquiry

namespace mark_test_command {  // 1B F2 07 06, then these six bytes
inline constexpr size_t kParameterBytes = 6;
inline constexpr uint8_t kSelector[2] = {0x00, 0x0F};
inline constexpr size_t kFormCountSetting = 2;  // forms - 1
inline constexpr size_t kSpeed = 3;             // u16 big-endian, mm/s
inline constexpr size_t kDensity = 5;           // i8, %
}  // namespace mark_test_command

namespace mark_test {  // answer 13
inline constexpr size_t kPrintCounter = 1;      // u16
inline constexpr size_t kPrintStatus = 3;       // u16: 1 busy, 2 completed
inline constexpr size_t kPrintLength = 5;       // u32, 0.1 mm
inline constexpr size_t kPageCounter = 9;       // u16
inline constexpr size_t kPageLength = 11;       // u32, 0.1 mm
inline constexpr size_t kMarkDetected = 15;     // u8
inline constexpr size_t kMarkOffset = 16;       // u32, 0.1 mm
inline constexpr size_t kMarkLength = 20;       // u16, 0.1 mm
inline constexpr size_t kThreshold = 22;        // u8, 5 V / 256
inline constexpr size_t kLowestReading = 23;    // u8
inline constexpr size_t kHighestReading = 24;   // u8
inline constexpr uint16_t kStatusBusy = 0x0001;
inline constexpr uint16_t kStatusCompleted = 0x0002;
static_assert(kHighestReading + 1 + 32 == pcl::kLengthMarkTest);
}  // namespace mark_test

namespace sensor_info {  // answer 16: three sensors of six bytes from offset 1
inline constexpr size_t kPaperEntry = 1;
inline constexpr size_t kPaperExit = 7;
inline constexpr size_t kPresenterExit = 13;
inline constexpr size_t kConfiguration = 0;    // u8, relative to the sensor
inline constexpr size_t kAppliedCurrent = 2;   // u16, 0.1 mA
inline constexpr size_t kMeasuredVoltage = 4;  // u16, 0.1 V
inline constexpr uint8_t kDynamicOnce = 0x00;
inline constexpr uint8_t kDynamic = 0xFF;
static_assert(kPresenterExit + 6 + 82 == pcl::kLengthSensorInfo);
}  // namespace sensor_info

namespace sensor_adjustment {  // answer 17, samples in 0.1 V
inline constexpr size_t kPaperEntrySamples = 1;      // u8 x 16
inline constexpr size_t kPaperExitSamples = 17;      // u8 x 4
inline constexpr size_t kPresenterExitSamples = 21;  // u8 x 4
static_assert(kPresenterExitSamples + 4 + 32 == pcl::kLengthSensorAdjustment);
}  // namespace sensor_adjustment

namespace memory_info {  // answer 19, u32 byte counts
inline constexpr size_t kAllHeaps = 1;  // total, current, maximum
constexpr size_t HeapTotal(size_t heap) { return 13 + 4 * heap; }
constexpr size_t HeapCurrent(size_t heap) { return 29 + 4 * heap; }
constexpr size_t HeapMaximum(size_t heap) { return 45 + 4 * heap; }
inline constexpr size_t kStack = 61;  // total, current, maximum
inline constexpr size_t kHeapCount = 4;
static_assert(kStack + 12 + 32 == pcl::kLengthMemoryInfo);
}  // namespace memory_info

namespace manufacturing {  // answer 21
inline constexpr size_t kSerialNumber = 4;        // char[17]
inline constexpr size_t kManufacturingDate = 21;  // char[17]
inline constexpr size_t kPartNumber = 38;         // char[17]
inline constexpr size_t kTextWidth = 17;
inline constexpr size_t kHardwareWord = 55;  // u32: head, voltage, port, cutter, presenter, model
inline constexpr size_t kSensorWord = 59;    // u32: the fitted sensors
inline constexpr size_t kServiceWord = 63;   // u32: warranty, speed limit, use, software
static_assert(kServiceWord + 4 + 64 == pcl::kLengthManufacturing);
}  // namespace manufacturing

namespace recording_info {  // answer 20
inline constexpr size_t kCapacity = 1;         // u16, bytes
inline constexpr size_t kWriteCycleLimit = 3;  // u32
constexpr size_t AreaTotal(size_t area) { return 7 + 2 * area; }        // u16
constexpr size_t AreaRecordSize(size_t area) { return 13 + 2 * area; }  // u16
constexpr size_t AreaOccurrences(size_t area) { return 19 + 2 * area; } // u16
constexpr size_t AreaWrites(size_t area) { return 25 + 4 * area; }      // u32
inline constexpr size_t kAreaCount = 3;
static_assert(AreaWrites(kAreaCount - 1) + 4 + 32 == pcl::kLengthRecordingInfo);
}  // namespace recording_info

namespace ticket_record {  // answer 23
inline constexpr size_t kNumber = 2;            // u32, 0 = empty slot
inline constexpr size_t kSpeedMinimum = 6;      // u16, 0.1 mm/s
inline constexpr size_t kSpeedMaximum = 8;
inline constexpr size_t kBurnTimeMinimum = 10;  // u16, us
inline constexpr size_t kBurnTimeMaximum = 12;
inline constexpr size_t kDensityMinimum = 14;   // i8, %
inline constexpr size_t kDensityMaximum = 15;
inline constexpr size_t kTemperatureMinimum = 16;  // i8, degrees Celsius
inline constexpr size_t kTemperatureMaximum = 17;
inline constexpr size_t kVoltageMinimum = 18;   // u16, 0.1 V
inline constexpr size_t kVoltageMaximum = 20;
inline constexpr size_t kDotLines = 22;         // u16
inline constexpr size_t kEmptyDotLines = 24;
inline constexpr size_t kIncompleteDotLines = 26;
inline constexpr size_t kDotsPerLine = 28;
inline constexpr size_t kDotPitch = 30;         // u16, um
inline constexpr size_t kBlackDots = 34;        // u32
inline constexpr size_t kHeadSettings = 38;     // u16: multi-strobe << 8 | dot history %
inline constexpr size_t kPoweringTime = 40;     // u32, us
inline constexpr size_t kLongestLinePowering = 44;  // u16, us
inline constexpr size_t kTicketDuration = 46;   // u32, ms
inline constexpr size_t kPrintingDuration = 50; // u32, ms
inline constexpr size_t kStatus = 54;           // u32
inline constexpr size_t kEntrySensorMinimum = 58;  // u8 pairs, 0.1 V: entry, mark, exit
inline constexpr size_t kMarkSensorMinimum = 60;
inline constexpr size_t kExitSensorMinimum = 62;
static_assert(kExitSensorMinimum + 2 + 16 == pcl::kLengthTicketRecord);

inline constexpr uint32_t kPrinterError = 0x001;
inline constexpr uint32_t kPaperJammed = 0x002;
inline constexpr uint32_t kCutterJammed = 0x004;
inline constexpr uint32_t kPresenterJammed = 0x008;
inline constexpr uint32_t kPaperOut = 0x010;
inline constexpr uint32_t kPaperLow = 0x020;
inline constexpr uint32_t kLastPrintoutLost = 0x080;
}  // namespace ticket_record

}  // namespace twl::sim::layout
