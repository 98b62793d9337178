// Comparison without regard to case, for the names the system treats so:
// registry keys and value names, printer, driver and port names, file and
// folder names. Only the ASCII letters fold; every other byte or UTF-16 unit
// compares by its value (the names the package makes are ASCII, and folding
// other letters would depend on the encoding). Pure functions; safe from any
// thread.
#pragma once

#include <string_view>

namespace platform {

constexpr char AsciiToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// <0, 0 or >0 as `a` sorts before, with or after `b`, both folded to lower
// case first and then compared as unsigned bytes, as the C runtime's
// case-insensitive compare orders them (so '_' sorts before the letters).
int CompareIgnoreCase(std::string_view a, std::string_view b);
int CompareIgnoreCase(std::u16string_view a, std::u16string_view b);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// Ordering for maps and sets keyed by such names; transparent, so a lookup
// by std::string_view needs no copy.
struct LessIgnoreCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareIgnoreCase(a, b) < 0; }
};

}  // namespace platform
