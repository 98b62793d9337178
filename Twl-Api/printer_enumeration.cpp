/*
 * Walks the printers that the spooler reports and picks out those whose driver name matches the
 * product line. Starting an enumeration takes one snapshot into a heap object, records its address
 * in the shared handle table and returns it as the handle. Later calls move a cursor through that
 * snapshot, so printers added afterwards do not appear. Ending it frees the snapshot together with
 * the names handed out from it. The single-printer checks need no handle and apply the same
 * driver-name test.
 */
#include "Twl-Api/printer_enumeration.h"

#include <cstdint>
#include <memory>
#include <new>

#include "Twl-Api/handle_table.h"
#include "Twl-Api/twl_api.h"
#include "Twl-ToolBox/twl_tb_prt.h"
#include "platform/core/last_error.h"
#include "platform/spooler/printers.h"

namespace twl::api {
namespace {

namespace spooler = platform::spooler;

// A snapshot of the machine's printers at level 2, all of them; the product
// line is picked out while walking it.
struct PrinterEnumHandle {
  static constexpr uint32_t kMagic = 0x23A73CF3;
  uint32_t magic = kMagic;
  std::unique_ptr<uint8_t[]> printers;  // the spooler's block: the records, then their texts
  uint32_t size = 0;
  uint32_t count = 0;
  uint32_t next = 0;  // the record to look at first on a call without restart

  const spooler::PrinterInfo2& at(uint32_t index) const {
    return reinterpret_cast<const spooler::PrinterInfo2*>(printers.get())[index];
  }
};

constexpr uint32_t kEnumFlags = spooler::kPrinterEnumLocal | spooler::kPrinterEnumConnections;

// Reads the snapshot in the spooler's two steps. A printer added between the
// steps makes the second one too small; it is asked again a few times.
bool ReadPrinters(PrinterEnumHandle& list) {
  // The first pass has no buffer and just learns the size, so up to three passes can fill one.
  // When a read with a buffer falls short, needed already holds the new size and the sizing call
  // is skipped.
  for (int attempt = 0; attempt < 4; ++attempt) {
    uint32_t needed = 0;
    uint32_t returned = 0;
    if (list.size > 0 &&
        spooler::EnumPrinters(kEnumFlags, nullptr, 2, list.printers.get(), list.size, &needed, &returned)) {
      list.count = returned;
      return true;
    }
    if (list.size == 0 && spooler::EnumPrinters(kEnumFlags, nullptr, 2, nullptr, 0, &needed, &returned)) {
      list.count = 0;  // no printer at all
      return true;
    }
    if (platform::GetLastError() != platform::kErrorInsufficientBuffer) return false;
    list.printers.reset(new (std::nothrow) uint8_t[needed]);
    list.size = list.printers ? needed : 0;
    if (!list.printers) {
      platform::SetLastError(kApiErrorNoMemory);
      return false;
    }
  }
  return false;
}

std::optional<uint32_t> NextProductLineIndex(const PrinterEnumHandle& list, uint32_t from) {
  for (uint32_t i = from; i < list.count; ++i) {
    if (IsProductLineDriver(list.at(i).driver_name)) return i;
  }
  return std::nullopt;
}

PrinterEnumHandle* FindEnumHandle(void* handle) {
  // The table lookup comes before the magic test, because reading magic through a freed pointer
  // would touch memory that is gone.
  if (handle == nullptr || !EnumHandles().Contains(handle) ||
      static_cast<PrinterEnumHandle*>(handle)->magic != PrinterEnumHandle::kMagic) {
    platform::SetLastError(kApiErrorInvalidArgument);
    return nullptr;
  }
  return static_cast<PrinterEnumHandle*>(handle);
}

}  // namespace

bool IsProductLineDriver(std::string_view driver_name) {
  return driver_name.find("Quarnholt Trevalo M") != std::string_view::npos ||
         driver_name.find("Quarnholt M-") != std::string_view::npos;
}

PrinterKind ClassifyPrinter(const char* printer_name, std::string* port_name) {
  if (printer_name == nullptr) return PrinterKind::kMissing;
  void* block = Twl_Tb_Prt_CreatePrinterInfo(printer_name, 2);
  if (block == nullptr) {
    return platform::GetLastError() == platform::kErrorInvalidPrinterName ? PrinterKind::kMissing
                                                                          : PrinterKind::kUnreadable;
  }
  const auto* info = static_cast<const spooler::PrinterInfo2*>(block);
  const bool ours = IsProductLineDriver(info->driver_name);
  // Filled for a foreign printer too, but left as it was when the printer is missing or
  // unreadable. The text is copied before its block is destroyed.
  if (port_name != nullptr) *port_name = info->port_name ? info->port_name : "";
  Twl_Tb_Prt_DestroyPrinterInfo(block);
  return ours ? PrinterKind::kProductLine : PrinterKind::kForeign;
}

std::optional<std::string> FirstProductLinePrinter() {
  PrinterEnumHandle list;
  if (!ReadPrinters(list)) return std::nullopt;
  const auto index = NextProductLineIndex(list, 0);
  if (!index) return std::nullopt;
  // Copied, since the snapshot that holds the name is freed on return.
  return std::string(list.at(*index).printer_name);
}

}  // namespace twl::api

using twl::api::PrinterEnumHandle;

extern "C" {

void* Twl_Api_Pe_PrinterEnumStart(void) {
  auto list = std::unique_ptr<PrinterEnumHandle>(new (std::nothrow) PrinterEnumHandle);
  if (!list) {
    platform::SetLastError(kApiErrorNoMemory);
    return nullptr;
  }
  if (!twl::api::ReadPrinters(*list)) return nullptr;
  if (!twl::api::NextProductLineIndex(*list, 0)) {
    platform::SetLastError(kApiErrorNoMorePrinters);
    return nullptr;
  }
  // Registered while the unique_ptr still owns the list, so a failed Add frees it on return.
  if (!twl::api::EnumHandles().Add(list.get())) {
    platform::SetLastError(kApiErrorNoMemory);
    return nullptr;
  }
  return list.release();
}

const char* Twl_Api_Pe_PrinterEnum(void* handle, uint8_t restart) {
  PrinterEnumHandle* list = twl::api::FindEnumHandle(handle);
  if (list == nullptr) return nullptr;
  const auto index = twl::api::NextProductLineIndex(*list, restart ? 0 : list->next);
  if (!index) {
    // Stays past the end: later calls without restart keep saying so.
    list->next = list->count;
    platform::SetLastError(kApiErrorNoMorePrinters);
    return nullptr;
  }
  // With matches at records 1 and 3 of four, successive calls find 1 (next becomes 2), 3 (next
  // becomes 4), then nothing; a restart finds 1 again. The returned name stays valid until the
  // handle is ended.
  list->next = *index + 1;
  return list->at(*index).printer_name;
}

int Twl_Api_Pe_PrinterEnumEnd(void* handle) {
  PrinterEnumHandle* list = twl::api::FindEnumHandle(handle);
  if (list == nullptr) return 0;
  // Forgotten before the delete: afterwards a new handle could get the same address, and a late
  // Remove would drop its entry.
  twl::api::EnumHandles().Remove(list);
  list->magic = 0;
  delete list;
  return 1;
}

int Twl_Api_Pe_ValidatePrinterName(const char* printer_name) {
  switch (twl::api::ClassifyPrinter(printer_name)) {
    case twl::api::PrinterKind::kProductLine:
      return 1;
    case twl::api::PrinterKind::kForeign:
      return 0;
    case twl::api::PrinterKind::kMissing:
    case twl::api::PrinterKind::kUnreadable:
      break;
  }
  // Replaces the error left by the lookup, so missing and unreadable printers look alike; a
  // foreign printer returns above without setting one.
  platform::SetLastError(platform::kErrorCantOpen);
  return 0;
}

}  // extern "C"
