/*
 * Moves values byte by byte with shifts, so fields may be unaligned and host byte order does not
 * matter; callers must keep offset plus field size within the record.
 */
#include "sim/byte_fields.h"

#include <algorithm>

namespace twl::sim {

void PutU16(std::span<uint8_t> record, size_t offset, uint16_t value) {
  record[offset] = static_cast<uint8_t>(value);
  record[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::span<uint8_t> record, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t GetU16(std::span<const uint8_t> record, size_t offset) {
  return static_cast<uint16_t>(record[offset] | record[offset + 1] << 8);
}

uint32_t GetU32(std::span<const uint8_t> record, size_t offset) {
  uint32_t value = 0;
  // Widening before the shift keeps a top byte of 0x80 or more out of int's sign bit.
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
  return value;
}

void PutText(std::span<uint8_t> record, size_t offset, size_t width, std::string_view text) {
  const std::span<uint8_t> field = record.subspan(offset, width);
  std::ranges::fill(field, 0);
  // Needs width of at least 1; a width of 17 takes 16 characters and leaves the last NUL.
  const size_t count = std::min(text.size(), width - 1);
  std::copy_n(text.begin(), count, field.begin());
}

uint16_t Crc16X25(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    // 0x8408 is 0x1021 bit-reversed, matching the low-bit-first shift.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return static_cast<uint16_t>(~crc);
}

}  // namespace twl::sim
