#include "platform/spooler/printer_handle.h"

#include <cstdint>
#include <memory>

#include "platform/core/handle_table.h"
#include "platform/core/last_error.h"
#include "platform/spooler/detail/handle_table.h"
#include "platform/spooler/detail/registry_layout.h"

namespace platform::spooler {
namespace {

// Handles are numbers never given out twice (see HandleTable), so a stale
// handle can never reach another caller's printer.
platform::HandleTable<PrinterHandleRecord, PrinterHandle>& Table() {
  // Never destroyed: handles may still be closed while the process ends.
  static auto* const table = new platform::HandleTable<PrinterHandleRecord, PrinterHandle>(0x10000, 8);
  return *table;
}

}  // namespace

namespace detail {

std::shared_ptr<PrinterHandleRecord> LookUpHandle(PrinterHandle handle) {
  std::shared_ptr<PrinterHandleRecord> record = handle ? Table().Find(handle) : nullptr;
  if (!record) SetLastError(kErrorInvalidHandle);
  return record;
}

std::shared_ptr<PrinterHandleRecord> LookUpPrinterHandle(PrinterHandle handle) {
  std::shared_ptr<PrinterHandleRecord> record = LookUpHandle(handle);
  if (record && record->printer.empty()) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  return record;
}

}  // namespace detail

namespace {
thread_local const ScopedStopCheck* innermost_stop_check = nullptr;
}  // namespace

ScopedStopCheck::ScopedStopCheck(const std::atomic<bool>& stopping)
    : stopping_(stopping), outer_(innermost_stop_check) {
  innermost_stop_check = this;
}

ScopedStopCheck::~ScopedStopCheck() { innermost_stop_check = outer_; }

bool ScopedStopCheck::StoppingOnThisThread() {
  for (const ScopedStopCheck* check = innermost_stop_check; check; check = check->outer_) {
    if (check->stopping_.load()) return true;
  }
  return false;
}

PrinterHandle OpenPrinter(const char* name, PrinterAccess access) {
  if (ScopedStopCheck::StoppingOnThisThread()) {
    SetLastError(kErrorServiceNotActive);
    return nullptr;
  }
  auto record = std::make_shared<PrinterHandleRecord>();
  record->access = access;
  if (name != nullptr && *name != '\0') {
    const registry::Key key = detail::OpenPrinterKey(name, registry::Access::kRead);
    if (!key) return nullptr;
    // The handle keeps the name as the printer was created, whatever case the caller used.
    record->printer = key.GetString(detail::kPrinterName).value_or(name);
  }
  if (access == PrinterAccess::kFull && !detail::CallerIsAdministrator()) {
    SetLastError(kErrorAccessDenied);
    return nullptr;
  }
  return Table().Add(std::move(record));
}

bool ClosePrinter(PrinterHandle handle) {
  const std::shared_ptr<PrinterHandleRecord> record = handle ? Table().Remove(handle) : nullptr;
  if (!record) return detail::Fail(kErrorInvalidHandle);
  detail::AbandonDocument(*record);
  return true;
}

}  // namespace platform::spooler
