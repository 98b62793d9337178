// printf-style formatting for the system's fixed texts ("%4.4X", "%2.2d",
// "%-10.10s ", "%8.8lu", "%2.1lf", ...). The conversions are the C library's.
// One difference from the system the texts were written for: `long` is 64
// bits here, so "%lu" and "%ld" take an unsigned long or long argument (cast a
// 32-bit value), and the compiler checks every call against its format.
// Safe from any thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace platform {

// The formatted text. An invalid format or conversion gives an empty text.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Formats into a caller's buffer of `size` bytes, the bounded form the
// system's texts were written with, except that the result is always
// terminated:
// - when the text and its NUL fit, writes them and returns the text's length;
// - otherwise writes the first size - 1 characters and a NUL and returns -1
//   (also when only the NUL did not fit);
// - returns -1 without writing for a null buffer or a size of 0, and -1 with
//   an empty buffer for an invalid format or conversion.
int FormatTo(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatToV(char* buffer, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

}  // namespace platform
