// Internal to the install facility: system error numbers for errno values,
// and the small helpers that set them. Safe from any thread.
#pragma once

#include <cstdint>

#include "platform/core/last_error.h"

namespace platform::install::detail {

// The system error number that stands for an errno value.
uint32_t ErrorFromErrno(int error_number);

// Sets the thread last error and returns false.
inline bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

// Sets the thread last error from errno and returns false.
bool FailWithErrno();

}  // namespace platform::install::detail
