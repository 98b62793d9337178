/*
 * Both string widths share one template that folds and compares unit by unit and stops at the
 * first difference. The equality and prefix tests check lengths first, then expect 0 from it.
 */
#include "platform/core/ascii_case.h"

#include <algorithm>
#include <type_traits>

namespace platform {
namespace {

template <typename Unit>
constexpr auto Folded(Unit c) {
  using Unsigned = std::make_unsigned_t<Unit>;
  // Where char is signed, a byte such as 0xE9 would be negative without this cast and sort before
  // the ASCII letters.
  const auto u = static_cast<Unsigned>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<Unsigned>(u - 'A' + 'a') : u;
}

template <typename Unit>
int Compare(std::basic_string_view<Unit> a, std::basic_string_view<Unit> b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto x = Folded(a[i]);
    const auto y = Folded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // The common part is equal, so length decides: "LPT" sorts before "lpt1".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int CompareIgnoreCase(std::string_view a, std::string_view b) { return Compare(a, b); }
int CompareIgnoreCase(std::u16string_view a, std::u16string_view b) { return Compare(a, b); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return a.size() == b.size() && Compare(a, b) == 0; }
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && Compare(a, b) == 0;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Compare(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace platform
