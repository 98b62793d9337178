// The structure form of a profile entry: a byte block written as text so it
// can live in an INI file. Each byte becomes two upper-case hex digits, and
// one more pair follows, the checksum: the sum of the data bytes modulo 256.
// The bytes 01 02 FF are stored as "0102FF02"; an empty block as "00".
// Files written by the Windows profile functions read here and back, byte
// for byte. The same form carries the binary entries of a program's own
// profile, so a damaged entry is refused there as well.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

// The text of `data` in the structure form.
std::string EncodeStructure(std::span<const uint8_t> data);

// Why a stored text is not a block of the wanted length.
enum class StructureError {
  kNone,
  kWrongLength,  // not 2 × (length + 1) digits
  kNotHex,       // a character that is not a hex digit
  kBadChecksum,  // the last pair is not the sum of the others
};

// Decodes `text` into exactly `out.size()` bytes. `out` is written only on
// success (kNone). Hex digits are accepted in either case.
StructureError DecodeStructureInto(std::string_view text, std::span<uint8_t> out);

// Decodes `text` whatever its length; nullopt unless it is an even number
// (at least two) of hex digits whose last pair is the checksum of the rest.
std::optional<std::vector<uint8_t>> DecodeStructure(std::string_view text);

}  // namespace platform::profile
