/*
 * Turns setting values into the text kept in XML elements and back again. The escaping pair rests
 * on SequenceLetter and ControlOfLetter, which must stay exact inverses, or a written text no
 * longer reads back as it was. Both number readers take the same path: Magnitude strips blanks and
 * the sign, ReadMagnitude converts the digits in 64 bits, and only then does each reader clamp to
 * its own 32-bit range. Unreadable numbers give 0 rather than an error; only the hex decoder
 * reports failure.
 */
#include "Twl-ToolBox2/settings_text.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace twl::tb2 {
namespace {

// The letter of a control character's sequence, or 0.
char SequenceLetter(char c) {
  // The result 0 doubles as "no sequence", so callers can test it as a condition.
  switch (c) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\f': return 'f';
    case '\r': return 'r';
    case '\n': return 'n';
    default: return 0;
  }
}

char ControlOfLetter(char letter) {
  switch (letter) {
    case 'b': return '\b';
    case 't': return '\t';
    case 'f': return '\f';
    case 'r': return '\r';
    case 'n': return '\n';
    default: return 0;
  }
}

bool IsSequenceLetter(char c) { return ControlOfLetter(c) != 0; }

// Matches are looked for in the old text only, so inserted text is never matched again. `from`
// must not be empty: the search would then find the same place forever.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out.append(to);
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Splits off blanks and one sign; nullopt when no digit can follow (a second
// sign or a blank after the sign), which reads as 0.
std::optional<std::string_view> Magnitude(std::string_view text, bool& negative) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // This check is needed because strtoull skips blanks and takes a sign itself: without it "+-5"
  // would read as minus 5 instead of 0.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  return text.substr(i);
}

// The magnitude's value and whether it passed 64 bits.
uint64_t ReadMagnitude(std::string_view digits, bool& overflow) {
  // The copy supplies the terminating NUL that strtoull needs and a view does not promise.
  const std::string copy(digits);
  // strtoull sets errno only on failure, so an old ERANGE would otherwise look like an overflow
  // here.
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose: "0x1F" gives 31, "010" gives 8, "10" gives 10.
  const unsigned long long value = std::strtoull(copy.c_str(), &end, 0);
  overflow = errno == ERANGE;
  return value;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (const char letter = SequenceLetter(c)) {
      out += '\\';
      out += letter;
    } else if (c == '\\') {
      // What follows this backslash once escaped: another backslash (for a
      // backslash or a control character) or a plain character.
      const bool next_begins_sequence =
          i + 1 < text.size() &&
          (text[i + 1] == '\\' || SequenceLetter(text[i + 1]) != 0 || IsSequenceLetter(text[i + 1]));
      out += '\\';
      // A backslash before a tab is written as three backslashes and "t"; the reader takes the
      // first two as one backslash and the rest as the tab. Before "x" it stays single.
      if (next_begins_sequence) out += '\\';
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A backslash at the very end has nothing to combine with and is copied as it is.
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    const char next = text[i + 1];
    // This test comes before the single-letter one and looks two characters ahead. In "\\x" the
    // pair begins no sequence, so both backslashes are kept, one per round.
    if (next == '\\' && i + 2 < text.size() && (text[i + 2] == '\\' || IsSequenceLetter(text[i + 2]))) {
      out += '\\';
      i += 2;
    } else if (IsSequenceLetter(next)) {
      out += ControlOfLetter(next);
      i += 2;
    } else {
      out += '\\';
      ++i;
    }
  }
  return out;
}

std::string EscapeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Working character by character keeps the ampersand of a written entity from being escaped
    // again.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string UnescapeEntities(std::string_view text) {
  std::string out(text);
  ReplaceAll(out, "&lt;", "<");
  ReplaceAll(out, "&gt;", ">");
  ReplaceAll(out, "&quot;", "\"");
  ReplaceAll(out, "&apos;", "'");
  // The ampersand goes last: "&amp;lt;" must end as the text "&lt;", and an earlier turn would let
  // it become "<".
  ReplaceAll(out, "&amp;", "&");
  return out;
}

std::string ElementNameOfKey(std::string_view key) {
  std::string name(key);
  for (char& c : name) {
    // Only the space is replaced, so "Paper Size" and "Paper_Size" share one element name.
    if (c == ' ') c = '_';
  }
  return name;
}

std::string HexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

bool DecodeHexText(std::string_view text, std::span<uint8_t> out) {
  if (text.size() != out.size() * 2) return false;
  auto digit = [](char c) {
    // Without the unsigned step, bytes above 127 would be negative where char is signed and take
    // the wrong branch.
    const int code = static_cast<unsigned char>(c);
    return code >= 'A' ? code - 55 : code - 48;
  };
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned value = static_cast<unsigned>(digit(text[2 * i]) << 4) | static_cast<unsigned>(digit(text[2 * i + 1]));
    // Digits can exceed 15: 'a' counts 97 - 55 = 42, so "a0" makes 0x2A0 and is stored as 0xA0.
    out[i] = static_cast<uint8_t>(value & 0xFF);
  }
  return true;
}

uint32_t ReadUnsigned32(std::string_view text) {
  bool negative = false;
  const std::optional<std::string_view> digits = Magnitude(text, negative);
  if (!digits) return 0;
  bool overflow = false;
  const uint64_t magnitude = ReadMagnitude(*digits, overflow);
  // The range is checked before the sign, so "-5000000000" also gives 0xFFFFFFFF, while "-2" wraps
  // to 0xFFFFFFFE.
  if (overflow || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  const auto value = static_cast<uint32_t>(magnitude);
  return negative ? static_cast<uint32_t>(0u - value) : value;
}

int32_t ReadSigned32(std::string_view text) {
  bool negative = false;
  const std::optional<std::string_view> digits = Magnitude(text, negative);
  if (!digits) return 0;
  bool overflow = false;
  const uint64_t magnitude = ReadMagnitude(*digits, overflow);
  if (negative) {
    if (overflow || magnitude > 0x80000000ull) return INT32_MIN;
    // Negated in 64 bits, because the magnitude 2147483648 is allowed here but does not fit an
    // int32_t.
    return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  }
  if (overflow || magnitude > 0x7FFFFFFFull) return INT32_MAX;
  return static_cast<int32_t>(magnitude);
}

bool ReadBoolean(std::string_view text) {
  // The exact length keeps the loop inside the text and rules out "true " and "1".
  if (text.size() != 4) return false;
  static constexpr char kTrue[] = "true";
  for (size_t i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kTrue[i]) return false;
  }
  return true;
}

}  // namespace twl::tb2
