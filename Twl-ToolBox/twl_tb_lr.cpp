/*
 * Reads and writes single values below the local machine's registry hive. Each exported call
 * checks its arguments and then goes through QueryInto or StoreString, which open the key for that
 * one operation. The string calls differ from the raw ones only in their care for the terminating
 * NUL. Running out of memory is caught in each exported call and becomes a 0 with an error code,
 * so that exception does not reach a C caller.
 */
#include "Twl-ToolBox/twl_tb_lr.h"

#include <cstring>
#include <new>
#include <span>

#include "platform/core/last_error.h"
#include "platform/registry/registry.h"

namespace {

namespace reg = platform::registry;

// Returns the failure result itself, so that a call can set the error and leave in one statement.
int InvalidArgument() {
  platform::SetLastError(platform::kErrorInvalidParameter);
  return 0;
}

int OutOfMemory() {
  platform::SetLastError(platform::kErrorNotEnoughMemory);
  return 0;
}

bool QueryInto(const char* subkey, const char* value_name, void* buffer, uint32_t size) {
  const reg::Key key = reg::Key::Open(reg::Hive::kLocalMachine, subkey, reg::Access::kRead);
  if (!key) return false;
  // The query takes the size through a pointer, so it gets a copy. What it leaves there is not
  // passed on: the caller learns only success or failure, not the value's length.
  uint32_t capacity = size;
  return key.QueryValue(value_name, nullptr, static_cast<uint8_t*>(buffer), &capacity);
}

bool StoreString(const char* subkey, const char* value_name, std::span<const uint8_t> bytes) {
  const reg::Key key = reg::Key::Create(reg::Hive::kLocalMachine, subkey, reg::Access::kAll);
  if (!key) return false;
  return key.SetValue(value_name, reg::kRegSz, bytes);
}

}  // namespace

extern "C" {

int Twl_Tb_Lr_GetRegKeyData(const char* subkey, const char* value_name, void* buffer, uint32_t size) {
  if (subkey == nullptr || value_name == nullptr || buffer == nullptr || size == 0) return InvalidArgument();
  try {
    return QueryInto(subkey, value_name, buffer, size) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

int Twl_Tb_Lr_GetRegKeyString(const char* subkey, const char* value_name, char* buffer, uint32_t size) {
  if (subkey == nullptr || value_name == nullptr || buffer == nullptr || size == 0) return InvalidArgument();
  // Zeroing first ends a shorter value that was stored without a NUL: the three bytes abc read
  // into 8 bytes come out as abc.
  std::memset(buffer, 0, size);
  int result = 0;
  try {
    result = QueryInto(subkey, value_name, buffer, size) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    result = OutOfMemory();
  }
  // A stored string need not carry its NUL; the caller's text ends here anyway.
  buffer[size - 1] = '\0';
  return result;
}

int Twl_Tb_Lr_SetRegKeyData(const char* subkey, const char* value_name, const void* data, uint32_t size) {
  if (subkey == nullptr || value_name == nullptr || data == nullptr || size == 0) return InvalidArgument();
  try {
    // The bytes are stored with the string type whatever they hold, and no NUL is added.
    return StoreString(subkey, value_name, {static_cast<const uint8_t*>(data), size}) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

int Twl_Tb_Lr_SetRegKeyString(const char* subkey, const char* value_name, const char* text) {
  if (subkey == nullptr || value_name == nullptr || text == nullptr) return InvalidArgument();
  try {
    // The NUL is counted in, so abc is stored as four bytes.
    const size_t size = std::strlen(text) + 1;
    return StoreString(subkey, value_name, {reinterpret_cast<const uint8_t*>(text), size}) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

}  // extern "C"
