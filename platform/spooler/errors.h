// The spooler's own error numbers, beside the general ones of
// platform/core/last_error.h: the numbers the system's print functions set
// and callers compare against. Plain constants; safe from any thread.
#pragma once

#include <cstdint>

namespace platform::spooler {

inline constexpr uint32_t kErrorPrinterDriverAlreadyInstalled = 1795;
inline constexpr uint32_t kErrorInvalidDatatype = 1804;
inline constexpr uint32_t kErrorInvalidEnvironment = 1805;
inline constexpr uint32_t kErrorInvalidFormName = 1902;
inline constexpr uint32_t kErrorInvalidFormSize = 1903;
inline constexpr uint32_t kErrorUnknownPrintMonitor = 3000;
inline constexpr uint32_t kErrorPrintMonitorAlreadyInstalled = 3006;
inline constexpr uint32_t kErrorPrintMonitorInUse = 3008;
inline constexpr uint32_t kErrorSpoolFileNotFound = 3002;

}  // namespace platform::spooler
