// Unpacking of run-length packed dot lines. A packed line is a sequence of
// items: a first byte below 0x80 is a literal of that many bytes that follow;
// a first byte with the top bit set repeats the next byte (first & 0x7F) times.
// Plain functions; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace twl::sim {

struct UnpackedLine {
  std::vector<uint8_t> row;
  // The packed bytes ended inside an item, or the row came out longer than the
  // 255 bytes a dot line can have; `row` then holds what could be unpacked
  // (at most 255 bytes).
  bool malformed = false;
};

UnpackedLine UnpackDotLine(std::span<const uint8_t> packed);

}  // namespace twl::sim
