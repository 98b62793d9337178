// The print monitor's state record of one printer (`PrintMonInfo`), which the
// monitor writes as printer data at every change and the print-monitor
// information tool reads live, and the codes its fields hold.
//
// The record is byte-exact: packed, little-endian, the same in 32-bit and
// 64-bit builds. Plain data and constants; safe from any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace twl {

static_assert(std::endian::native == std::endian::little, "the stored records are little-endian");

// Value name under the printer-data key `TREVALO-DRIVER`.
inline constexpr std::string_view kPrintMonInfoValueName = "TREVALO-PM-PRINT-MON-INFO";

inline constexpr uint32_t kPrintMonInfoSize = 101;
inline constexpr uint8_t kPrintMonInfoVersion = 1;

// Who holds the shared port. The same codes name the owner everywhere.
enum LockOwner : uint32_t {
  kLockOwnerNone = 0,
  kLockOwnerPrintJob = 1,
  kLockOwnerPipeClient = 2,
  kLockOwnerPlugin = 3,
  kLockOwnerStatusInquiry = 4,
};

// Port input/output flags and events.
enum IoFlag : uint32_t {
  kIoFlagPortOpen = 0x01,
  kIoFlagPortLocked = 0x02,
  kIoFlagDocumentOpen = 0x04,  // a document is started at the port monitor
};
enum IoEvent : uint32_t {
  kIoEventNone = 0,
  kIoEventOpeningPort = 1,
  kIoEventStartingDocument = 2,
  kIoEventWriting = 3,
  kIoEventReading = 4,
  kIoEventEndingDocument = 5,
  kIoEventClosingPort = 6,
  kIoEventResetting = 7,
  kIoEventGettingData = 8,
};

// Pipe server flags.
enum ApiFlag : uint32_t {
  kApiFlagServiceRunning = 0x01,
  kApiFlagPipeOpen = 0x02,
  kApiFlagPipeConnected = 0x04,
  kApiFlagPrinterOpen = 0x08,
};

// Plug-in flags and the plug-in call under way.
enum PmpFlag : uint32_t {
  kPmpFlagServiceRunning = 0x01,
  kPmpFlagServiceEnabled = 0x02,
  kPmpFlagServiceCalled = 0x04,
};
enum PmpCall : uint32_t {
  kPmpCallNone = 0,
  kPmpCallStartMonitor = 1,
  kPmpCallEndMonitor = 2,
  kPmpCallStartDocument = 3,
  kPmpCallStartDocument2 = 4,
  kPmpCallCancelDocument = 5,
  kPmpCallEndDocument = 6,
  kPmpCallStartPage = 7,
  kPmpCallEndPage = 8,
  kPmpCallService = 9,
};

// Flags and events of the spooler's entry points.
enum PrintFlag : uint32_t {
  kPrintFlagPortOpen = 0x01,
  kPrintFlagDocumentOpen = 0x02,
  kPrintFlagDocumentCancelled = 0x04,
  kPrintFlagWriting = 0x08,
  kPrintFlagReading = 0x10,
};
enum PrintEvent : uint32_t {
  kPrintEventNone = 0,
  kPrintEventOpeningPort = 1,
  kPrintEventClosingPort = 2,
  kPrintEventStartingDocument = 3,
  kPrintEventEndingDocument = 4,
  kPrintEventWriting = 5,
  kPrintEventReading = 6,
  kPrintEventGettingData = 7,
};

// Status inquiry flags.
enum DatFlag : uint32_t {
  kDatFlagServiceRunning = 0x01,
  kDatFlagInquiryInProgress = 0x02,
};

#pragma pack(push, 1)
struct PrintMonInfo {
  uint32_t Size;               // kPrintMonInfoSize
  uint8_t Version;             // kPrintMonInfoVersion
  uint32_t LastChangeTick;     // any field
  uint32_t LockOwner;          // LockOwner
  uint32_t LockOwnerTick;
  uint32_t IoFlags;            // IoFlag bits
  uint32_t IoEvent;            // IoEvent
  uint32_t IoEventTick;
  uint32_t ApiFlags;           // ApiFlag bits
  uint32_t PmpFlags;           // PmpFlag bits
  uint32_t PmpCall;            // PmpCall
  uint32_t PmpCallTick;
  uint32_t PrintFlags;         // PrintFlag bits
  uint32_t PrintEvent;         // PrintEvent
  uint32_t PrintEventTick;
  uint32_t DocumentsPrinted;   // totals since the record was built
  uint32_t WriteFailures;
  uint32_t DocumentsCancelled;
  uint32_t DatFlags;           // DatFlag bits
  uint8_t Zero[28];
};
#pragma pack(pop)

static_assert(sizeof(PrintMonInfo) == kPrintMonInfoSize);
static_assert(offsetof(PrintMonInfo, Version) == 4);
static_assert(offsetof(PrintMonInfo, LastChangeTick) == 5);
static_assert(offsetof(PrintMonInfo, LockOwner) == 9);
static_assert(offsetof(PrintMonInfo, LockOwnerTick) == 13);
static_assert(offsetof(PrintMonInfo, IoFlags) == 17);
static_assert(offsetof(PrintMonInfo, IoEvent) == 21);
static_assert(offsetof(PrintMonInfo, IoEventTick) == 25);
static_assert(offsetof(PrintMonInfo, ApiFlags) == 29);
static_assert(offsetof(PrintMonInfo, PmpFlags) == 33);
static_assert(offsetof(PrintMonInfo, PmpCall) == 37);
static_assert(offsetof(PrintMonInfo, PmpCallTick) == 41);
static_assert(offsetof(PrintMonInfo, PrintFlags) == 45);
static_assert(offsetof(PrintMonInfo, PrintEvent) == 49);
static_assert(offsetof(PrintMonInfo, PrintEventTick) == 53);
static_assert(offsetof(PrintMonInfo, DocumentsPrinted) == 57);
static_assert(offsetof(PrintMonInfo, WriteFailures) == 61);
static_assert(offsetof(PrintMonInfo, DocumentsCancelled) == 65);
static_assert(offsetof(PrintMonInfo, DatFlags) == 69);
static_assert(offsetof(PrintMonInfo, Zero) == 73);

}  // namespace twl
