// Little-endian stores and loads into byte records, and the CRC-16/X-25 that
// protects the configuration block. The printer keeps its own copy of the
// checksum on purpose: a simulator that borrowed the package's code could not
// catch the package's mistakes. Plain functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace twl::sim {

void PutU16(std::span<uint8_t> record, size_t offset, uint16_t value);
void PutU32(std::span<uint8_t> record, size_t offset, uint32_t value);
uint16_t GetU16(std::span<const uint8_t> record, size_t offset);
uint32_t GetU32(std::span<const uint8_t> record, size_t offset);

// Copies at most width - 1 characters and NUL-fills the rest of the field.
void PutText(std::span<uint8_t> record, size_t offset, size_t width, std::string_view text);

// CRC-16/X-25: reflected 0x1021, start 0xFFFF, result complemented.
uint16_t Crc16X25(std::span<const uint8_t> bytes);

}  // namespace twl::sim
