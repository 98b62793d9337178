#include "platform/spooler/printer_data.h"

#include <cstring>
#include <string>

#include "platform/core/last_error.h"
#include "platform/spooler/detail/handle_table.h"
#include "platform/spooler/detail/live_values.h"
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

static_assert(kMaxPublishedDataSize == detail::kMaxLiveValueSize);

// The printer of the handle, checked for access and existence, and the path
// of its data key. An error number, or kErrorSuccess.
uint32_t Prepare(PrinterHandle printer, const char* key, bool writing, std::string* path, std::string* name = nullptr) {
  const auto handle = detail::LookUpPrinterHandle(printer);
  if (!handle) return kErrorInvalidHandle;
  if (!key || !*key) return kErrorInvalidParameter;
  if (writing && handle->access != PrinterAccess::kFull) return kErrorAccessDenied;
  if (!detail::OpenPrinterKey(handle->printer, Access::kRead)) return GetLastError();
  *path = detail::JoinKey(detail::JoinKey(detail::kPrintersPath, handle->printer), key);
  if (name) *name = handle->printer;
  return kErrorSuccess;
}

// A value name of the system's functions: null is the key's default value.
std::string_view NameOf(const char* value_name) { return value_name ? value_name : ""; }

// Reports a value as GetPrinterDataEx does, `value` being what was found.
uint32_t Hand(const registry::Value& value, uint32_t* type, uint8_t* data, uint32_t size, uint32_t* needed) {
  const auto value_size = static_cast<uint32_t>(value.data.size());
  if (type) *type = value.type;
  *needed = value_size;
  if (!data) return Result(value_size == 0 ? kErrorSuccess : kErrorMoreData);
  if (size < value_size) return Result(kErrorMoreData);
  if (value_size > 0) std::memcpy(data, value.data.data(), value_size);
  return Result(kErrorSuccess);
}

}  // namespace

uint32_t GetPrinterDataEx(PrinterHandle printer, const char* key, const char* value_name, uint32_t* type, uint8_t* data,
                          uint32_t size, uint32_t* needed) {
  std::string path;
  std::string printer_name;
  if (const uint32_t error = Prepare(printer, key, false, &path, &printer_name)) return Result(error);
  if (!needed) return Result(kErrorInvalidParameter);
  // A published value stands for the printer's data as it is now.
  if (const auto live = detail::ReadLiveValue({printer_name, key, NameOf(value_name)})) {
    return Hand(*live, type, data, size, needed);
  }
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
  std::string printer_name;
  if (const uint32_t error = Prepare(printer, key, true, &path, &printer_name)) return Result(error);
  if (!data && size > 0) return Result(kErrorInvalidParameter);
  const Key data_key = Key::Create(Hive::kLocalMachine, path);
  if (!data_key) return LastErrorOr(kErrorInvalidParameter);
  if (!data_key.SetValue(NameOf(value_name), type, {data, size})) return LastErrorOr(kErrorInvalidParameter);
  // The stored value is now the printer's: a published one would hide it.
  detail::ForgetLiveValue({printer_name, key, NameOf(value_name)});
  return Result(kErrorSuccess);
}

uint32_t PublishPrinterDataEx(PrinterHandle printer, const char* key, const char* value_name, uint32_t type,
                              const uint8_t* data, uint32_t size) {
  const auto handle = detail::LookUpPrinterHandle(printer);
  if (!handle) return Result(kErrorInvalidHandle);
  if (!key || !*key || (!data && size > 0)) return Result(kErrorInvalidParameter);
  if (handle->access != PrinterAccess::kFull) return Result(kErrorAccessDenied);
  // The printer's existence is checked when the value gets its place; after
  // that a deletion of the printer frees the place, and the next publish
  // checks again.
  uint32_t refusal = kErrorSuccess;
  const auto may_place = [&] {
    if (detail::OpenPrinterKey(handle->printer, Access::kRead)) return true;
    refusal = GetLastError();
    return false;
  };
  switch (detail::PublishLiveValue({handle->printer, key, NameOf(value_name)}, type, {data, size}, may_place)) {
    case detail::LivePublish::kPublished:
      return Result(kErrorSuccess);
    case detail::LivePublish::kRefused:
      return Result(refusal);
    case detail::LivePublish::kNoPlace:
      break;
  }
  return SetPrinterDataEx(printer, key, value_name, type, data, size);
}

uint32_t DeletePrinterDataEx(PrinterHandle printer, const char* key, const char* value_name) {
  std::string path;
  std::string printer_name;
  if (const uint32_t error = Prepare(printer, key, true, &path, &printer_name)) return Result(error);
  const bool was_live = detail::ForgetLiveValue({printer_name, key, NameOf(value_name)});
  const Key data_key = Key::Open(Hive::kLocalMachine, path, Access::kAll);
  if (!data_key || !data_key.DeleteValue(NameOf(value_name))) {
    // A value that was only published is gone all the same.
    if (was_live && GetLastError() == kErrorFileNotFound) return Result(kErrorSuccess);
    return LastErrorOr(kErrorFileNotFound);
  }
  return Result(kErrorSuccess);
}

}  // namespace platform::spooler
