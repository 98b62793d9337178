#include "platform/spooler/printer_data.h"

#include <string>

#include "platform/core/last_error.h"
#include "platform/spooler/detail/handle_table.h"
#include "platform/spooler/detail/registry_layout.h"

namespace platform::spooler {

using registry::Access;
using registry::Hive;
using registry::Key;

namespace {

uint32_t Result(uint32_t error) {
  SetLastError(error);
  return error;
}

uint32_t LastErrorOr(uint32_t fallback) {
  const uint32_t error = GetLastError();
  return Result(error == kErrorSuccess ? fallback : error);
}

// The printer of the handle, checked for access and existence, and the path
// of its data key. An error number, or kErrorSuccess.
uint32_t Prepare(PrinterHandle printer, const char* key, bool writing, std::string* path) {
  const auto handle = detail::LookUpPrinterHandle(printer);
  if (!handle) return kErrorInvalidHandle;
  if (!key || !*key) return kErrorInvalidParameter;
  if (writing && handle->access != PrinterAccess::kFull) return kErrorAccessDenied;
  if (!detail::OpenPrinterKey(handle->printer, Access::kRead)) return GetLastError();
  *path = detail::JoinKey(detail::JoinKey(detail::kPrintersPath, handle->printer), key);
  return kErrorSuccess;
}

}  // namespace

uint32_t GetPrinterDataEx(PrinterHandle printer, const char* key, const char* value_name, uint32_t* type, uint8_t* data,
                          uint32_t size, uint32_t* needed) {
  std::string path;
  if (const uint32_t error = Prepare(printer, key, false, &path)) return Result(error);
  if (!needed) return Result(kErrorInvalidParameter);
  const Key data_key = Key::Open(Hive::kLocalMachine, path);
  if (!data_key) return LastErrorOr(kErrorFileNotFound);
  const std::string_view name = value_name ? value_name : "";
  uint32_t value_type = 0;
  uint32_t value_size = 0;
  if (!data_key.QueryValue(name, &value_type, nullptr, &value_size)) return LastErrorOr(kErrorFileNotFound);
  if (type) *type = value_type;
  *needed = value_size;
  if (!data) return Result(value_size == 0 ? kErrorSuccess : kErrorMoreData);
  if (size < value_size) return Result(kErrorMoreData);
  uint32_t read = size;
  if (!data_key.QueryValue(name, &value_type, data, &read)) {
    // The value changed between the two reads; report what it is now.
    if (GetLastError() == kErrorMoreData) *needed = read;
    return LastErrorOr(kErrorFileNotFound);
  }
  if (type) *type = value_type;
  *needed = read;
  return Result(kErrorSuccess);
}

uint32_t SetPrinterDataEx(PrinterHandle printer, const char* key, const char* value_name, uint32_t type,
                          const uint8_t* data, uint32_t size) {
  std::string path;
  if (const uint32_t error = Prepare(printer, key, true, &path)) return Result(error);
  if (!data && size > 0) return Result(kErrorInvalidParameter);
  const Key data_key = Key::Create(Hive::kLocalMachine, path);
  if (!data_key) return LastErrorOr(kErrorInvalidParameter);
  if (!data_key.SetValue(value_name ? value_name : "", type, {data, size})) return LastErrorOr(kErrorInvalidParameter);
  return Result(kErrorSuccess);
}

uint32_t DeletePrinterDataEx(PrinterHandle printer, const char* key, const char* value_name) {
  std::string path;
  if (const uint32_t error = Prepare(printer, key, true, &path)) return Result(error);
  const Key data_key = Key::Open(Hive::kLocalMachine, path, Access::kAll);
  if (!data_key) return LastErrorOr(kErrorFileNotFound);
  if (!data_key.DeleteValue(value_name ? value_name : "")) return LastErrorOr(kErrorFileNotFound);
  return Result(kErrorSuccess);
}

}  // namespace platform::spooler
