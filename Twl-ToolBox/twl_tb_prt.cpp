/*
 * Reads a printer's spooler information into library memory blocks, extracts the driver name from
 * such a block, and writes information back. The create functions give their block to the caller,
 * who returns it through the destroy function, while the name lookup frees its own. Printers
 * opened here by name close when the function returns; a handle passed in is closed only by a
 * successful name lookup.
 */
#include "Twl-ToolBox/twl_tb_prt.h"

#include <cstring>
#include <memory>

#include "Twl-ToolBox/memory_block.h"
#include "Twl-ToolBox/spooler_information.h"
#include "platform/core/last_error.h"
#include "platform/spooler/printers.h"

namespace {

namespace spooler = platform::spooler;

// Lets a unique_ptr return the block to the library's allocator on every way out.
struct BlockDeleter {
  void operator()(void* block) const { twl::tb::FreeBlock(block); }
};

}  // namespace

extern "C" {

void* Twl_Tb_Prt_CreatePrinterInfo2(spooler::PrinterHandle printer, uint32_t level) {
  if (printer == nullptr) {
    platform::SetLastError(platform::kErrorInvalidHandle);
    return nullptr;
  }
  return twl::tb::ReadPrinterInformation(printer, level);
}

void* Twl_Tb_Prt_CreatePrinterInfo(const char* printer_name, uint32_t level) {
  if (printer_name == nullptr || *printer_name == '\0') {
    platform::SetLastError(platform::kErrorInvalidPrinterName);
    return nullptr;
  }
  const spooler::ScopedPrinter printer(printer_name, spooler::PrinterAccess::kUse);
  if (!printer) return nullptr;
  return twl::tb::ReadPrinterInformation(printer.get(), level);
}

void Twl_Tb_Prt_DestroyPrinterInfo(void* info) { twl::tb::FreeBlock(info); }

int Twl_Tb_Prt_GetPrinterNameFromHandle(spooler::PrinterHandle printer, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    platform::SetLastError(platform::kErrorCantOpen);
    return 0;
  }
  buffer[0] = '\0';
  // Level 2 is fixed because the cast below reads that level's structure. A null handle joins the
  // failed-read path.
  const std::unique_ptr<void, BlockDeleter> block(printer ? twl::tb::ReadPrinterInformation(printer, 2) : nullptr);
  if (!block) {
    platform::SetLastError(platform::kErrorCantOpen);
    return 0;
  }
  const char* name = static_cast<const spooler::PrinterInfo2*>(block.get())->driver_name;
  const size_t length = std::strlen(name);
  // Equality fails too, since the NUL needs room: a 7-character name needs size 8 and returns 8.
  if (length >= static_cast<size_t>(size)) {
    platform::SetLastError(platform::kErrorInsufficientBuffer);
    return 0;
  }
  std::memcpy(buffer, name, length + 1);
  // The caller hands the handle over with the call; it is done with it.
  spooler::ClosePrinter(printer);
  return static_cast<int>(length) + 1;
}

int Twl_Tb_Prt_SavePrinterInfo(const char* printer_name, const void* info, uint32_t level) {
  if (printer_name == nullptr || *printer_name == '\0') return 0;
  const spooler::ScopedPrinter printer(printer_name, spooler::PrinterAccess::kFull);
  if (printer) spooler::SetPrinter(printer.get(), level, info, spooler::kPrinterControlSetStatus);
  return 0;
}

}  // extern "C"
