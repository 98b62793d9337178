/*
 * Hands out a printer driver's information block and the path of its data file. The calls that
 * take a name check it, open the printer with use access and go on as the handle-taking calls do;
 * the scoped printer closes the handle on every return path. An information block goes back
 * through the destroy call here, while a path is copied into the caller's own buffer.
 */
#include "Twl-ToolBox/twl_tb_drv.h"

#include <cstring>
#include <optional>
#include <string>

#include "Twl-ToolBox/memory_block.h"
#include "Twl-ToolBox/spooler_information.h"
#include "platform/core/last_error.h"

namespace {

namespace spooler = platform::spooler;

// Copies the whole text or reports that it does not fit: a path cut short
// would name another file.
int CopyWholeText(const std::string& text, char* buffer, int size) {
  const auto capacity = static_cast<size_t>(size);
  // A text as long as the buffer is already too long, because the NUL needs a byte: five
  // characters in a buffer of 5 are cut to four and fail, in a buffer of 6 they fit. The
  // subtraction needs a size of at least 1, which the callers check first.
  const size_t copied = text.size() < capacity ? text.size() : capacity - 1;
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  if (copied < text.size()) {
    platform::SetLastError(platform::kErrorInsufficientBuffer);
    return 0;
  }
  return 1;
}

}  // namespace

extern "C" {

void* Twl_Tb_Drv_CreateDriverInfo2(spooler::PrinterHandle printer, uint32_t level) {
  if (printer == nullptr) {
    platform::SetLastError(platform::kErrorInvalidHandle);
    return nullptr;
  }
  return twl::tb::ReadDriverInformation(printer, level);
}

void* Twl_Tb_Drv_CreateDriverInfo(const char* printer_name, uint32_t level) {
  if (printer_name == nullptr || *printer_name == '\0') {
    platform::SetLastError(platform::kErrorInvalidPrinterName);
    return nullptr;
  }
  const spooler::ScopedPrinter printer(printer_name, spooler::PrinterAccess::kUse);
  if (!printer) return nullptr;
  return twl::tb::ReadDriverInformation(printer.get(), level);
}

void Twl_Tb_Drv_DestroyDriverInfo(void* info) { twl::tb::FreeBlock(info); }

int Twl_Tb_Drv_GetDriverDataFile2(spooler::PrinterHandle printer, char* buffer, int size) {
  if (printer == nullptr || buffer == nullptr || size <= 0) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return 0;
  }
  const std::optional<std::string> path = twl::tb::DriverDataFileOf(printer);
  if (!path) return 0;
  return CopyWholeText(*path, buffer, size);
}

int Twl_Tb_Drv_GetDriverDataFile(const char* printer_name, char* buffer, int size) {
  if (printer_name == nullptr || *printer_name == '\0' || buffer == nullptr || size <= 0) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return 0;
  }
  const spooler::ScopedPrinter printer(printer_name, spooler::PrinterAccess::kUse);
  if (!printer) return 0;
  return Twl_Tb_Drv_GetDriverDataFile2(printer.get(), buffer, size);
}

}  // extern "C"
