// Fuzz target of key paths and names. A path is taken exactly when each of its
// '\'-separated names (one trailing '\' allowed) is a valid key name, and the
// names it gives join back to the path. The case folding under which names
// compare keeps the length, is idempotent, leaves no ASCII lower-case letter,
// and folds a name and its lower-case spelling to the same form, so that
// "Software" and "SOFTWARE" are one key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/key_names.h"
#include "platform/registry/registry.h"

namespace {
using platform::registry::FoldCase;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool ValidName(std::string_view name) {
  return !name.empty() && name.size() <= platform::registry::kMaxKeyNameLength &&
         name.find('\0') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

// The path's names cut at every '\', with the empty one after a trailing '\'
// dropped; nothing when any of them is not a valid name.
std::optional<std::vector<std::string_view>> ReferenceSplit(std::string_view path) {
  std::vector<std::string_view> names;
  if (path.empty()) return names;
  size_t start = 0;
  while (true) {
    const size_t end = path.find('\\', start);
    names.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (names.size() > 1 && names.back().empty()) names.pop_back();
  for (const std::string_view name : names) {
    if (!ValidName(name)) return std::nullopt;
  }
  return names;
}

// The code page 1252 lower-case letter of a capital; other bytes unchanged.
unsigned char Lower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

void CheckFolding(std::string_view name) {
  const std::string folded = FoldCase(name);
  Check(folded.size() == name.size());
  Check(FoldCase(folded) == folded);
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
  Check(FoldCase(lower) == folded);
  for (size_t i = 0; i < name.size(); ++i) {
    Check(!(folded[i] >= 'a' && folded[i] <= 'z'));
    // Only letters change, and only to a capital of the same letter.
    if (folded[i] != name[i]) Check(Lower(static_cast<unsigned char>(folded[i])) == static_cast<unsigned char>(name[i]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto names = platform::registry::SplitKeyPath(text);
  const auto expected = ReferenceSplit(text);
  Check(names == expected);
  if (names) {
    std::string joined;
    for (size_t i = 0; i < names->size(); ++i) {
      Check(platform::registry::IsValidKeyName((*names)[i]));
      if (i > 0) joined += '\\';
      joined += (*names)[i];
    }
    std::string_view path = text;
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    Check(joined == path);
  }

  Check(platform::registry::IsValidKeyName(text) == ValidName(text));
  Check(platform::registry::IsValidValueName(text) ==
        (text.size() <= platform::registry::kMaxValueNameLength && text.find('\0') == std::string_view::npos));
  CheckFolding(text);
  return 0;
}
