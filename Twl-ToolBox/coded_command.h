// Reading and writing of coded command texts: the text form in which people
// type printer commands (quoted text, bracketed hex, numbers with width and
// byte order, control-character mnemonics, comments), and the hex dump form of
// the print monitor's port log.
//
// Pure functions over caller buffers; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace twl::tb {

// Capacity of the raw buffer that a coded text of `length` bytes is read into.
constexpr size_t RawCapacityOfCodedText(size_t length) { return 2 * length; }

// True when `text` begins like the first write line of a hex dump and is
// therefore read in dump form: longer than 113 bytes, "> 0x00000000 [" at the
// start, "] " at offsets 109 and 110 and a double quote at offset 111.
bool IsHexDumpText(std::string_view text);

// Reads a coded text (in dump form when IsHexDumpText: the bytes of the hex
// areas of its dump lines, whatever their direction mark, and nothing of
// their character columns or of other lines) into `raw` and returns the
// number of bytes made. `raw.size()` is the capacity: reading stops when it
// is full, and a number is written only when all its bytes stay below it.
// Malformed text is never an error; what no rule takes is dropped.
size_t ReadCodedText(std::string_view text, std::span<uint8_t> raw);

// Length of the coded text written for `count` raw bytes, its NUL included:
// '[', the bytes as two hex digits each separated by a blank, ']', NUL.
constexpr size_t CodedLengthOfRaw(size_t count) { return 3 * count + 2; }

// Writes the coded text of `raw` into `out`, which must hold at least
// CodedLengthOfRaw(raw.size()) characters (raw must not be empty); returns the
// number written, the NUL included.
size_t WriteCodedText(std::span<const uint8_t> raw, std::span<char> out);

}  // namespace twl::tb
