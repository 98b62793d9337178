// Conversion of UTF-16 text to the package's single-byte code page 1252.
//
// Pure function; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace twl::tb {

// Writes the code page 1252 form of `text` to `out` (one byte per character;
// a surrogate pair is one character) and returns the number of bytes written;
// stops when `out` is full. Characters the code page lacks become '?'.
size_t Utf16ToCp1252(std::u16string_view text, std::span<char> out);

}  // namespace twl::tb
