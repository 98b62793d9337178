// How the XML settings file turns values into element texts and back: the
// escaping of control characters and of the five XML special characters, the
// element name of a key, the hex form of byte values and the reading of
// numbers. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace twl::tb2 {

// Backspace, tab, form feed, carriage return and line feed become "\b", "\t",
// "\f", "\r" and "\n". A backslash becomes "\\" when the escaped text after
// it begins with a backslash or one of the letters b, t, f, r, n, so no
// backslash of the value can be read as the start of a sequence; every other
// backslash stays single, as older files hold them.
std::string EscapeControlCharacters(std::string_view text);
// The reverse, in one pass from the left: "\\" before a backslash or one of
// the five letters is one backslash, "\b" ... "\n" are the control
// characters, and any other backslash stands for itself. So texts written by
// older versions (single backslashes) read as before, except where those
// versions themselves turned a path's "\t" into a tab.
std::string UnescapeControlCharacters(std::string_view text);

// "&", "<", ">", '"' and "'" become their entities, "&" first.
std::string EscapeEntities(std::string_view text);
// "&lt;", "&gt;", "&quot;", "&apos;" and "&amp;" become the characters again,
// each replaced throughout in this order.
std::string UnescapeEntities(std::string_view text);

// The key with every blank replaced by an underscore.
std::string ElementNameOfKey(std::string_view key);

// Two upper-case hex digits per byte.
std::string HexText(std::span<const uint8_t> bytes);
// Bytes of a text of exactly 2 x out.size() characters, each pair read as
// two digits: a character at or above 'A' counts as its code minus 55, any
// other as its code minus 48, and the byte keeps the low 8 bits of
// first << 4 | second. False (and `out` untouched) for another length.
bool DecodeHexText(std::string_view text, std::span<uint8_t> out);

// Numbers as the C library reads them with base 0 on a system whose long is
// 32 bits: blanks, a sign, then decimal, "0x" hex or leading-"0" octal
// digits, up to the first other character; no digits read as 0. Unsigned
// values beyond 32 bits read as 0xFFFFFFFF (a minus sign negates modulo
// 2^32); signed values stop at the ends of the 32-bit range.
uint32_t ReadUnsigned32(std::string_view text);
int32_t ReadSigned32(std::string_view text);

// "true" in any case of letters.
bool ReadBoolean(std::string_view text);

}  // namespace twl::tb2
