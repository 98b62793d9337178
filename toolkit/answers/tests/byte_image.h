// Byte images of answers for the decoder tests, written at the offsets the
// printer uses rather than through the shared record structs, so that a slip
// in a struct shows as a wrong text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace twl::answers::testing {

class ByteImage {
 public:
  explicit ByteImage(size_t length) : bytes_(length, 0) {}

  ByteImage& U8(size_t offset, uint8_t value) {
    bytes_.at(offset) = value;
    return *this;
  }
  ByteImage& U16(size_t offset, uint16_t value) {
    U8(offset, static_cast<uint8_t>(value));
    return U8(offset + 1, static_cast<uint8_t>(value >> 8));
  }
  ByteImage& I16(size_t offset, int16_t value) { return U16(offset, static_cast<uint16_t>(value)); }
  ByteImage& U32(size_t offset, uint32_t value) {
    U16(offset, static_cast<uint16_t>(value));
    return U16(offset + 2, static_cast<uint16_t>(value >> 16));
  }
  // The text's bytes as they stand; no terminator is added.
  ByteImage& Text(size_t offset, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) U8(offset + i, static_cast<uint8_t>(text[i]));
    return *this;
  }

  std::span<const uint8_t> span() const { return bytes_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  operator std::span<const uint8_t>() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace twl::answers::testing
