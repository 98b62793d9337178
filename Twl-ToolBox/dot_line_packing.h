// Run-length packing of one dot line into the printer's dot-line command.
//
// Pure functions over caller buffers; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace twl::tb {

// Buffer size that BuildDotLineCommand requires for a row of `row_length`
// bytes: what the longest packed form could take, even when fewer bytes are
// written in the end (callers size their buffers by it).
constexpr size_t DotLineBufferSize(size_t row_length) { return 2 * row_length + 4; }

// Packs `row` into items (literal: length 1..127 then the bytes; run: 0x80 |
// count 2..127 then the byte) and writes them to `payload`, which must hold
// 2 * row.size() bytes (the packed form never needs more). Returns the number
// of payload bytes.
size_t PackDotLine(std::span<const uint8_t> row, std::span<uint8_t> payload);

// Writes the dot-line command of `row` (1..255 bytes) to `out`, which must
// hold DotLineBufferSize(row.size()) bytes: 1B F0 03 L + the packed payload
// when L is less than the row length, else 1B F0 02 n + the row. Writes
// nothing beyond the command. Returns the number of bytes written, or 0 (and
// writes nothing) when the row or the buffer does not qualify.
size_t BuildDotLineCommand(std::span<const uint8_t> row, std::span<uint8_t> out);

}  // namespace twl::tb
