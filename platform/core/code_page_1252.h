// Code page 1252, the single-byte text of the package's records, INI files,
// printer data and report texts, and its conversion to the Unicode forms used
// at display and file-system boundaries (UTF-8) and by wide interfaces
// (UTF-16).
//
// The mapping is the system's own: 0x80..0x9F carry the typographic
// characters (euro sign, quotation marks, dashes, ...), and the five bytes the
// code page leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) map to the control
// characters of the same number, both ways. A character with no single-byte
// form, an invalid UTF-8 sequence and an unpaired surrogate each become one
// '?'. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character of one code-page byte (every byte has one).
char16_t Cp1252ToUnicode(uint8_t byte);

// The code-page byte of a Unicode character, '?' when it has none.
uint8_t UnicodeToCp1252(char32_t code_point);

std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view utf8);

std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view utf16);

}  // namespace platform
