// Little-endian integer fields for byte-exact records that come off a wire:
// each is a plain array of bytes, so a record built from them has no padding,
// an alignment of one and the same layout on every host, and a field can be
// read or written without ever forming a misaligned reference. Plain values;
// safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace twl {

// N bytes holding an unsigned integer, least significant byte first.
template <typename Unsigned, size_t N>
struct LittleEndianUnsigned {
  static_assert(std::is_unsigned_v<Unsigned> && sizeof(Unsigned) == N);
  uint8_t bytes[N];

  constexpr Unsigned value() const {
    Unsigned v = 0;
    for (size_t i = N; i-- > 0;) v = static_cast<Unsigned>(v << 8 | bytes[i]);
    return v;
  }
  constexpr void set(Unsigned v) {
    for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// N bytes holding a two's complement integer, least significant byte first.
template <typename Signed, size_t N>
struct LittleEndianSigned {
  static_assert(std::is_signed_v<Signed> && sizeof(Signed) == N);
  using Unsigned = std::make_unsigned_t<Signed>;
  LittleEndianUnsigned<Unsigned, N> raw;

  constexpr Signed value() const { return static_cast<Signed>(raw.value()); }
  constexpr void set(Signed v) { raw.set(static_cast<Unsigned>(v)); }
};

using LeU16 = LittleEndianUnsigned<uint16_t, 2>;
using LeU32 = LittleEndianUnsigned<uint32_t, 4>;
using LeI16 = LittleEndianSigned<int16_t, 2>;

static_assert(sizeof(LeU16) == 2 && alignof(LeU16) == 1);
static_assert(sizeof(LeU32) == 4 && alignof(LeU32) == 1);
static_assert(sizeof(LeI16) == 2 && alignof(LeI16) == 1);
static_assert(std::is_trivially_copyable_v<LeU32> && std::is_standard_layout_v<LeU32>);

}  // namespace twl
