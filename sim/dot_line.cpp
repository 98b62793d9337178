/*
 * Expands the packed bytes item by item into one row, noting damage in a flag while keeping what
 * could be unpacked.
 */
#include "sim/dot_line.h"

#include <algorithm>

#include "common/printer_command_language.h"

namespace twl::sim {

UnpackedLine UnpackDotLine(std::span<const uint8_t> packed) {
  UnpackedLine line;
  line.row.reserve(pcl::kMaxDotLineBytes);
  auto append = [&line](auto first, size_t count) {
    // With 250 of 255 bytes filled, an item of 10 adds 5 and sets the flag.
    const size_t room = pcl::kMaxDotLineBytes - line.row.size();
    if (count > room) line.malformed = true;
    line.row.insert(line.row.end(), first, first + std::min(count, room));
  };
  size_t at = 0;
  while (at < packed.size()) {
    const uint8_t head = packed[at++];
    // 0x83 0xFF gives three bytes of 0xFF; 0x80 still takes its value byte but adds nothing.
    const size_t count = head & 0x7F;
    if (head & 0x80) {
      if (at >= packed.size()) {
        line.malformed = true;
        break;
      }
      const uint8_t value = packed[at++];
      const size_t room = pcl::kMaxDotLineBytes - line.row.size();
      if (count > room) line.malformed = true;
      line.row.insert(line.row.end(), std::min(count, room), value);
    } else {
      const size_t available = std::min(count, packed.size() - at);
      if (available < count) line.malformed = true;
      append(packed.begin() + static_cast<std::ptrdiff_t>(at), available);
      at += available;
    }
  }
  return line;
}

}  // namespace twl::sim
