// The two checksums of the package: the CRC-16 that ends each block of a
// binary upload file, each configuration block and a data-exchange transfer,
// and the CRC-32 that ends a binary upload file. The printer computes the same
// values, so both are the published algorithms, bit for bit:
//
//   CRC-16/X-25:  reflected polynomial 0x8408, initial 0xFFFF, result
//                 complemented; "123456789" gives 0x906E.
//   CRC-32:       reflected polynomial 0xEDB88320, initial 0xFFFFFFFF, final
//                 XOR 0xFFFFFFFF (the checksum of zlib and Ethernet);
//                 "123456789" gives 0xCBF43926.
//
// Every call starts from the initial value: a checksum is never continued
// over a second call. Pure constexpr functions; safe from any thread. The
// tool-box library exports them as Twl_Tb_Csm_CalcCrc16/32; code that links
// no tool box (the simulated printer) includes this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace twl {

inline constexpr uint16_t kCrc16X25Polynomial = 0x8408;
inline constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;

// Bitwise: its inputs are a few hundred kilobytes at most, and a table would
// buy nothing the printer link could notice.
constexpr uint16_t Crc16X25(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (const uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ kCrc16X25Polynomial) : static_cast<uint16_t>(crc >> 1);
    }
  }
  return static_cast<uint16_t>(~crc);
}

namespace detail {

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < table.size(); ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ kCrc32Polynomial : value >> 1;
    table[i] = value;
  }
  return table;
}

}  // namespace detail

// Built by the compiler, so it exists before the first use and no thread can
// see it half made.
inline constexpr std::array<uint32_t, 256> kCrc32Table = detail::MakeCrc32Table();

constexpr uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t byte : bytes) crc = kCrc32Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace twl
