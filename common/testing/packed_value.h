// Reading a field of a packed record in a test assertion: the assertion
// macros take their operands by reference, and a reference to a field of a
// packed record may be misaligned. ValueOf copies the field first.
#pragma once

namespace twl::testing {

template <typename T>
constexpr T ValueOf(T value) {
  return value;
}

}  // namespace twl::testing
