#include "platform/profile/structure_encoding.h"

#include <algorithm>

namespace platform::profile {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes `text` (already of the right length) into `out` and the checksum.
StructureError DecodePairs(std::string_view text, std::span<uint8_t> out) {
  uint8_t sum = 0;
  for (size_t i = 0; i <= out.size(); ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return StructureError::kNotHex;
    const auto byte = static_cast<uint8_t>(high << 4 | low);
    if (i == out.size()) return byte == sum ? StructureError::kNone : StructureError::kBadChecksum;
    out[i] = byte;
    sum = static_cast<uint8_t>(sum + byte);
  }
  return StructureError::kNone;  // not reached: the loop ends at the checksum
}

}  // namespace

std::string EncodeStructure(std::span<const uint8_t> data) {
  std::string text;
  text.reserve(2 * (data.size() + 1));
  uint8_t sum = 0;
  auto append = [&text](uint8_t byte) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 0x0F]);
  };
  for (const uint8_t byte : data) {
    append(byte);
    sum = static_cast<uint8_t>(sum + byte);
  }
  append(sum);
  return text;
}

StructureError DecodeStructureInto(std::string_view text, std::span<uint8_t> out) {
  // Compared in 64 bits: a caller's length near the top of size_t must not
  // wrap into a small expected text length.
  if (text.size() % 2 != 0 || text.size() / 2 != static_cast<uint64_t>(out.size()) + 1) {
    return StructureError::kWrongLength;
  }
  std::vector<uint8_t> decoded(out.size());
  const StructureError error = DecodePairs(text, decoded);
  if (error == StructureError::kNone) std::copy(decoded.begin(), decoded.end(), out.begin());
  return error;
}

std::optional<std::vector<uint8_t>> DecodeStructure(std::string_view text) {
  if (text.size() < 2 || text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> decoded(text.size() / 2 - 1);
  if (DecodePairs(text, decoded) != StructureError::kNone) return std::nullopt;
  return decoded;
}

}  // namespace platform::profile
