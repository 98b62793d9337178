// Thread last error: the per-thread error number that exported functions set
// on failure and callers read back, with the Windows error numbers the package
// speaks. Safe from any thread; each thread sees only its own value.
#pragma once

#include <cstdint>

namespace platform {

// Error numbers as the system's callers and stored records know them.
enum ErrorCode : uint32_t {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidData = 13,
  kErrorOutOfMemory = 14,
  kErrorGenFailure = 31,
  kErrorNotSupported = 50,
  kErrorPrintCancelled = 63,  // a job's printing was given up (deleted, or its monitor ended it)
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorBrokenPipe = 109,
  kErrorOpenFailed = 110,
  kErrorSemTimeout = 121,
  kErrorInsufficientBuffer = 122,
  kErrorInvalidName = 123,
  kErrorInvalidLevel = 124,
  kErrorBusy = 170,
  kErrorAlreadyExists = 183,
  kErrorFileTooLarge = 223,
  kErrorBadPipe = 230,
  kErrorPipeBusy = 231,
  kErrorNoData = 232,
  kErrorPipeNotConnected = 233,
  kErrorMoreData = 234,
  kErrorNoMoreItems = 259,
  kErrorNotOwner = 288,
  kErrorPipeConnected = 535,
  kErrorPipeListening = 536,
  kErrorIoPending = 997,
  kErrorBadDb = 1009,  // a registry database that is damaged or is not one
  kErrorCantOpen = 1011,
  kErrorCantRead = 1012,
  kErrorCantWrite = 1013,
  kErrorServiceAlreadyRunning = 1056,
  kErrorServiceNotActive = 1062,
  kErrorBusReset = 1111,  // a transfer reports a reset of the printer asked beside its port
  kErrorKeyHasChildren = 1020,
  kErrorDeviceNotConnected = 1167,
  kErrorNotFound = 1168,
  kErrorTimeout = 1460,
  kErrorUnknownPrinterDriver = 1797,
  kErrorInvalidPrinterName = 1801,
  kErrorPrinterAlreadyExists = 1802,
  kErrorInvalidPrinterCommand = 1803,
  kErrorUnknownPort = 1796,
  kErrorPrinterDriverInUse = 3001,
  kErrorInvalidPrintMonitor = 3007,
};

// The calling thread's last error.
uint32_t GetLastError();
void SetLastError(uint32_t code);

}  // namespace platform
