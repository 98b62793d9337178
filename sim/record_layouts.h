// Where each field the simulated printer fills sits: the data of the seven
// record-inquiry answers (offsets from the first byte after the answer head)
// (the configuration block's layout is the package's: common/configuration_blocks).
// Integers in all of them are little-endian and unaligned. The lengths come
// from the shared answer table; this is the one place in the simulator that
// knows the offsets. Constants only; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/printer_command_language.h"

namespace twl::sim::layout {

namespace status {  // printer status, answer 2
inline constexpr size_t kStatusBits = 0;        // u32
inline constexpr size_t kJobId = 4;             // u8
inline constexpr size_t kHeadTemperature = 5;   // i16, degrees Celsius
inline constexpr size_t kBoardVoltage = 7;      // u16, 0.1 V
inline constexpr size_t kPrinterState = 9;      // u8
inline constexpr size_t kPrinterError = 10;     // u16: high byte kind, low byte phase
static_assert(kPrinterError + 2 + 2 == pcl::kLengthStatus);

// Status bits.
inline constexpr uint32_t kBitPrinterError = 0x1;
inline constexpr uint32_t kBitHeadTemperatureAlert = 0x2;
inline constexpr uint32_t kBitPaperOut = 0x10;
inline constexpr uint32_t kBitPaperLow = 0x20;
inline constexpr uint32_t kBitPaperInChute = 0x80;
inline constexpr uint32_t kBitHeadUp = 0x100;
inline constexpr uint32_t kBitLastPrintoutLost = 0x200;
inline constexpr uint32_t kBitNotReady = 0x8000;
inline constexpr uint32_t kBitBusy = 0x10000;
inline constexpr uint32_t kBitPresenterAvailable = 0x40000;
inline constexpr uint32_t kBitPresenterActive = 0x80000;

// Printer states.
inline constexpr uint8_t kStateIdle = 3;
inline constexpr uint8_t kStatePrinting = 4;
inline constexpr uint8_t kStateOutOfPaper = 7;
inline constexpr uint8_t kStateError = 10;
inline constexpr uint8_t kStateHeadUp = 15;

// Printer errors: kind in the high byte, phase in the low byte.
inline constexpr uint16_t kErrorPaperJamDuringPrint = 0x0101;
inline constexpr uint16_t kErrorCutterJamDuringEndOfPrint = 0x0205;
inline constexpr uint16_t kErrorPresenterJamWhilePresenting = 0x0308;
}  // namespace status

namespace information {  // printer information, answer 3
inline constexpr size_t kProtocolRevision = 0;     // u8
inline constexpr size_t kPartNumber = 1;           // char[17]
inline constexpr size_t kSerialNumber = 18;        // char[17]
inline constexpr size_t kManufacturingDate = 35;   // char[17]
inline constexpr size_t kConfigurationCode = 52;   // u32
inline constexpr size_t kSensorCode = 56;          // u32
inline constexpr size_t kFeatureCode = 60;         // u32
inline constexpr size_t kFirmwarePartNumber = 64;  // char[17]
inline constexpr size_t kFirmwareVersion = 81;     // char[11]
inline constexpr size_t kFirmwareBuildDate = 92;   // char[13]
inline constexpr size_t kFirmwarePatchCode = 105;  // u32
inline constexpr size_t kTextWidth = 17;
inline constexpr size_t kFirmwareVersionWidth = 11;
inline constexpr size_t kFirmwareBuildDateWidth = 13;
static_assert(kFirmwarePatchCode + 4 == pcl::kLengthInformation);
}  // namespace information

namespace sensors {  // sensors, answer 4
inline constexpr size_t kAnalogInputs = 1;     // u8 x 8, ADC#00 .. ADC#07
inline constexpr size_t kSwitchInputs = 17;    // u8: bit 0 head up, bit 1 cutter 1, bit 2 cutter 2
inline constexpr size_t kHeadTemperature = 19; // i16
inline constexpr size_t kBoardVoltage = 21;    // u16, 0.1 V
inline constexpr size_t kDescriptors = 23;     // u8 x 10: kind << 4 | state
static_assert(kDescriptors + 10 + 2 == pcl::kLengthSensors);

// Analog inputs by index.
inline constexpr size_t kAdcPaperExit = 0;  // shared with presenter sensor 1
inline constexpr size_t kAdcBoardVoltage = 1;
inline constexpr size_t kAdcHeadTemperature = 2;
inline constexpr size_t kAdcPaperPreEnd = 3;
inline constexpr size_t kAdcPaperEntry1 = 4;
inline constexpr size_t kAdcPaperEntry2 = 5;
inline constexpr size_t kAdcAuxiliary = 6;
inline constexpr size_t kAdcPresenter2 = 7;

// Descriptor slots, in answer order.
inline constexpr size_t kSlotPaperPreEnd = 0;
inline constexpr size_t kSlotPaperEntry1 = 1;
inline constexpr size_t kSlotPaperEntry2 = 2;
inline constexpr size_t kSlotHeadUp = 3;
inline constexpr size_t kSlotCutter1 = 4;
inline constexpr size_t kSlotCutter2 = 5;
inline constexpr size_t kSlotPaperExit = 6;
inline constexpr size_t kSlotAuxiliary = 7;
inline constexpr size_t kSlotPresenter1 = 8;
inline constexpr size_t kSlotPresenter2 = 9;

// Sensor kinds (high nibble) and states (low nibble).
inline constexpr uint8_t kKindNone = 0;
inline constexpr uint8_t kKindReflex = 1;
inline constexpr uint8_t kKindTransmittedLight = 2;
inline constexpr uint8_t kKindSwitch = 3;
inline constexpr uint8_t kStateNoPaper = 1;
inline constexpr uint8_t kStatePaperDetected = 2;
inline constexpr uint8_t kStateParked = 3;
inline constexpr uint8_t kStateCutting = 4;
inline constexpr uint8_t kStateHeadDown = 5;
inline constexpr uint8_t kStateHeadUp = 6;
inline constexpr uint8_t kStateActive = 7;
inline constexpr uint8_t kStateInactive = 8;
}  // namespace sensors

namespace flash {  // flash memory, answer 5
inline constexpr size_t kAreaCount = 6;  // firmware, standard font, logos, factory font, customer font, customer images
inline constexpr size_t kAreaTextWidth = 21;
constexpr size_t AreaText(size_t area) { return 1 + 21 * area; }        // char[21]
constexpr size_t FirstChecksum(size_t area) { return 127 + 4 * area; }  // u16
constexpr size_t SecondChecksum(size_t area) { return 129 + 4 * area; } // u16
constexpr size_t AreaStatus(size_t area) { return 151 + area; }         // u8
static_assert(AreaStatus(kAreaCount - 1) + 1 + 6 == pcl::kLengthFlash);
inline constexpr uint8_t kAreaEmpty = 0;
inline constexpr uint8_t kAreaCorrect = 1;
}  // namespace flash

namespace presenter {  // presenter status, answer 6
inline constexpr size_t kType = 1;            // u8: 1 loop presenter
inline constexpr size_t kStatusBits = 2;      // u16
inline constexpr size_t kState = 4;           // u8
inline constexpr size_t kPagesLoaded = 5;     // u8
inline constexpr size_t kPagesProcessed = 6;  // u32
inline constexpr size_t kPagesEjected = 10;   // u32
inline constexpr size_t kPagesRejected = 14;  // u32
static_assert(kPagesRejected + 4 + 8 == pcl::kLengthPresenter);

inline constexpr uint8_t kTypeLoop = 1;
inline constexpr uint16_t kBitReady = 0x0001;
inline constexpr uint16_t kBitPrintoutsLoaded = 0x0008;
inline constexpr uint16_t kBitPrintoutsTaken = 0x0040;
inline constexpr uint16_t kBitJammed = 0x0100;
inline constexpr uint8_t kStateIdle = 4;
inline constexpr uint8_t kStateLoaded = 6;
inline constexpr uint8_t kStateStalled = 14;
}  // namespace presenter

namespace life_cycle {  // life cycle, answer 7
inline constexpr size_t kTimePowered = 1;        // u32, s
inline constexpr size_t kDistanceStepped = 5;    // u32, mm
inline constexpr size_t kDistanceBurned = 9;     // u32, mm
inline constexpr size_t kPaperTransported = 13;  // u32, mm
inline constexpr size_t kSystemStarts = 17;      // u32
inline constexpr size_t kHardResets = 21;        // u32
inline constexpr size_t kPaperCuts = 25;         // u32
inline constexpr size_t kPaperLoads = 29;        // u16
static_assert(kPaperLoads + 2 + 8 == pcl::kLengthLifeCycle);
}  // namespace life_cycle

namespace recorded {  // recorded data, answer 15
inline constexpr size_t kTimePowered = 1;             // u32, s
inline constexpr size_t kDistanceStepped = 5;         // u32, mm
inline constexpr size_t kDistanceBurned = 9;          // u32, mm
inline constexpr size_t kDistanceBurnedBelow0 = 13;   // u32, mm
inline constexpr size_t kDistanceBurnedAbove50 = 17;  // u32, mm
inline constexpr size_t kDistanceBurnedAbove70 = 21;  // u32, mm
inline constexpr size_t kSystemStarts = 25;           // u32
inline constexpr size_t kPresenterJams = 29;          // u16
inline constexpr size_t kHardResets = 33;             // u32
inline constexpr size_t kPaperCuts = 37;              // u32
inline constexpr size_t kPaperLoads = 41;             // u16
inline constexpr size_t kPaperJams = 43;              // u16
inline constexpr size_t kCutterJams = 45;             // u16
inline constexpr size_t kFlashWrites = 47;            // u32
inline constexpr size_t kEepromWrites = 51;           // u32
inline constexpr size_t kPaperTransported = 55;       // u32, mm
static_assert(kPaperTransported + 4 + 4 == pcl::kLengthRecordedData);
}  // namespace recorded


}  // namespace twl::sim::layout
