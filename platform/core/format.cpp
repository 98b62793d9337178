#include "platform/core/format.h"

#include <cstdio>

namespace platform {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

std::string FormatV(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  // Writing through data() includes the terminator slot std::string keeps.
  if (std::vsnprintf(text.data(), text.size() + 1, format, args) != length) return std::string();
  return text;
}

int FormatTo(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatToV(buffer, size, format, args);
  va_end(args);
  return result;
}

int FormatToV(char* buffer, size_t size, const char* format, va_list args) {
  if (buffer == nullptr || size == 0) return -1;
  const int length = std::vsnprintf(buffer, size, format, args);
  if (length < 0) {
    buffer[0] = '\0';
    return -1;
  }
  // vsnprintf already cut the text and terminated it when it did not fit.
  return static_cast<size_t>(length) < size ? length : -1;
}

}  // namespace platform
