// GUIDs: the 16-byte identifiers of plug-in classes and interfaces and of
// installer runs, in the system's field layout and registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Pure functions apart from
// CreateGuid, which reads the kernel's random source; all are safe from any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// Field layout as the system lays a GUID out in memory and in binary records:
// the three numbers in host (little-endian) order, then eight bytes as they
// stand in the text's last two groups.
struct Guid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);
static_assert(offsetof(Guid, Data1) == 0 && offsetof(Guid, Data2) == 4 && offsetof(Guid, Data3) == 6 &&
              offsetof(Guid, Data4) == 8);
static_assert(std::is_trivially_copyable_v<Guid> && std::is_standard_layout_v<Guid>);

// Length of the registry text form, braces included, without a terminator.
inline constexpr size_t kGuidTextLength = 38;

// A new random GUID (version 4, variant of RFC 4122). Returns nullopt with
// the last error kErrorGenFailure when the random source cannot be read.
std::optional<Guid> CreateGuid();

// The registry text form with upper-case hex digits.
std::string GuidToString(const Guid& guid);

// Reads the registry text form: exactly 38 characters, braces and hyphens in
// place, hex digits of either case. Anything else gives nullopt. Usable at
// compile time for the fixed class and interface ids.
constexpr std::optional<Guid> GuidFromString(std::string_view text) {
  if (text.size() != kGuidTextLength || text.front() != '{' || text.back() != '}') return std::nullopt;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return std::nullopt;
  size_t pos = 1;
  bool ok = true;
  // Reads `digits` hex digits, stepping over the hyphens at their places.
  const auto read = [&](int digits) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
      if (pos == 9 || pos == 14 || pos == 19 || pos == 24) ++pos;
      const char c = text[pos++];
      uint32_t nibble = 0;
      if (c >= '0' && c <= '9') {
        nibble = static_cast<uint32_t>(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        nibble = static_cast<uint32_t>(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'f') {
        nibble = static_cast<uint32_t>(c - 'a' + 10);
      } else {
        ok = false;
      }
      value = (value << 4) | nibble;
    }
    return value;
  };
  Guid guid{};
  guid.Data1 = read(8);
  guid.Data2 = static_cast<uint16_t>(read(4));
  guid.Data3 = static_cast<uint16_t>(read(4));
  for (uint8_t& byte : guid.Data4) byte = static_cast<uint8_t>(read(2));
  if (!ok) return std::nullopt;
  return guid;
}

}  // namespace platform
