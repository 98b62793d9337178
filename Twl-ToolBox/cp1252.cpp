#include "Twl-ToolBox/cp1252.h"

#include <array>

namespace twl::tb {
namespace {

constexpr char kUnmappable = '?';

// The characters of bytes 0x80..0x9F; 0 where the code page leaves the byte
// undefined (those bytes stand for the control character of the same value).
constexpr std::array<char16_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char EncodeCharacter(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < kHighControlRange.size(); ++i) {
    if (kHighControlRange[i] == c) return static_cast<char>(0x80 + i);
  }
  return kUnmappable;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

size_t Utf16ToCp1252(std::u16string_view text, std::span<char> out) {
  size_t written = 0;
  for (size_t i = 0; i < text.size() && written < out.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;  // no character outside the basic plane exists in the code page
      out[written++] = kUnmappable;
    } else {
      out[written++] = EncodeCharacter(c);
    }
  }
  return written;
}

}  // namespace twl::tb
