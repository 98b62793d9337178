// Text fields of fixed size in records, state blocks and printer answers:
// read up to the first NUL (a full field has no terminator), written cut to
// leave room for one. Plain functions, safe from any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace twl {

// The bytes up to the first NUL, at most `width` of them.
inline std::string FieldText(const char* field, size_t width) {
  const void* end = std::memchr(field, '\0', width);
  const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : width;
  return std::string(field, length);
}

template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// `text` cut to N - 1 bytes, the rest of the field zero: always terminated.
template <size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace twl
