#include "platform/registry/key_names.h"

#include "platform/registry/registry.h"

namespace platform::registry {

std::optional<std::vector<std::string_view>> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> names;
  if (path.empty()) return names;
  if (path.back() == '\\') path.remove_suffix(1);
  while (true) {
    const size_t end = path.find('\\');
    const std::string_view name = path.substr(0, end);
    if (!IsValidKeyName(name)) return std::nullopt;
    names.push_back(name);
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return names;
}

bool IsValidKeyName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxKeyNameLength && name.find('\0') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos;
}

bool IsValidValueName(std::string_view name) {
  return name.size() <= kMaxValueNameLength && name.find('\0') == std::string_view::npos;
}

namespace {
unsigned char UpperCp1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
  // Latin-1 lower-case letters sit 0x20 above their capitals; 0xF7 is the
  // division sign and 0xDF (sharp s) has no single-letter capital.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: return c;
  }
}
}  // namespace

std::string FoldCase(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(UpperCp1252(static_cast<unsigned char>(c)));
  return folded;
}

}  // namespace platform::registry
