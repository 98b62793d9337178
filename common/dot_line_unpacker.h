// Unpacking of a run-length packed dot line (the payload of 1B F0 03 L), as
// the printer does it: whoever stands in for the printer, and the tests of the
// packer, read packed lines through this one decoder.
//
// The payload is a sequence of items: a first byte below 0x80 is a literal of
// that many bytes (1..127) that follow; a first byte with the top bit set
// repeats the next byte (first byte & 0x7F) times (2..127). Pure function,
// safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/printer_command_language.h"

namespace twl::pcl {

// The row that a packed payload stands for, or nothing when the payload is
// malformed: an item that runs past the end, an empty literal, a run shorter
// than 2, or a row longer than a dot line may be.
inline std::optional<std::vector<uint8_t>> UnpackDotLine(std::span<const uint8_t> payload) {
  std::vector<uint8_t> row;
  size_t i = 0;
  while (i < payload.size()) {
    const uint8_t head = payload[i++];
    if (head & 0x80) {
      const size_t count = head & 0x7F;
      if (count < 2 || i >= payload.size()) return std::nullopt;
      row.insert(row.end(), count, payload[i++]);
    } else {
      const size_t count = head;
      if (count == 0 || payload.size() - i < count) return std::nullopt;
      row.insert(row.end(), payload.begin() + static_cast<std::ptrdiff_t>(i),
                 payload.begin() + static_cast<std::ptrdiff_t>(i + count));
      i += count;
    }
    if (row.size() > kMaxDotLineBytes) return std::nullopt;
  }
  return row;
}

}  // namespace twl::pcl
